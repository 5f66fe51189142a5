#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

// Local settings, one key per setting in the shared settings scope. Reads go
// to the store every time (a value written by anyone is seen at once) and
// never write the default; writes are stored immediately. Main thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double minDuration READ minDuration WRITE setMinDuration NOTIFY minDurationChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(int hotkeyCustomMask READ hotkeyCustomMask WRITE setHotkeyCustomMask NOTIFY hotkeyCustomMaskChanged)
    Q_PROPERTY(
        int hotkeyCustomKeyCode READ hotkeyCustomKeyCode WRITE setHotkeyCustomKeyCode NOTIFY hotkeyCustomKeyCodeChanged)
    Q_PROPERTY(
        QString hotkeyCustomLabel READ hotkeyCustomLabel WRITE setHotkeyCustomLabel NOTIFY hotkeyCustomLabelChanged)
    Q_PROPERTY(QString dictaphoneHotkey READ dictaphoneHotkey WRITE setDictaphoneHotkey NOTIFY dictaphoneHotkeyChanged)
    Q_PROPERTY(int dictaphoneHotkeyCustomMask READ dictaphoneHotkeyCustomMask WRITE setDictaphoneHotkeyCustomMask NOTIFY
            dictaphoneHotkeyCustomMaskChanged)
    Q_PROPERTY(int dictaphoneHotkeyCustomKeyCode READ dictaphoneHotkeyCustomKeyCode WRITE
            setDictaphoneHotkeyCustomKeyCode NOTIFY dictaphoneHotkeyCustomKeyCodeChanged)
    Q_PROPERTY(QString dictaphoneHotkeyCustomLabel READ dictaphoneHotkeyCustomLabel WRITE setDictaphoneHotkeyCustomLabel
            NOTIFY dictaphoneHotkeyCustomLabelChanged)
    Q_PROPERTY(QString inPersonHotkey READ inPersonHotkey WRITE setInPersonHotkey NOTIFY inPersonHotkeyChanged)
    Q_PROPERTY(int inPersonHotkeyCustomMask READ inPersonHotkeyCustomMask WRITE setInPersonHotkeyCustomMask NOTIFY
            inPersonHotkeyCustomMaskChanged)
    Q_PROPERTY(int inPersonHotkeyCustomKeyCode READ inPersonHotkeyCustomKeyCode WRITE setInPersonHotkeyCustomKeyCode
            NOTIFY inPersonHotkeyCustomKeyCodeChanged)
    Q_PROPERTY(QString inPersonHotkeyCustomLabel READ inPersonHotkeyCustomLabel WRITE setInPersonHotkeyCustomLabel
            NOTIFY inPersonHotkeyCustomLabelChanged)
    Q_PROPERTY(QString micUniqueID READ micUniqueID WRITE setMicUniqueID NOTIFY micUniqueIDChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool showHUD READ showHUD WRITE setShowHUD NOTIFY showHUDChanged)
    Q_PROPERTY(QString hudSize READ hudSize WRITE setHudSize NOTIFY hudSizeChanged)
    Q_PROPERTY(QString hudStyle READ hudStyle WRITE setHudStyle NOTIFY hudStyleChanged)
    Q_PROPERTY(QString hudPosition READ hudPosition WRITE setHudPosition NOTIFY hudPositionChanged)
    Q_PROPERTY(bool hudMinimal READ hudMinimal WRITE setHudMinimal NOTIFY hudMinimalChanged)
    Q_PROPERTY(QString readySound READ readySound WRITE setReadySound NOTIFY readySoundChanged)
    Q_PROPERTY(bool hasOnboarded READ hasOnboarded WRITE setHasOnboarded NOTIFY hasOnboardedChanged)
    Q_PROPERTY(QString themeColor READ themeColor WRITE setThemeColor NOTIFY themeColorChanged)
    Q_PROPERTY(bool meetingConsentAccepted READ meetingConsentAccepted WRITE setMeetingConsentAccepted NOTIFY
            meetingConsentAcceptedChanged)
    Q_PROPERTY(double meetingConsentAcceptedAtTs READ meetingConsentAcceptedAtTs WRITE setMeetingConsentAcceptedAtTs
            NOTIFY meetingConsentAcceptedAtTsChanged)
    Q_PROPERTY(int meetingAudioRetentionDays READ meetingAudioRetentionDays WRITE setMeetingAudioRetentionDays NOTIFY
            meetingAudioRetentionDaysChanged)
    Q_PROPERTY(bool meetingHeartbeatEnabled READ meetingHeartbeatEnabled WRITE setMeetingHeartbeatEnabled NOTIFY
            meetingHeartbeatEnabledChanged)
    Q_PROPERTY(bool pendingMeetingStart READ pendingMeetingStart WRITE setPendingMeetingStart NOTIFY
            pendingMeetingStartChanged)
    Q_PROPERTY(bool callDetectionEnabled READ callDetectionEnabled WRITE setCallDetectionEnabled NOTIFY
            callDetectionEnabledChanged)
    Q_PROPERTY(bool callDetectionPersistent READ callDetectionPersistent WRITE setCallDetectionPersistent NOTIFY
            callDetectionPersistentChanged)
    Q_PROPERTY(QString callDetectionMutedAppsRaw READ callDetectionMutedAppsRaw WRITE setCallDetectionMutedAppsRaw
            NOTIFY callDetectionMutedAppsRawChanged)

