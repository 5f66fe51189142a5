#include "Storage/Settings/AppSettings.h"

#include "Storage/Settings/UserDefaults.h"

#include <QStringList>
#include <algorithm>

AppSettings &AppSettings::shared()
{
    static AppSettings *instance = new AppSettings();
    return *instance;
}

const QList<QPair<QString, QVariant>> &AppSettings::defaults()
{
    static const QList<QPair<QString, QVariant>> table = {
        { QStringLiteral("minDuration"), QVariant::fromValue<double>(0.4) },
        { QStringLiteral("mode"), QVariant::fromValue<QString>(QStringLiteral("push-to-talk")) },
        { QStringLiteral("hotkey"), QVariant::fromValue<QString>(QStringLiteral("fn")) },
        { QStringLiteral("hotkeyCustomMask"), QVariant::fromValue<int>(0) },
        { QStringLiteral("hotkeyCustomKeyCode"), QVariant::fromValue<int>(-1) },
        { QStringLiteral("hotkeyCustomLabel"), QVariant::fromValue<QString>(QString()) },
        { QStringLiteral("dictaphoneHotkey"), QVariant::fromValue<QString>(QStringLiteral("none")) },
        { QStringLiteral("dictaphoneHotkeyCustomMask"), QVariant::fromValue<int>(0) },
        { QStringLiteral("dictaphoneHotkeyCustomKeyCode"), QVariant::fromValue<int>(-1) },
        { QStringLiteral("dictaphoneHotkeyCustomLabel"), QVariant::fromValue<QString>(QString()) },
        { QStringLiteral("inPersonHotkey"), QVariant::fromValue<QString>(QStringLiteral("none")) },
        { QStringLiteral("inPersonHotkeyCustomMask"), QVariant::fromValue<int>(0) },
        { QStringLiteral("inPersonHotkeyCustomKeyCode"), QVariant::fromValue<int>(-1) },
        { QStringLiteral("inPersonHotkeyCustomLabel"), QVariant::fromValue<QString>(QString()) },
        { QStringLiteral("micUniqueID"), QVariant::fromValue<QString>(QString()) },
        { QStringLiteral("launchAtLogin"), QVariant::fromValue<bool>(false) },
        { QStringLiteral("showHUD"), QVariant::fromValue<bool>(true) },
        { QStringLiteral("hudSize"), QVariant::fromValue<QString>(QStringLiteral("small")) },
        { QStringLiteral("hudStyle"), QVariant::fromValue<QString>(QStringLiteral("bars")) },
        { QStringLiteral("hudPosition"), QVariant::fromValue<QString>(QStringLiteral("bottom")) },
        { QStringLiteral("hudMinimal"), QVariant::fromValue<bool>(true) },
        { QStringLiteral("readySound"), QVariant::fromValue<QString>(QStringLiteral("Тихий")) },
        { QStringLiteral("hasOnboarded"), QVariant::fromValue<bool>(false) },
        { QStringLiteral("themeColor"), QVariant::fromValue<QString>(QStringLiteral("lime")) },
        { QStringLiteral("meetingConsentAccepted"), QVariant::fromValue<bool>(false) },
        { QStringLiteral("meetingConsentAcceptedAtTs"), QVariant::fromValue<double>(0.0) },
        { QStringLiteral("meetingAudioRetentionDays"), QVariant::fromValue<int>(7) },
        { QStringLiteral("meetingHeartbeatEnabled"), QVariant::fromValue<bool>(true) },
        { QStringLiteral("pendingMeetingStart"), QVariant::fromValue<bool>(false) },
        { QStringLiteral("callDetectionEnabled"), QVariant::fromValue<bool>(true) },
        { QStringLiteral("callDetectionPersistent"), QVariant::fromValue<bool>(false) },
        { QStringLiteral("callDetectionMutedAppsRaw"), QVariant::fromValue<QString>(QString()) },
    };
    return table;
}

double AppSettings::minDuration() const { return UserDefaults::doubleValue(QStringLiteral("minDuration"), 0.4); }

void AppSettings::setMinDuration(double value)
{
    UserDefaults::setValue(QStringLiteral("minDuration"), value);
    Q_EMIT minDurationChanged();
    Q_EMIT changed(QStringLiteral("minDuration"));
}

QString AppSettings::mode() const
{
    return UserDefaults::stringValue(QStringLiteral("mode"), QStringLiteral("push-to-talk"));
}

void AppSettings::setMode(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("mode"), value);
    Q_EMIT modeChanged();
    Q_EMIT changed(QStringLiteral("mode"));
}

QString AppSettings::hotkey() const
{
    return UserDefaults::stringValue(QStringLiteral("hotkey"), QStringLiteral("fn"));
}

