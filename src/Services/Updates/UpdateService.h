#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Tells whether a newer version exists and offers it. For now only what the
// tray shows and calls exists; the release check arrives with the settings
// and updates. Main thread only.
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
        bool operator==(const AvailableUpdate &) const = default;
    };

    static UpdateService &shared();

    // Present only while an update is offered.
    std::optional<AvailableUpdate> availableUpdate() const { return m_available; }
    // An update is offered and its version was not skipped.
    bool updateAvailable() const;

    // Closes the modal windows; installing arrives with the release check.
    void installAvailableUpdate();
    // Only while an update is offered: remembers its version as skipped.
    void skipCurrentUpdate();

    // Stand-in for the release check until it exists.
    void setAvailableUpdate(std::optional<AvailableUpdate> update);

Q_SIGNALS:
    void changed();

private:
    UpdateService() = default;

    std::optional<AvailableUpdate> m_available;
};
