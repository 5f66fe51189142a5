#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The system clipboard as the paster needs it. Main thread only.
class Clipboard
{
public:
    // What it takes to put the clipboard back: the formats its owner offered,
    // with their bytes; formats the owner derives from another one (every
    // image encoding of one picture, the legacy names of one text) are kept once.
    struct Snapshot
    {
        QList<QPair<QString, QByteArray>> formats;
        // Who held the clipboard when it was read: one program's ownership
        // from one copy on; empty when that cannot be told.
        QByteArray owner;
        bool isEmpty() const { return formats.isEmpty(); }
    };

    virtual ~Clipboard() = default;

    // The process-wide instance: the Qt clipboard unless another was
    // installed before first use (see Platform/Seam.h).
    static Clipboard &shared();
    static void install(std::unique_ptr<Clipboard> clipboard);

    // Copies the clipboard as it stands now; may wait for its owner.
    virtual Snapshot snapshot() = 0;
    // The same without waiting: `done` is called later on the main thread (or
    // at once, by a clipboard that has nothing to wait for). Not called when
    // this clipboard is destroyed first.
    virtual void snapshotAsync(std::function<void(Snapshot)> done) { done(snapshot()); }
    // Without waiting, as snapshotAsync(), but reads the clipboard again only
    // when it changed hands since `earlier` was taken; `done` gets nothing
    // when `earlier` still stands. A clipboard that cannot tell reads again.
    virtual void snapshotIfChangedAsync(const Snapshot &earlier, std::function<void(std::optional<Snapshot>)> done)
    {
        Q_UNUSED(earlier);
        snapshotAsync([done = std::move(done)](Snapshot now) { done(std::move(now)); });
    }
    // Replaces the contents with `text` as plain text.
    virtual void setText(const QString &text) = 0;
    // True while the clipboard still holds what the last setText() put there.
    virtual bool holdsOurText() const = 0;
    // True once another program has fetched the text of the last setText().
    virtual bool ourTextRead() const = 0;
    // Puts every format of `snapshot` back; an empty snapshot empties the clipboard.
    virtual void restore(const Snapshot &snapshot) = 0;
};