void AppSettings::setHotkey(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("hotkey"), value);
    Q_EMIT hotkeyChanged();
    Q_EMIT changed(QStringLiteral("hotkey"));
}

int AppSettings::hotkeyCustomMask() const { return UserDefaults::intValue(QStringLiteral("hotkeyCustomMask"), 0); }

void AppSettings::setHotkeyCustomMask(int value)
{
    UserDefaults::setValue(QStringLiteral("hotkeyCustomMask"), value);
    Q_EMIT hotkeyCustomMaskChanged();
    Q_EMIT changed(QStringLiteral("hotkeyCustomMask"));
}

int AppSettings::hotkeyCustomKeyCode() const
{
    return UserDefaults::intValue(QStringLiteral("hotkeyCustomKeyCode"), -1);
}

void AppSettings::setHotkeyCustomKeyCode(int value)
{
    UserDefaults::setValue(QStringLiteral("hotkeyCustomKeyCode"), value);
    Q_EMIT hotkeyCustomKeyCodeChanged();
    Q_EMIT changed(QStringLiteral("hotkeyCustomKeyCode"));
}

QString AppSettings::hotkeyCustomLabel() const
{
    return UserDefaults::stringValue(QStringLiteral("hotkeyCustomLabel"), QString());
}

void AppSettings::setHotkeyCustomLabel(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("hotkeyCustomLabel"), value);
    Q_EMIT hotkeyCustomLabelChanged();
    Q_EMIT changed(QStringLiteral("hotkeyCustomLabel"));
}

QString AppSettings::dictaphoneHotkey() const
{
    return UserDefaults::stringValue(QStringLiteral("dictaphoneHotkey"), QStringLiteral("none"));
}

void AppSettings::setDictaphoneHotkey(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("dictaphoneHotkey"), value);
    Q_EMIT dictaphoneHotkeyChanged();
    Q_EMIT changed(QStringLiteral("dictaphoneHotkey"));
}

int AppSettings::dictaphoneHotkeyCustomMask() const
{
    return UserDefaults::intValue(QStringLiteral("dictaphoneHotkeyCustomMask"), 0);
}

void AppSettings::setDictaphoneHotkeyCustomMask(int value)
{
    UserDefaults::setValue(QStringLiteral("dictaphoneHotkeyCustomMask"), value);
    Q_EMIT dictaphoneHotkeyCustomMaskChanged();
    Q_EMIT changed(QStringLiteral("dictaphoneHotkeyCustomMask"));
}

int AppSettings::dictaphoneHotkeyCustomKeyCode() const
{
    return UserDefaults::intValue(QStringLiteral("dictaphoneHotkeyCustomKeyCode"), -1);
}

void AppSettings::setDictaphoneHotkeyCustomKeyCode(int value)
{
    UserDefaults::setValue(QStringLiteral("dictaphoneHotkeyCustomKeyCode"), value);
    Q_EMIT dictaphoneHotkeyCustomKeyCodeChanged();
    Q_EMIT changed(QStringLiteral("dictaphoneHotkeyCustomKeyCode"));
}

QString AppSettings::dictaphoneHotkeyCustomLabel() const
{
    return UserDefaults::stringValue(QStringLiteral("dictaphoneHotkeyCustomLabel"), QString());
}

void AppSettings::setDictaphoneHotkeyCustomLabel(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("dictaphoneHotkeyCustomLabel"), value);
    Q_EMIT dictaphoneHotkeyCustomLabelChanged();
    Q_EMIT changed(QStringLiteral("dictaphoneHotkeyCustomLabel"));
}

QString AppSettings::inPersonHotkey() const
{
    return UserDefaults::stringValue(QStringLiteral("inPersonHotkey"), QStringLiteral("none"));
}

void AppSettings::setInPersonHotkey(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("inPersonHotkey"), value);
    Q_EMIT inPersonHotkeyChanged();
    Q_EMIT changed(QStringLiteral("inPersonHotkey"));
}

int AppSettings::inPersonHotkeyCustomMask() const
{
    return UserDefaults::intValue(QStringLiteral("inPersonHotkeyCustomMask"), 0);
}

void AppSettings::setInPersonHotkeyCustomMask(int value)
{
    UserDefaults::setValue(QStringLiteral("inPersonHotkeyCustomMask"), value);
    Q_EMIT inPersonHotkeyCustomMaskChanged();
    Q_EMIT changed(QStringLiteral("inPersonHotkeyCustomMask"));
}

int AppSettings::inPersonHotkeyCustomKeyCode() const
{
    return UserDefaults::intValue(QStringLiteral("inPersonHotkeyCustomKeyCode"), -1);
}

