/*
 * Provides the detail screen's file and deletion operations as free functions: a cleaner that
 * turns a title into a file name, and two coroutines that report failure as an optional
 * user-facing message. saveText runs the disk write on the global thread pool and returns either
 * nothing or kSaveFailedText. deleteMeeting removes the local copy through MeetingStore before any
 * server-side deletion is attempted.
 */
#include "Features/Meetings/Library/Export/MeetingExportActions.h"

#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingStoreError.h"
#include "Features/Meetings/Sync/WorkerCall.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

#include <stdexcept>

namespace MeetingExportActions {

QString sanitizedFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:?%*|\"<>");
    // Example: "Q3: plan?" becomes "Q3  plan " and, once trimmed, "Q3  plan"; inner spaces are
    // kept.
    QString out = name;
    for (QChar &c : out) {
        if (forbidden.contains(c))
            c = u' ';
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("Созвон") : out;
}

QCoro::Task<std::optional<QString>> saveText(QString path, QString text)
{
    auto job = WorkerCall::start(QThreadPool::globalInstance(), [path, text]() -> QString {
        // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
        // leaves any existing file intact.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        const QByteArray bytes = text.toUtf8();
        if (file.write(bytes) != bytes.size()) {
            const QString reason = file.errorString();
            // A short write cancels the save, so commit never publishes a partial file.
            file.cancelWriting();
            return reason;
        }
        if (!file.commit())
            return file.errorString();
        // An empty string means success; every failure path returns a non-empty reason from the
        // file.
        return {};
    });
    QString reason;
    // Exceptions thrown while awaiting the job or taking its result also become the reason, so
    // they end in kSaveFailedText too.
    try {
        const auto outcome = co_await job;
        reason = WorkerCall::take(outcome);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    if (reason.isEmpty())
        co_return std::nullopt;
    qWarning("[Talvona] Export: saving %s failed: %s", qPrintable(path), qPrintable(reason));
    co_return kSaveFailedText;
}

QCoro::Task<std::optional<QString>> deleteMeeting(MeetingStore &store, QString meetingId, ServerDelete serverDelete)
{
    // The guard becomes null if the store is destroyed while the removal is awaited; in that case
    // the function returns without the server deletion.
    QPointer<MeetingStore> guard(&store);
    try {
        QCoro::Task<void> removing = store.remove(meetingId);
        co_await removing;
    } catch (const MeetingStoreError &e) {
        qWarning("[Talvona] Export: deleting meeting %s failed: %s", qPrintable(meetingId), qPrintable(e.description));
        co_return kDeleteFailedText;
    } catch (const std::exception &e) {
        qWarning("[Talvona] Export: deleting meeting %s failed: %s", qPrintable(meetingId), e.what());
        co_return kDeleteFailedText;
    }
    if (!guard)
        co_return std::nullopt;
    // An injected deletion replaces MeetingPoller::deleteServerSide. Either way, its outcome is
    // not turned into a message.
    if (serverDelete) {
        QCoro::Task<void> serverSide = serverDelete(meetingId);
        co_await serverSide;
    } else {
        QCoro::Task<void> serverSide = MeetingPoller::deleteServerSide(meetingId);
        co_await serverSide;
    }
    co_return std::nullopt;
}

} // namespace MeetingExportActions
