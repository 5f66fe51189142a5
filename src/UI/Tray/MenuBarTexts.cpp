/*
 * Turns settings strings, coordinator phases and permission flags into the tray pop-up's display
 * strings, each function a plain mapping with no state. The meeting and dictaphone title and
 * subtitle functions switch on the phase kind and return an empty string for any kind they do not
 * list; the two families share the countdown and upload-percent helpers. On the dictaphone side,
 * the source that dictaphoneSource picks is what dictaphoneTitle and dictaphoneSubtitle take, so
 * both lines agree on in-person versus voice note.
 */
#include "UI/Tray/MenuBarTexts.h"

#include "Core/Hotkeys/KeyCodeNames.h"

#include <algorithm>
#include <cmath>

namespace MenuBarTexts {

namespace {
    QString uploadPercent(double progress)
    {
        // NaN and infinity count as 0 and the rest is clamped to 0..1, then truncated: 0.999 gives
        // "99%", and only exactly 1 gives "100%".
        const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
        return QString::number(int(p * 100)) + QStringLiteral("%");
    }

    QString countdownText(int seconds)
    {
        return QStringLiteral("Начинаем через ") + QString::number(seconds) + QStringLiteral("…");
    }
} // namespace

QString hotkeyLabel(const QString &stored, const QString &customLabel)
{
    if (stored == QLatin1String("ralt"))
        return QStringLiteral("Right ⌥");
    if (stored == QLatin1String("rcmd"))
        return QStringLiteral("Right ⌘");
    if (stored == QLatin1String("custom"))
        return customLabel.isEmpty() ? QStringLiteral("?") : customLabel;
    // Any stored value other than the three listed falls back to Fn.
    return QStringLiteral("Fn");
}

QString pcShortcut(const QString &shortcut)
{
    // A one-character table entry acts as a modifier prefix: when the shortcut starts with it and
    // has more after it, that character becomes its PC name joined with "+" to the rest,
    // untranslated. The first matching entry wins, and only the first character is replaced.
    for (const auto &[mac, pc] : KeyCodeNames::pcWordingTable()) {
        if (mac.size() == 1 && shortcut.startsWith(mac) && shortcut.size() > 1)
            return pc + QLatin1Char('+') + shortcut.mid(1);
    }
    // A shortcut that is one character long, or that starts with none of the table's one-character
    // entries, goes through the general wording function instead.
    return KeyCodeNames::pcWording(shortcut);
}

QString formatElapsed(double seconds)
{
    // Negative, NaN and infinite inputs become 0, and truncation drops fractions, so 59.9 shows
    // "00:59".
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    // Example: 425 s gives m=7 and r=5, so "07:05"; 3729 s gives h=1, m=2 and r=9, so "1:02:09",
    // with the hour unpadded.
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", m, r);
    return QString::asprintf("%lld:%02lld:%02lld", h, m, r);
}

QString meetingTitle(const MeetingCoordinator::Phase &phase)
{
    using K = MeetingCoordinator::Phase::Kind;
    switch (phase.kind) {
    case K::countdown:
        return QStringLiteral("Подготовка к записи");
    case K::recording:
        return QStringLiteral("Идёт запись встречи");
    case K::uploading:
        return QStringLiteral("Загрузка записи…");
    case K::processing:
        return QStringLiteral("Обработка созвона…");
    case K::stopping:
        return QStringLiteral("Останавливаем…");
    default:
        return {};
    }
}

QString meetingSubtitle(const MeetingCoordinator::Phase &phase)
{
    using K = MeetingCoordinator::Phase::Kind;
    switch (phase.kind) {
    case K::countdown:
        return countdownText(phase.secondsRemaining);
    case K::recording:
        // A recording with no profile name falls back to a generic line.
        return phase.profileName ? *phase.profileName : QStringLiteral("Идёт запись");
    case K::uploading:
        return uploadPercent(phase.progress);
    case K::processing:
        return QStringLiteral("Расшифровка и протокол");
    case K::stopping:
        return QStringLiteral("Сохраняем аудио");
    default:
        return {};
    }
}

MeetingSource dictaphoneSource(const DictaphoneCoordinator::Phase &phase, std::optional<MeetingSource> activeSource)
{
    using K = DictaphoneCoordinator::Phase::Kind;
    // Only a recording carries its own source. A countdown is forced to in-person, and every other
    // kind takes the active source, or voice note when none is given.
    if (phase.kind == K::recording)
        return phase.source;
    if (phase.kind == K::countdown)
        return MeetingSource::inPerson;
    return activeSource.value_or(MeetingSource::voiceNote);
}

QString dictaphoneTitle(const DictaphoneCoordinator::Phase &phase, MeetingSource source)
{
    using K = DictaphoneCoordinator::Phase::Kind;
    const bool inPerson = source == MeetingSource::inPerson;
    switch (phase.kind) {
    case K::countdown:
        return QStringLiteral("Подготовка к записи");
    case K::recording:
        return inPerson ? QStringLiteral("Идёт запись встречи") : QStringLiteral("Идёт запись заметки");
    case K::uploading:
        return QStringLiteral("Загрузка записи…");
    case K::processing:
        return inPerson ? QStringLiteral("Обработка встречи…") : QStringLiteral("Обработка заметки…");
    case K::stopping:
        return QStringLiteral("Останавливаем…");
    default:
        return {};
    }
}

QString dictaphoneSubtitle(const DictaphoneCoordinator::Phase &phase, MeetingSource source)
{
    using K = DictaphoneCoordinator::Phase::Kind;
    switch (phase.kind) {
    case K::countdown:
        return countdownText(phase.secondsRemaining);
    case K::recording:
        return source == MeetingSource::inPerson ? QStringLiteral("Очная встреча")
                                                 : QStringLiteral("Голосовая заметка");
    case K::uploading:
        return uploadPercent(phase.progress);
    case K::processing:
        return QStringLiteral("Расшифровка и протокол");
    case K::stopping:
        return QStringLiteral("Сохраняем аудио");
    default:
        return {};
    }
}

std::optional<QString> warningDetail(bool hotkeyActive, bool inputMonitoringGranted, bool accessibilityGranted)
{
    // The checks run in order, so only the first missing permission is reported, and an inactive
    // hotkey is reported only once both permissions are granted. The permission texts pass through
    // the PC wording; the restart hint does not.
    if (!inputMonitoringGranted)
        return KeyCodeNames::pcWording(QStringLiteral("Нужен Input Monitoring · клик →"));
    if (!accessibilityGranted)
        return KeyCodeNames::pcWording(QStringLiteral("Нужен Accessibility (для вставки) · клик →"));
    if (!hotkeyActive)
        return QStringLiteral("Перезапусти приложение после выдачи прав.");
    return std::nullopt;
}

QString testRecordSubtitle(bool hotkeyActive)
{
    return hotkeyActive ? QStringLiteral("удерживайте, чтобы говорить") : QStringLiteral("клик — тестовая запись 3с");
}

} // namespace MenuBarTexts
