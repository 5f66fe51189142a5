/*
 * Keeps the account's profile list in step with the backend and the local choice of profile in the
 * user settings. Only fetch() changes the list and the default id; create, update and remove end
 * with a fetch while the client lives, so the list shown comes from the backend's GET reply. The
 * selected id is kept apart from the list and matched against it only when read.
 */
#include "Core/Integrations/ProfilesClient.h"

#include "Core/Integrations/IntegrationAddress.h"
#include "Core/Integrations/IntegrationError.h"
#include "Core/Integrations/IntegrationJson.h"
#include "Core/Net/BackendJson.h"
#include "Core/Net/EmptyResponse.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Storage/Settings/UserDefaults.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace {

const QString kSelectedKey = QStringLiteral("selectedProfileId");
const QString kProfilesPath = QStringLiteral("/v1/profiles");
const QString kJson = QStringLiteral("application/json");

// The tag already ends in ": ", so the two are joined without a separator.
void logFailure(const char *tag, const QString &description)
{
    qWarning().noquote() << QLatin1String(tag) + description;
}

struct ProfilesReply
{
    QList<MeetingProfile> profiles;
    std::optional<QString> defaultProfileId;

    static ProfilesReply fromJson(const QJsonObject &o)
    {
        ProfilesReply r;
        // The profiles key must be an array of objects; one bad profile throws and the whole reply
        // is refused, so fetch keeps the old list.
        const QJsonArray list = IntegrationJson::requireArray(o, QStringLiteral("profiles"));
        for (const QJsonObject &p : IntegrationJson::objectsOf(list, QStringLiteral("profiles")))
            r.profiles.append(MeetingProfile::fromJson(p));
        r.defaultProfileId = BackendJson::optionalString(o, QStringLiteral("defaultProfileId"));
        // The connection summaries are not used, but when present they must be whole.
        for (const QString &key : { QStringLiteral("asana"), QStringLiteral("drive") }) {
            const QJsonValue v = o.value(key);
            if (v.isUndefined() || v.isNull())
                continue;
            const QJsonObject summary = BackendJson::requireObject(o, key);
            BackendJson::requireBool(summary, QStringLiteral("connected"));
            BackendJson::requireBool(summary, QStringLiteral("needsReauth"));
        }
        return r;
    }
};

} // namespace

ProfilesClient &ProfilesClient::shared()
{
    static ProfilesClient instance;
    return instance;
}

ProfilesClient::ProfilesClient(QObject *parent)
    : QObject(parent)
{
    bool present = false;
    const QString stored = UserDefaults::optionalString(kSelectedKey, &present);
    // A stored empty string counts as no selection, the same rule setSelectedProfileId keeps.
    if (present && !stored.isEmpty())
        m_selectedProfileId = stored;
}

void ProfilesClient::setSelectedProfileId(std::optional<QString> id)
{
    // Empty is turned into none before storing, so the setting is removed rather than kept empty.
    if (id && id->isEmpty())
        id.reset();
    // The setting is written even when the id is unchanged; only the signal waits for a real
    // change.
    if (id)
        UserDefaults::setValue(kSelectedKey, *id);
    else
        UserDefaults::remove(kSelectedKey);
    if (id == m_selectedProfileId)
        return;
    m_selectedProfileId = std::move(id);
    Q_EMIT selectedProfileIdChanged();
}

std::optional<MeetingProfile> ProfilesClient::defaultProfile() const
{
    for (const MeetingProfile &p : m_profiles) {
        // With two flagged profiles the first in list order wins; after sorted() that is the
        // flagged one with the lowest sortOrder.
        if (p.isDefault)
            return p;
    }
    if (m_profiles.isEmpty())
        return std::nullopt;
    return m_profiles.first();
}

std::optional<QString> ProfilesClient::effectiveProfileId() const
{
    // A selection whose profile is no longer in the list gives none, not a stale id.
    if (!m_selectedProfileId)
        return std::nullopt;
    for (const MeetingProfile &p : m_profiles) {
        if (p.id == *m_selectedProfileId)
            return p.id;
    }
    return std::nullopt;
}

std::optional<MeetingProfile> ProfilesClient::selectedOrDefault() const
{
    if (m_selectedProfileId) {
        for (const MeetingProfile &p : m_profiles) {
            if (p.id == *m_selectedProfileId)
                return p;
        }
    }
    // A selection missing from the list falls back to the default here, while effectiveProfileId
    // then gives none.
    return defaultProfile();
}

