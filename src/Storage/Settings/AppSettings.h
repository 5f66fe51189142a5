#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

// Every stored setting, once: type, name (the key in the store and the getter),
// the name as the setter spells it, and the built-in default. The properties,
// getters, setters, change signals and defaults() are all expanded from here.
#define TALVONA_APP_SETTINGS(X)                                                                                        \
    X(double, minDuration, MinDuration, 0.4)                                                                           \
    X(QString, mode, Mode, QStringLiteral("push-to-talk"))                                                             \
    X(QString, hotkey, Hotkey, QStringLiteral("fn"))                                                                   \
    X(int, hotkeyCustomMask, HotkeyCustomMask, 0)                                                                      \
    X(int, hotkeyCustomKeyCode, HotkeyCustomKeyCode, -1)                                                               \
    X(QString, hotkeyCustomLabel, HotkeyCustomLabel, QString())                                                        \
    X(QString, dictaphoneHotkey, DictaphoneHotkey, QStringLiteral("none"))                                             \
    X(int, dictaphoneHotkeyCustomMask, DictaphoneHotkeyCustomMask, 0)                                                  \
    X(int, dictaphoneHotkeyCustomKeyCode, DictaphoneHotkeyCustomKeyCode, -1)                                           \
    X(QString, dictaphoneHotkeyCustomLabel, DictaphoneHotkeyCustomLabel, QString())                                    \
    X(QString, inPersonHotkey, InPersonHotkey, QStringLiteral("none"))                                                 \
    X(int, inPersonHotkeyCustomMask, InPersonHotkeyCustomMask, 0)                                                      \
    X(int, inPersonHotkeyCustomKeyCode, InPersonHotkeyCustomKeyCode, -1)                                               \
    X(QString, inPersonHotkeyCustomLabel, InPersonHotkeyCustomLabel, QString())                                        \
    X(QString, micUniqueID, MicUniqueID, QString())                                                                    \
    X(bool, launchAtLogin, LaunchAtLogin, false)                                                                       \
    X(bool, showHUD, ShowHUD, true)                                                                                    \
    X(QString, hudSize, HudSize, QStringLiteral("small"))                                                              \
    X(QString, hudStyle, HudStyle, QStringLiteral("bars"))                                                             \
    X(QString, hudPosition, HudPosition, QStringLiteral("bottom"))                                                     \
    X(bool, hudMinimal, HudMinimal, true)                                                                              \
    X(QString, readySound, ReadySound, QStringLiteral("Тихий"))                                                        \
    X(bool, hasOnboarded, HasOnboarded, false)                                                                         \
    X(QString, themeColor, ThemeColor, QStringLiteral("lime"))                                                         \
    X(bool, meetingConsentAccepted, MeetingConsentAccepted, false)                                                     \
    X(double, meetingConsentAcceptedAtTs, MeetingConsentAcceptedAtTs, 0.0)                                             \
    X(int, meetingAudioRetentionDays, MeetingAudioRetentionDays, 7)                                                    \
    X(bool, meetingHeartbeatEnabled, MeetingHeartbeatEnabled, true)                                                    \
    X(bool, pendingMeetingStart, PendingMeetingStart, false)                                                           \
    X(bool, callDetectionEnabled, CallDetectionEnabled, true)                                                          \
    X(bool, callDetectionPersistent, CallDetectionPersistent, false)                                                   \
    X(QString, callDetectionMutedAppsRaw, CallDetectionMutedAppsRaw, QString())

#define TALVONA_SETTING_PROPERTY(Type, name, Name, fallback)                                                           \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
#define TALVONA_SETTING_ACCESSORS(Type, name, Name, fallback)                                                          \
    Type name() const;                                                                                                 \
    void set##Name(const Type &value);
#define TALVONA_SETTING_SIGNAL(Type, name, Name, fallback) void name##Changed();

// Local settings, one key per setting in the shared settings scope. Reads go
// to the store every time (a value written by anyone is seen at once) and
// never write the default; writes are stored immediately. Main thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    TALVONA_APP_SETTINGS(TALVONA_SETTING_PROPERTY)

public:
    static AppSettings &shared();

    // Every key with its built-in default, in declaration order.
    static const QList<QPair<QString, QVariant>> &defaults();

    TALVONA_APP_SETTINGS(TALVONA_SETTING_ACCESSORS)

    // Stores the date as seconds since 1970 in meetingConsentAcceptedAtTs (0 for none).
    void setMeetingConsentAcceptedAt(const std::optional<QDateTime> &date);
    QSet<QString> callDetectionMutedApps() const;
    void muteCallDetection(const QString &appName);

Q_SIGNALS:
    // Any setting written through this object; the key names it.
    void changed(const QString &key);
    TALVONA_APP_SETTINGS(TALVONA_SETTING_SIGNAL)

private:
    AppSettings() = default;

    // Writes, then announces the setting's own signal and changed(key).
    void writeSetting(const QString &key, const QVariant &value, void (AppSettings::*notify)());
};

#undef TALVONA_SETTING_PROPERTY
#undef TALVONA_SETTING_ACCESSORS
#undef TALVONA_SETTING_SIGNAL
