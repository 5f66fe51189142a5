#pragma once

#include "Platform/Windows/Clipboard.h"

#include <QPointer>

#include <memory>

class QMimeData;

// The clipboard through QClipboard (the CLIPBOARD selection on X11). Qt keeps
// its X11 timestamp current from the XFixes notices of other owners, so taking
// the clipboard after another program copied succeeds.
//
// On X11 a snapshot is read over a connection of our own on a pool thread,
// asking the owner for one format per kind of content (one text, one image
// encoding, every other format as is), within a time and size bound: an owner
// that encodes a large picture in every format it knows, or one that hangs,
// never holds up the interface thread. Each snapshot names the ownership it
// was read from, so a later paste can tell whether it still stands. Elsewhere
// QClipboard is read directly.
class QtClipboard : public Clipboard
{
public:
    QtClipboard();
    ~QtClipboard() override;

    Snapshot snapshot() override;
    void snapshotAsync(std::function<void(Snapshot)> done) override;
    // Asks the owner only for the time it took the clipboard; a new copy, even
    // by the same program, has a new time.
    void snapshotIfChangedAsync(const Snapshot &earlier, std::function<void(std::optional<Snapshot>)> done) override;
    void setText(const QString &text) override;
    bool holdsOurText() const override;
    bool ourTextRead() const override;
    void restore(const Snapshot &snapshot) override;

    // Bounds of one snapshot read from another X11 client.
    static constexpr int readTimeoutMs = 5000;
    static constexpr qint64 readByteLimit = 128LL * 1024 * 1024;
    // The owner answers the question for its time at once; one that does not
    // is read again in full.
    static constexpr int ownerCheckTimeoutMs = 500;

private:
    QPointer<QMimeData> m_ours;
    std::shared_ptr<bool> m_oursRead;
    quint64 m_offers = 0;
    // Expires with this object, so late snapshot answers are dropped.
    std::shared_ptr<int> m_alive;
};