std::function<std::optional<QString>()> ProfilesClient::effectiveProfileIdProvider()
{
    // The lambda captures nothing and looks up the shared client on each call, so it sees the list
    // and selection of that moment.
    return [] { return ProfilesClient::shared().effectiveProfileId(); };
}

QList<MeetingProfile> ProfilesClient::sorted(QList<MeetingProfile> profiles)
{
    // A default profile sorts before a non-default one, otherwise ascending sortOrder; e.g.
    // B(order 1), A(default, order 5), C(order 0) becomes A, C, B.
    std::stable_sort(profiles.begin(), profiles.end(), [](const MeetingProfile &a, const MeetingProfile &b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.sortOrder < b.sortOrder;
    });
    return profiles;
}

void ProfilesClient::setProfiles(QList<MeetingProfile> profiles)
{
    if (profiles == m_profiles)
        return;
    m_profiles = std::move(profiles);
    Q_EMIT profilesChanged();
}

void ProfilesClient::setDefaultProfileId(std::optional<QString> id)
{
    if (id == m_defaultProfileId)
        return;
    m_defaultProfileId = std::move(id);
    Q_EMIT defaultProfileIdChanged();
}

void ProfilesClient::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

std::optional<QString> ProfilesClient::profilePath(const QString &id)
{
    // The id's encoding is left to IntegrationAddress; an id it refuses yields no path and so no
    // request.
    const std::optional<QString> segment = IntegrationAddress::pathSegment(id);
    if (!segment)
        return std::nullopt;
    return kProfilesPath + QLatin1Char('/') + *segment;
}

QCoro::Task<void> ProfilesClient::fetch()
{
    QPointer<ProfilesClient> self(this);
    if (!AuthStore::shared().isLoggedIn()) {
        // Signing out clears the list and default id but leaves loading and the stored selection
        // as they are.
        setProfiles({});
        setDefaultProfileId(std::nullopt);
        co_return;
    }
    // Loading is set only when the list is empty, so refreshing a filled list does not report
    // loading.
    if (m_profiles.isEmpty())
        setLoading(true);
    std::optional<ProfilesReply> reply;
    try {
        reply = co_await AuthSession::shared().authedRequest<ProfilesReply>(kProfilesPath);
    } catch (...) {
        // The list on screen stays; the next fetch tries again.
    }
    // The client may have been destroyed while the request was awaited; then no member is touched.
    if (!self)
        co_return;
    if (reply) {
        setProfiles(sorted(reply->profiles));
        setDefaultProfileId(reply->defaultProfileId);
    }
    setLoading(false);
}

QCoro::Task<bool> ProfilesClient::create(QString name)
{
    QPointer<ProfilesClient> self(this);
    const QByteArray body = IntegrationJson::compact(QJsonObject { { QStringLiteral("name"), name } });
    bool created = false;
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            kProfilesPath, QStringLiteral("POST"), body, kJson);
        // The reply must decode as a profile for the call to count as created; an accepted request
        // with a malformed reply answers false.
        MeetingProfile::fromJson(reply.object); // must be a profile; the refetch below shows it
        created = true;
    } catch (...) {
        logFailure("profile_create_failed: ", IntegrationErrorText::forLog(std::current_exception()));
    }
    if (!self)
        co_return created;
    co_await fetch();
    co_return created;
}

QCoro::Task<void> ProfilesClient::update(QString id, ProfilePatch patch)
{
    QPointer<ProfilesClient> self(this);
    const std::optional<QString> path = profilePath(id);
    if (!path) {
        logFailure("profile_update_failed: ", QStringLiteral("недопустимый идентификатор профиля"));
    } else {
        try {
            const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
                *path, QStringLiteral("PATCH"), IntegrationJson::compact(patch.toJson()), kJson);
            MeetingProfile::fromJson(reply.object);
        } catch (...) {
            logFailure("profile_update_failed: ", IntegrationErrorText::forLog(std::current_exception()));
        }
    }
    // Fetched again whether the change succeeded, failed or was refused for its id, so the list
    // matches the backend.
    if (self)
        co_await fetch();
}

QCoro::Task<void> ProfilesClient::remove(QString id)
{
    QPointer<ProfilesClient> self(this);
    const std::optional<QString> path = profilePath(id);
    if (!path) {
        logFailure("profile_delete_failed: ", QStringLiteral("недопустимый идентификатор профиля"));
    } else {
        try {
            co_await AuthSession::shared().authedRequest<EmptyResponse>(*path, QStringLiteral("DELETE"));
        } catch (...) {
            logFailure("profile_delete_failed: ", IntegrationErrorText::forLog(std::current_exception()));
        }
    }
    if (self)
        co_await fetch();
}
