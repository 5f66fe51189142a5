#pragma once

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"

#include <QString>

#include <optional>

// The texts the tray pop-up derives from settings, phases and flags.
namespace MenuBarTexts {

// The dictation hotkey's label from the stored choice ("ralt", "rcmd",
// "custom", anything else) and the custom binding's label.
QString hotkeyLabel(const QString &stored, const QString &customLabel);
// A key label or shortcut as a PC keyboard names it ("⌘Q" -> "Super+Q").
QString pcShortcut(const QString &shortcut);

// "07:05" below an hour, "1:02:09" from one hour on; fractions are dropped.
QString formatElapsed(double seconds);

QString meetingTitle(const MeetingCoordinator::Phase &phase);
QString meetingSubtitle(const MeetingCoordinator::Phase &phase);

// Voice note or in-person meeting: the recording's own source, in-person for
// a countdown (only those count down), else the active source, else voice note.
MeetingSource dictaphoneSource(const DictaphoneCoordinator::Phase &phase, std::optional<MeetingSource> activeSource);
QString dictaphoneTitle(const DictaphoneCoordinator::Phase &phase, MeetingSource source);
QString dictaphoneSubtitle(const DictaphoneCoordinator::Phase &phase, MeetingSource source);

// The permission warning's detail line; nothing when all three are fine.
std::optional<QString> warningDetail(bool hotkeyActive, bool inputMonitoringGranted, bool accessibilityGranted);
QString testRecordSubtitle(bool hotkeyActive);

} // namespace MenuBarTexts