public:
    static AppSettings &shared();

    // Every key with its built-in default, in declaration order.
    static const QList<QPair<QString, QVariant>> &defaults();

    double minDuration() const;
    void setMinDuration(double value);
    QString mode() const;
    void setMode(const QString &value);
    QString hotkey() const;
    void setHotkey(const QString &value);
    int hotkeyCustomMask() const;
    void setHotkeyCustomMask(int value);
    int hotkeyCustomKeyCode() const;
    void setHotkeyCustomKeyCode(int value);
    QString hotkeyCustomLabel() const;
    void setHotkeyCustomLabel(const QString &value);
    QString dictaphoneHotkey() const;
    void setDictaphoneHotkey(const QString &value);
    int dictaphoneHotkeyCustomMask() const;
    void setDictaphoneHotkeyCustomMask(int value);
    int dictaphoneHotkeyCustomKeyCode() const;
    void setDictaphoneHotkeyCustomKeyCode(int value);
    QString dictaphoneHotkeyCustomLabel() const;
    void setDictaphoneHotkeyCustomLabel(const QString &value);
    QString inPersonHotkey() const;
    void setInPersonHotkey(const QString &value);
    int inPersonHotkeyCustomMask() const;
    void setInPersonHotkeyCustomMask(int value);
    int inPersonHotkeyCustomKeyCode() const;
    void setInPersonHotkeyCustomKeyCode(int value);
    QString inPersonHotkeyCustomLabel() const;
    void setInPersonHotkeyCustomLabel(const QString &value);
    QString micUniqueID() const;
    void setMicUniqueID(const QString &value);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value);
    bool showHUD() const;
    void setShowHUD(bool value);
    QString hudSize() const;
    void setHudSize(const QString &value);
    QString hudStyle() const;
    void setHudStyle(const QString &value);
    QString hudPosition() const;
    void setHudPosition(const QString &value);
    bool hudMinimal() const;
    void setHudMinimal(bool value);
    QString readySound() const;
    void setReadySound(const QString &value);
    bool hasOnboarded() const;
    void setHasOnboarded(bool value);
    QString themeColor() const;
    void setThemeColor(const QString &value);
    bool meetingConsentAccepted() const;
    void setMeetingConsentAccepted(bool value);
    double meetingConsentAcceptedAtTs() const;
    void setMeetingConsentAcceptedAtTs(double value);
    int meetingAudioRetentionDays() const;
    void setMeetingAudioRetentionDays(int value);
    bool meetingHeartbeatEnabled() const;
    void setMeetingHeartbeatEnabled(bool value);
    bool pendingMeetingStart() const;
    void setPendingMeetingStart(bool value);
    bool callDetectionEnabled() const;
    void setCallDetectionEnabled(bool value);
    bool callDetectionPersistent() const;
    void setCallDetectionPersistent(bool value);
    QString callDetectionMutedAppsRaw() const;
    void setCallDetectionMutedAppsRaw(const QString &value);

    // Stores the date as seconds since 1970 in meetingConsentAcceptedAtTs (0 for none).
    void setMeetingConsentAcceptedAt(const std::optional<QDateTime> &date);
    QSet<QString> callDetectionMutedApps() const;
    void muteCallDetection(const QString &appName);

Q_SIGNALS:
    // Any setting written through this object; the key names it.
    void changed(const QString &key);
    void minDurationChanged();
    void modeChanged();
    void hotkeyChanged();
    void hotkeyCustomMaskChanged();
    void hotkeyCustomKeyCodeChanged();
    void hotkeyCustomLabelChanged();
    void dictaphoneHotkeyChanged();
    void dictaphoneHotkeyCustomMaskChanged();
    void dictaphoneHotkeyCustomKeyCodeChanged();
    void dictaphoneHotkeyCustomLabelChanged();
    void inPersonHotkeyChanged();
    void inPersonHotkeyCustomMaskChanged();
    void inPersonHotkeyCustomKeyCodeChanged();
    void inPersonHotkeyCustomLabelChanged();
    void micUniqueIDChanged();
    void launchAtLoginChanged();
    void showHUDChanged();
    void hudSizeChanged();
    void hudStyleChanged();
    void hudPositionChanged();
    void hudMinimalChanged();
    void readySoundChanged();
    void hasOnboardedChanged();
    void themeColorChanged();
    void meetingConsentAcceptedChanged();
    void meetingConsentAcceptedAtTsChanged();
    void meetingAudioRetentionDaysChanged();
    void meetingHeartbeatEnabledChanged();
    void pendingMeetingStartChanged();
    void callDetectionEnabledChanged();
    void callDetectionPersistentChanged();
    void callDetectionMutedAppsRawChanged();

private:
    AppSettings() = default;
};
