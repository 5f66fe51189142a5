#pragma once

#include "Platform/Windows/Clipboard.h"

#include <QStringList>

// A clipboard for tests. Writes what it was asked into a call log, e.g.
// "clip:snapshot;clip:set=B;clip:restore=A" (a restore shows the restored
// text, else its formats in brackets: "[image/png]", "[]" when empty).
class FakeClipboard : public Clipboard
{
public:
    // `log` may be shared with other fakes to see the order across them.
    explicit FakeClipboard(QStringList *log = nullptr);

    // Snapshots name the copy they were taken from; a check logs
    // "clip:check" and reads again ("clip:snapshot") only after a new copy.
    Snapshot snapshot() override;
    void snapshotIfChangedAsync(const Snapshot &earlier, std::function<void(std::optional<Snapshot>)> done) override;
    void setText(const QString &text) override;
    bool holdsOurText() const override { return m_ours; }
    bool ourTextRead() const override { return m_targetReads || m_read; }
    void restore(const Snapshot &snapshot) override;

    // What the user (another program) puts on the clipboard; not logged.
    void userCopies(const Snapshot &contents);
    void userCopiesText(const QString &text);
    // When false, pasted text counts as read only after simulateRead().
    void setTargetReads(bool reads) { m_targetReads = reads; }
    void simulateRead() { m_read = true; }

    const Snapshot &contents() const { return m_contents; }
    QString text() const;
    QString calls() const { return m_log->join(QLatin1Char(';')); }
    static QString describe(const Snapshot &snapshot);

private:
    QStringList m_ownLog;
    QStringList *m_log;
    Snapshot m_contents;
    bool m_ours = false;
    bool m_read = false;
    bool m_targetReads = true;
    quint64 m_copies = 0; // every change of contents is a new copy
};
