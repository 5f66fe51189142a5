#pragma once

#include "Core/Integrations/MeetingProfile.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The account's destination profiles (kept on the backend under "/v1/profiles")
// and the one the user chose on this computer (the setting "selectedProfileId").
// Nothing here throws or publishes an error: failures leave the list as it was
// and write "profile_create_failed: …", "profile_update_failed: …" or
// "profile_delete_failed: …". Main thread only.
class ProfilesClient : public QObject
{
    Q_OBJECT

public:
    static ProfilesClient &shared();
    // Reads the stored selection. The program uses shared().
    explicit ProfilesClient(QObject *parent = nullptr);

    // The last fetched list: default profile first, then by sortOrder, ties in
    // the backend's order.
    QList<MeetingProfile> profiles() const { return m_profiles; }
    std::optional<QString> defaultProfileId() const { return m_defaultProfileId; }
    // A fetch that started with an empty list is under way.
    bool isLoading() const { return m_loading; }

    std::optional<QString> selectedProfileId() const { return m_selectedProfileId; }
    // Stored at once; none (or empty) removes the setting. Not checked against the list.
    void setSelectedProfileId(std::optional<QString> id);

    // The first profile flagged default, else the first one, else none.
    std::optional<MeetingProfile> defaultProfile() const;
    // The id to send with a new recording: the selection while it is in the
    // list, else none (the backend then applies its own choice).
    std::optional<QString> effectiveProfileId() const;
    // The profile to show as the current choice: the selected one, else the default.
    std::optional<MeetingProfile> selectedOrDefault() const;

    // effectiveProfileId() of the shared client, for the recording
    // coordinators and the upload queue, asked at the moment they need it.
    static std::function<std::optional<QString>()> effectiveProfileIdProvider();

    // Signed out: the list and default id emptied, no request. Otherwise the
    // list replaced by the reply; a failure keeps the old list.
    QCoro::Task<void> fetch();
    // True when the backend created it and the list was fetched again. The
    // list is fetched again after a failure too, since the backend may have
    // created the profile while its reply was lost.
    QCoro::Task<bool> create(QString name);
    // Both fetch the list again afterwards, also after a failure. An id that
    // cannot be one path segment is refused without a request.
    QCoro::Task<void> update(QString id, ProfilePatch patch);
    QCoro::Task<void> remove(QString id); // DELETE "/v1/profiles/<id>"

    // The list order above, as a stable sort.
    static QList<MeetingProfile> sorted(QList<MeetingProfile> profiles);

Q_SIGNALS:
    void profilesChanged();
    void defaultProfileIdChanged();
    void loadingChanged();
    void selectedProfileIdChanged();

private:
    void setProfiles(QList<MeetingProfile> profiles);
    void setDefaultProfileId(std::optional<QString> id);
    void setLoading(bool loading);
    // "/v1/profiles/<id>", or nullopt when the id cannot be one segment.
    static std::optional<QString> profilePath(const QString &id);

    QList<MeetingProfile> m_profiles;
    std::optional<QString> m_defaultProfileId;
    bool m_loading = false;
    std::optional<QString> m_selectedProfileId;
};
