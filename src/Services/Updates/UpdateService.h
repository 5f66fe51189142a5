#pragma once

#include "Services/Updates/ReleaseFeedClient.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// Tells whether a newer version exists and offers it. The backend's public
// release list says which versions exist; a newer "stable" one with an https
// download address is offered, and installing it opens that address in the
// browser: nothing downloaded is ever run by the program. A version found by
// the scheduled check is announced once through the desktop's notifications.
// Main thread only.
class UpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)

public:
    struct AvailableUpdate
    {
        QString version;
        QString buildNumber;
        std::optional<QString> changelogHtml;
        std::optional<qint64> downloadSizeBytes;
        QString downloadUrl; // https, checked when the release list was read
        bool operator==(const AvailableUpdate &) const = default;
    };

    enum class Phase { Idle, Checking, Available, UpToDate, Failed, Downloading, Extracting, ReadyToInstall };

    struct State
    {
        Phase phase = Phase::Idle;
        std::optional<AvailableUpdate> update; // with Available
        QString message; // with Failed, Russian
        double progress = 0; // with Downloading and Extracting
        bool operator==(const State &) const = default;
    };

    // How a check reads the release list; answers once, later, on this thread.
    using Fetch = std::function<void(ReleaseFeedClient::Done)>;

    struct Options
    {
        int firstCheckDelayMs = 60 * 1000;
        int checkIntervalMs = 6 * 60 * 60 * 1000;
        std::function<QDateTime()> clock;
    };

    // The program's instance: reads the backend's list, checks on its schedule
    // once `start()` ran.
    static UpdateService &shared();

    UpdateService(QString currentVersion, Fetch fetch, Options options, QObject *parent = nullptr);

    State state() const { return m_state; }
    std::optional<QDateTime> lastCheckedAt() const { return m_lastCheckedAt; }
    std::optional<QString> skippedVersion() const { return m_skippedVersion; }

    // Present only while an update is offered.
    std::optional<AvailableUpdate> availableUpdate() const;
    // An update is offered and its version was not skipped.
    bool updateAvailable() const;
    QString currentVersion() const { return m_currentVersion; }
    QString currentBuild() const;

    // Starts the scheduled checks (the first shortly after launch).
    void start();
    // The user's own check: no announcement of what it finds.
    void checkNow();
    // Closes the settings and the main window, then opens the offered
    // version's download page (or, with none offered, checks again).
    void installAvailableUpdate();
    void confirmInstallAndRelaunch() { installAvailableUpdate(); }
    // Only while an update is offered: remembers its version as skipped.
    void skipCurrentUpdate();

    // Offers `update` (none: nothing is offered) as if a check had found it.
    void setAvailableUpdate(std::optional<AvailableUpdate> update);

    // Builds the offer for a release.
    static AvailableUpdate offerFor(const ReleaseFeedItem &release);

Q_SIGNALS:
    void changed();
    // The user clicked the announcement: the updates page should open.
    void openUpdatesRequested();
    // Opening the download page failed; the text is for the user.
    void installFailed(const QString &message);

private:
    void runCheck(bool userInitiated);
    void finishCheck(const ReleaseFeedClient::Result &result, bool userInitiated);
    void setState(State state);
    void announce(const QString &version);
    QDateTime now() const;

    QString m_currentVersion;
    Fetch m_fetch;
    Options m_options;
    State m_state;
    std::optional<QDateTime> m_lastCheckedAt;
    std::optional<QString> m_skippedVersion;
    QTimer m_schedule;
    bool m_checking = false;
    bool m_pendingUserCheck = false;
    std::optional<uint> m_announcementId;
};
