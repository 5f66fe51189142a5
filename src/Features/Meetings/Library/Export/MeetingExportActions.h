#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class MeetingStore;

// What the detail screen does with a meeting besides showing it: the file
// name it proposes for the Markdown, the save itself and the deletion.
namespace MeetingExportActions {

// The title with / \ : ? % * | " < > each turned into a space, trimmed;
// "Созвон" when nothing is left.
QString sanitizedFileName(const QString &name);

// Writes `text` as UTF-8 to `path`, replacing it atomically, on a worker
// thread. Nothing on success, else the text to show (the reason is logged).
QCoro::Task<std::optional<QString>> saveText(QString path, QString text);

using ServerDelete = std::function<QCoro::Task<void>(QString meetingId)>;

// Deletes the meeting here (record and audio) and, only once that worked,
// asks the backend to delete its copy. Nothing on success, else the text to
// show; the backend is then left alone, so nothing is lost on either side.
// The default server deletion is MeetingPoller::deleteServerSide.
QCoro::Task<std::optional<QString>> deleteMeeting(
    MeetingStore &store, QString meetingId, ServerDelete serverDelete = {});

inline const QString kDeleteFailedText
    = QStringLiteral("Не удалось удалить встречу: файлы записи не удалены. Попробуйте ещё раз.");
inline const QString kSaveFailedText
    = QStringLiteral("Не удалось сохранить файл. Проверьте папку и попробуйте ещё раз.");

} // namespace MeetingExportActions
