#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// The system clipboard as the paster needs it. Main thread only.
class Clipboard
{
public:
    // Every format the clipboard held, with its bytes.
    struct Snapshot
    {
        QList<QPair<QString, QByteArray>> formats;
        bool isEmpty() const { return formats.isEmpty(); }
    };

    virtual ~Clipboard() = default;

    // The process-wide instance: the Qt clipboard unless another was
    // installed before first use (see Platform/Seam.h).
    static Clipboard &shared();
    static void install(std::unique_ptr<Clipboard> clipboard);

    // Copies every format the clipboard holds now.
    virtual Snapshot snapshot() = 0;
    // Replaces the contents with `text` as plain text.
    virtual void setText(const QString &text) = 0;
    // True while the clipboard still holds what the last setText() put there.
    virtual bool holdsOurText() const = 0;
    // True once another program has fetched the text of the last setText().
    virtual bool ourTextRead() const = 0;
    // Puts every format of `snapshot` back; an empty snapshot empties the clipboard.
    virtual void restore(const Snapshot &snapshot) = 0;
};