void AppSettings::setInPersonHotkeyCustomKeyCode(int value)
{
    UserDefaults::setValue(QStringLiteral("inPersonHotkeyCustomKeyCode"), value);
    Q_EMIT inPersonHotkeyCustomKeyCodeChanged();
    Q_EMIT changed(QStringLiteral("inPersonHotkeyCustomKeyCode"));
}

QString AppSettings::inPersonHotkeyCustomLabel() const
{
    return UserDefaults::stringValue(QStringLiteral("inPersonHotkeyCustomLabel"), QString());
}

void AppSettings::setInPersonHotkeyCustomLabel(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("inPersonHotkeyCustomLabel"), value);
    Q_EMIT inPersonHotkeyCustomLabelChanged();
    Q_EMIT changed(QStringLiteral("inPersonHotkeyCustomLabel"));
}

QString AppSettings::micUniqueID() const { return UserDefaults::stringValue(QStringLiteral("micUniqueID"), QString()); }

void AppSettings::setMicUniqueID(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("micUniqueID"), value);
    Q_EMIT micUniqueIDChanged();
    Q_EMIT changed(QStringLiteral("micUniqueID"));
}

bool AppSettings::launchAtLogin() const { return UserDefaults::boolValue(QStringLiteral("launchAtLogin"), false); }

void AppSettings::setLaunchAtLogin(bool value)
{
    UserDefaults::setValue(QStringLiteral("launchAtLogin"), value);
    Q_EMIT launchAtLoginChanged();
    Q_EMIT changed(QStringLiteral("launchAtLogin"));
}

bool AppSettings::showHUD() const { return UserDefaults::boolValue(QStringLiteral("showHUD"), true); }

void AppSettings::setShowHUD(bool value)
{
    UserDefaults::setValue(QStringLiteral("showHUD"), value);
    Q_EMIT showHUDChanged();
    Q_EMIT changed(QStringLiteral("showHUD"));
}

QString AppSettings::hudSize() const
{
    return UserDefaults::stringValue(QStringLiteral("hudSize"), QStringLiteral("small"));
}

void AppSettings::setHudSize(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("hudSize"), value);
    Q_EMIT hudSizeChanged();
    Q_EMIT changed(QStringLiteral("hudSize"));
}

QString AppSettings::hudStyle() const
{
    return UserDefaults::stringValue(QStringLiteral("hudStyle"), QStringLiteral("bars"));
}

void AppSettings::setHudStyle(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("hudStyle"), value);
    Q_EMIT hudStyleChanged();
    Q_EMIT changed(QStringLiteral("hudStyle"));
}

QString AppSettings::hudPosition() const
{
    return UserDefaults::stringValue(QStringLiteral("hudPosition"), QStringLiteral("bottom"));
}

void AppSettings::setHudPosition(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("hudPosition"), value);
    Q_EMIT hudPositionChanged();
    Q_EMIT changed(QStringLiteral("hudPosition"));
}

bool AppSettings::hudMinimal() const { return UserDefaults::boolValue(QStringLiteral("hudMinimal"), true); }

void AppSettings::setHudMinimal(bool value)
{
    UserDefaults::setValue(QStringLiteral("hudMinimal"), value);
    Q_EMIT hudMinimalChanged();
    Q_EMIT changed(QStringLiteral("hudMinimal"));
}

QString AppSettings::readySound() const
{
    return UserDefaults::stringValue(QStringLiteral("readySound"), QStringLiteral("Тихий"));
}

void AppSettings::setReadySound(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("readySound"), value);
    Q_EMIT readySoundChanged();
    Q_EMIT changed(QStringLiteral("readySound"));
}

bool AppSettings::hasOnboarded() const { return UserDefaults::boolValue(QStringLiteral("hasOnboarded"), false); }

void AppSettings::setHasOnboarded(bool value)
{
    UserDefaults::setValue(QStringLiteral("hasOnboarded"), value);
    Q_EMIT hasOnboardedChanged();
    Q_EMIT changed(QStringLiteral("hasOnboarded"));
}

QString AppSettings::themeColor() const
{
    return UserDefaults::stringValue(QStringLiteral("themeColor"), QStringLiteral("lime"));
}

void AppSettings::setThemeColor(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("themeColor"), value);
    Q_EMIT themeColorChanged();
    Q_EMIT changed(QStringLiteral("themeColor"));
}

bool AppSettings::meetingConsentAccepted() const
{
    return UserDefaults::boolValue(QStringLiteral("meetingConsentAccepted"), false);
}

void AppSettings::setMeetingConsentAccepted(bool value)
{
    UserDefaults::setValue(QStringLiteral("meetingConsentAccepted"), value);
    Q_EMIT meetingConsentAcceptedChanged();
    Q_EMIT changed(QStringLiteral("meetingConsentAccepted"));
}

