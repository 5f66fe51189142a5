/*
 * Builds each recorder error from its kind, keeping the kind and making the fixed user-facing text
 * for that kind the exception's what() message.
 */
#include "Features/Meetings/Capture/MeetingRecorderError.h"

MeetingRecorderError::MeetingRecorderError(Kind kind)
    : std::runtime_error(textOf(kind).toStdString())
    , m_kind(kind)
{
}

QString MeetingRecorderError::textOf(Kind kind)
{
    switch (kind) {
    case Kind::busy:
        return QStringLiteral("Запись уже идёт");
    case Kind::notRecording:
        return QStringLiteral("Запись не запущена");
    case Kind::noOutput:
        return QStringLiteral("Файл записи не создан");
    case Kind::audioFormat:
        return QStringLiteral("Не удалось настроить аудиоформат");
    case Kind::canceled:
        return QStringLiteral("Запись отменена");
    }
    // Reached only for a value outside the listed kinds; such an error then carries an empty
    // message.
    return {};
}
