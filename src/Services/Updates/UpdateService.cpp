/*
 * A single-shot timer that rearms itself and checkNow both go through runCheck, which calls the
 * injected fetch. finishCheck turns the answer into a State, and only scheduled checks announce a
 * found version through DesktopNotifier. The skipped version and the last announced version are
 * kept in UserDefaults, so both survive restarts. State moves go through setState, which emits
 * changed, and installing leaves the download to the browser.
 */
#include "Services/Updates/UpdateService.h"

#include "Core/Lifecycle/DismissModalUI.h"
#include "Core/Session/AuthSession.h"
#include "Platform/System/BrowserOpener.h"
#include "Platform/System/DesktopNotifier.h"
#include "Storage/Settings/UserDefaults.h"

#include <QUrl>

namespace {

const QString kSkippedVersionKey = QStringLiteral("talvona.update.skippedVersion");
const QString kLastNotifiedVersionKey = QStringLiteral("talvona.update.lastNotifiedVersion");

// Tells a key that was never written apart from one that holds an empty string; optionalString
// reports the difference only through `present`.
std::optional<QString> storedString(const QString &key)
{
    bool present = false;
    const QString value = UserDefaults::optionalString(key, &present);
    return present ? std::optional<QString>(value) : std::nullopt;
}

// The release notes, one paragraph per entry, as the HTML the offer carries.
QString changelogHtml(const QString &changelogMd)
{
    QString html;
    for (const QString &line : ReleaseFeed::bulletLines(changelogMd))
        html += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

} // namespace

UpdateService &UpdateService::shared()
{
    // Created on first use and never deleted. The fetch looks up the session's network and base
    // URL at each check, so a changed base applies to the next one.
    static UpdateService *service = [] {
        auto fetch = [](ReleaseFeedClient::Done done) {
            AuthSession &session = AuthSession::shared();
            ReleaseFeedClient::load(session.network(), session.baseURL(), std::move(done));
        };
        return new UpdateService(QStringLiteral(TALVONA_VERSION), fetch, Options {});
    }();
    return *service;
}

UpdateService::UpdateService(QString currentVersion, Fetch fetch, Options options, QObject *parent)
    : QObject(parent)
    , m_currentVersion(std::move(currentVersion))
    , m_fetch(std::move(fetch))
    , m_options(std::move(options))
    , m_skippedVersion(storedString(kSkippedVersionKey))
{
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        // Rearmed before the check runs, so the interval counts from each check's start, not from
        // its answer.
        m_schedule.start(m_options.checkIntervalMs);
        runCheck(false);
    });
    connect(&DesktopNotifier::shared(), &DesktopNotifier::actionInvoked, this, [this](uint id, const QString &key) {
        // Only a click on this service's own latest announcement opens the updates page; clicks on
        // other notifications arrive through the same signal and are ignored.
        if (m_announcementId == id && key == QLatin1String("default"))
            Q_EMIT openUpdatesRequested();
    });
}

std::optional<UpdateService::AvailableUpdate> UpdateService::availableUpdate() const
{
    return m_state.phase == Phase::Available ? m_state.update : std::nullopt;
}

bool UpdateService::updateAvailable() const
{
    const auto offer = availableUpdate();
    // A skipped version stays in the state and in availableUpdate; it only stops counting as
    // available here.
    return offer && (!m_skippedVersion || *m_skippedVersion != offer->version);
}

QString UpdateService::currentBuild() const { return QStringLiteral("—"); }

void UpdateService::start()
{
    // Once the first timeout has fired, the timer is always waiting again, so later calls change
    // nothing.
    if (!m_schedule.isActive())
        m_schedule.start(m_options.firstCheckDelayMs);
}

void UpdateService::checkNow()
{
    // Checking is shown at once, even when the request joins a scheduled one already in flight.
    setState({ Phase::Checking, std::nullopt, {}, 0 });
    runCheck(true);
}

void UpdateService::installAvailableUpdate()
{
    QPointer<UpdateService> self(this);
    // The service may be gone by the time the modal UI is dismissed, hence the QPointer.
    dismissModalUIThen([self] {
        if (!self)
            return;
        const auto offer = self->availableUpdate();
        if (!offer) {
            self->checkNow();
            return;
        }
        // Checked when the list was read; checked again where it is opened.
        const QUrl url(offer->downloadUrl);
        // The browser call may also refuse, and either failure gives the same message to the user.
        if (!ReleaseFeed::isSafeDownload(offer->downloadUrl) || !BrowserOpener::shared().open(url))
            Q_EMIT self->installFailed(QStringLiteral("Не удалось открыть страницу загрузки версии ") + offer->version);
    });
}

