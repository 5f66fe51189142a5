/*
 * Keeps the clipboard contents in memory and writes each snapshot, check, set and restore into a
 * call log that other fakes may share. Every change of contents, by the program or by a simulated
 * user, bumps a copy counter, and snapshots carry that counter as their owner so a later check can
 * tell whether anything changed.
 */
#include "FakeClipboard.h"

// Without a shared log the fake writes into its own list, so m_log is never null.
FakeClipboard::FakeClipboard(QStringList *log)
    : m_log(log ? log : &m_ownLog)
{
}

Clipboard::Snapshot FakeClipboard::snapshot()
{
    m_log->append(QStringLiteral("clip:snapshot"));
    Snapshot now = m_contents;
    // The owner names the copy: after two setText calls it is "2", and a check against that
    // snapshot stays quiet until a third change.
    now.owner = QByteArray::number(m_copies);
    return now;
}

void FakeClipboard::snapshotIfChangedAsync(const Snapshot &earlier, std::function<void(std::optional<Snapshot>)> done)
{
    m_log->append(QStringLiteral("clip:check"));
    // An unchanged counter means no copy since the earlier snapshot, so the callback gets nullopt
    // without a read.
    if (earlier.owner == QByteArray::number(m_copies))
        done(std::nullopt);
    else
        snapshotAsync([done = std::move(done)](Snapshot now) { done(std::move(now)); });
}

void FakeClipboard::setText(const QString &text)
{
    m_log->append(QStringLiteral("clip:set=") + text);
    m_contents.formats = { { QStringLiteral("text/plain"), text.toUtf8() } };
    m_ours = true;
    m_read = false;
    ++m_copies;
}

void FakeClipboard::restore(const Snapshot &snapshot)
{
    m_log->append(QStringLiteral("clip:restore=") + describe(snapshot));
    m_contents = snapshot;
    m_ours = false;
    ++m_copies;
}

void FakeClipboard::userCopies(const Snapshot &contents)
{
    m_contents = contents;
    m_ours = false;
    ++m_copies;
}

void FakeClipboard::userCopiesText(const QString &text)
{
    userCopies(Snapshot { { { QStringLiteral("text/plain"), text.toUtf8() } } });
}

QString FakeClipboard::text() const
{
    for (const auto &[format, bytes] : m_contents.formats) {
        if (format == QLatin1String("text/plain"))
            return QString::fromUtf8(bytes);
    }
    return QString();
}

QString FakeClipboard::describe(const Snapshot &snapshot)
{
    QStringList formats;
    for (const auto &[format, bytes] : snapshot.formats) {
        // A lone text/plain shows as its text; any other mix lists formats, e.g.
        // "[text/plain+image/png]".
        if (format == QLatin1String("text/plain") && snapshot.formats.size() == 1)
            return QString::fromUtf8(bytes);
        formats.append(format);
    }
    return QLatin1Char('[') + formats.join(QLatin1Char('+')) + QLatin1Char(']');
}