double AppSettings::meetingConsentAcceptedAtTs() const
{
    return UserDefaults::doubleValue(QStringLiteral("meetingConsentAcceptedAtTs"), 0.0);
}

void AppSettings::setMeetingConsentAcceptedAtTs(double value)
{
    UserDefaults::setValue(QStringLiteral("meetingConsentAcceptedAtTs"), value);
    Q_EMIT meetingConsentAcceptedAtTsChanged();
    Q_EMIT changed(QStringLiteral("meetingConsentAcceptedAtTs"));
}

int AppSettings::meetingAudioRetentionDays() const
{
    return UserDefaults::intValue(QStringLiteral("meetingAudioRetentionDays"), 7);
}

void AppSettings::setMeetingAudioRetentionDays(int value)
{
    UserDefaults::setValue(QStringLiteral("meetingAudioRetentionDays"), value);
    Q_EMIT meetingAudioRetentionDaysChanged();
    Q_EMIT changed(QStringLiteral("meetingAudioRetentionDays"));
}

bool AppSettings::meetingHeartbeatEnabled() const
{
    return UserDefaults::boolValue(QStringLiteral("meetingHeartbeatEnabled"), true);
}

void AppSettings::setMeetingHeartbeatEnabled(bool value)
{
    UserDefaults::setValue(QStringLiteral("meetingHeartbeatEnabled"), value);
    Q_EMIT meetingHeartbeatEnabledChanged();
    Q_EMIT changed(QStringLiteral("meetingHeartbeatEnabled"));
}

bool AppSettings::pendingMeetingStart() const
{
    return UserDefaults::boolValue(QStringLiteral("pendingMeetingStart"), false);
}

void AppSettings::setPendingMeetingStart(bool value)
{
    UserDefaults::setValue(QStringLiteral("pendingMeetingStart"), value);
    Q_EMIT pendingMeetingStartChanged();
    Q_EMIT changed(QStringLiteral("pendingMeetingStart"));
}

bool AppSettings::callDetectionEnabled() const
{
    return UserDefaults::boolValue(QStringLiteral("callDetectionEnabled"), true);
}

void AppSettings::setCallDetectionEnabled(bool value)
{
    UserDefaults::setValue(QStringLiteral("callDetectionEnabled"), value);
    Q_EMIT callDetectionEnabledChanged();
    Q_EMIT changed(QStringLiteral("callDetectionEnabled"));
}

bool AppSettings::callDetectionPersistent() const
{
    return UserDefaults::boolValue(QStringLiteral("callDetectionPersistent"), false);
}

void AppSettings::setCallDetectionPersistent(bool value)
{
    UserDefaults::setValue(QStringLiteral("callDetectionPersistent"), value);
    Q_EMIT callDetectionPersistentChanged();
    Q_EMIT changed(QStringLiteral("callDetectionPersistent"));
}

QString AppSettings::callDetectionMutedAppsRaw() const
{
    return UserDefaults::stringValue(QStringLiteral("callDetectionMutedAppsRaw"), QString());
}

void AppSettings::setCallDetectionMutedAppsRaw(const QString &value)
{
    UserDefaults::setValue(QStringLiteral("callDetectionMutedAppsRaw"), value);
    Q_EMIT callDetectionMutedAppsRawChanged();
    Q_EMIT changed(QStringLiteral("callDetectionMutedAppsRaw"));
}

void AppSettings::setMeetingConsentAcceptedAt(const std::optional<QDateTime> &date)
{
    setMeetingConsentAcceptedAtTs(date ? date->toMSecsSinceEpoch() / 1000.0 : 0.0);
}

QSet<QString> AppSettings::callDetectionMutedApps() const
{
    QSet<QString> result;
    const QStringList pieces = callDetectionMutedAppsRaw().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        // Only spaces and tabs are trimmed; line breaks stay part of the name.
        qsizetype start = 0;
        qsizetype end = piece.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(piece.at(start)))
            ++start;
        while (end > start && blank(piece.at(end - 1)))
            --end;
        piece = piece.mid(start, end - start);
        if (!piece.isEmpty())
            result.insert(piece);
    }
    return result;
}

void AppSettings::muteCallDetection(const QString &appName)
{
    QSet<QString> names = callDetectionMutedApps();
    names.insert(appName);
    QStringList sorted(names.begin(), names.end());
    // Plain code-point order: capitals before small letters, Latin before Cyrillic.
    std::sort(sorted.begin(), sorted.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    setCallDetectionMutedAppsRaw(sorted.join(QLatin1Char(',')));
}