void UpdateService::skipCurrentUpdate()
{
    const auto offer = m_state.phase == Phase::Available ? m_state.update : std::nullopt;
    if (!offer)
        return;
    m_skippedVersion = offer->version;
    // Persisted, so the constructor reloads it after a restart.
    UserDefaults::setValue(kSkippedVersionKey, offer->version);
    Q_EMIT changed();
}

void UpdateService::setAvailableUpdate(std::optional<AvailableUpdate> update)
{
    if (update)
        setState({ Phase::Available, std::move(update), {}, 0 });
    else
        setState({ Phase::UpToDate, std::nullopt, {}, 0 });
}

UpdateService::AvailableUpdate UpdateService::offerFor(const ReleaseFeedItem &release)
{
    AvailableUpdate offer;
    offer.version = release.version;
    offer.buildNumber = QString::number(release.buildNumber);
    // A changelog of blanks only leaves changelogHtml none rather than an empty string.
    if (!release.changelogMd.trimmed().isEmpty())
        offer.changelogHtml = changelogHtml(release.changelogMd);
    offer.downloadSizeBytes = release.dmgSizeBytes;
    offer.downloadUrl = release.dmgUrl;
    return offer;
}

void UpdateService::runCheck(bool userInitiated)
{
    // One list request at a time; a user's check during a scheduled one takes
    // its answer as its own (no announcement).
    if (m_checking) {
        // The flag is read only when the answer arrives, so a user check that joins a scheduled
        // one suppresses that check's announcement.
        m_pendingUserCheck = m_pendingUserCheck || userInitiated;
        return;
    }
    m_checking = true;
    m_pendingUserCheck = userInitiated;
    QPointer<UpdateService> self(this);
    m_fetch([self](ReleaseFeedClient::Result result) {
        if (!self)
            return;
        self->m_checking = false;
        self->finishCheck(result, self->m_pendingUserCheck);
    });
}

void UpdateService::finishCheck(const ReleaseFeedClient::Result &result, bool userInitiated)
{
    // Set on failure too, so lastCheckedAt records attempts, not successes.
    m_lastCheckedAt = now();
    if (!result.releases) {
        setState(
            { Phase::Failed, std::nullopt, QStringLiteral("Не удалось проверить обновления: ") + result.error, 0 });
        return;
    }
    const auto newest = ReleaseFeed::newestUpdate(*result.releases, m_currentVersion);
    if (!newest) {
        setState({ Phase::UpToDate, std::nullopt, {}, 0 });
        return;
    }
    setState({ Phase::Available, offerFor(*newest), {}, 0 });
    if (!userInitiated)
        announce(newest->version);
}

void UpdateService::setState(State state)
{
    if (state == m_state) {
        Q_EMIT changed(); // lastCheckedAt may have moved
        return;
    }
    m_state = std::move(state);
    Q_EMIT changed();
}

void UpdateService::announce(const QString &version)
{
    // Because the last announced version is persisted, each version is announced at most once
    // across restarts, unless showing it failed.
    if (m_skippedVersion == version || storedString(kLastNotifiedVersionKey) == version)
        return;
    DesktopNotifier::Message message;
    message.title = QStringLiteral("Доступна новая версия Talvona");
    message.body = QStringLiteral("Вышла версия ") + version + QStringLiteral(" — нажмите, чтобы обновиться.");
    message.soundName = QStringLiteral("message-new-instant");
    message.defaultAction = true;
    QPointer<UpdateService> self(this);
    DesktopNotifier::shared().notify(message, [self, version](std::optional<uint> id) {
        // Not shown: nothing is recorded, so the next scheduled find tries again.
        if (!id)
            return;
        UserDefaults::setValue(kLastNotifiedVersionKey, version);
        if (self)
            self->m_announcementId = id;
    });
}

// An injected clock replaces the UTC system time when Options provides one.
QDateTime UpdateService::now() const { return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc(); }
