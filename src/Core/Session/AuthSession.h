#pragma once

#include "Core/Net/BackendJson.h"
#include "Core/Net/EmptyResponse.h"
#include "Core/Net/RawReply.h"
#include "Core/Session/AuthStore.h"
#include "Core/Session/AuthedRequest.h"
#include "Core/Session/BackendPreferences.h"
#include "Core/Session/BackendUser.h"
#include "Core/Session/PreferencesPatch.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The one client through which the program talks to its backend as the
// signed-in user. Builds and sends authenticated requests, turns every
// failure the backend reports into BackendError (transport failures stay
// TransportError, undecodable success bodies DecodingError), cures a 401 once
// with a token rotation shared by all callers, and holds the account and its
// preferences. Main thread only.
class AuthSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<BackendUser> user READ user NOTIFY userChanged)
    Q_PROPERTY(std::optional<BackendPreferences> preferences READ preferences NOTIFY preferencesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Created on first use. The base URL comes from the environment variable
    // "TalvonBackendURL" when set, else the built-in default; a bad one stops
    // the process.
    static AuthSession &shared();

    QUrl baseURL() const;
    QNetworkAccessManager *network();
    static QByteArray userAgent(); // "Talvona-macOS/0.1"

    // Throws BackendError "not_logged_in", "bad_url" (or "no_device_id" when
    // the device hash is unreadable: no request goes out without "X-Hw").
    AuthedRequest buildAuthedRequest(
        const QString &path, const QString &method, const std::optional<QString> &contentType = std::nullopt);

    // Builds, sends and checks one request; after a 401 rotates the token once
    // and resends once. Returns the reply of a 2xx status.
    QCoro::Task<RawReply> rawAuthedRequest(const QString &path, const QString &method = QStringLiteral("GET"),
        std::optional<QByteArray> body = std::nullopt, std::optional<QString> contentType = std::nullopt);

    // rawAuthedRequest, then the body decoded as T (T::fromJson(QJsonObject)).
    // For EmptyResponse the body is not read.
    template <typename T>
    QCoro::Task<T> authedRequest(const QString &path, const QString &method = QStringLiteral("GET"),
        std::optional<QByteArray> body = std::nullopt, std::optional<QString> contentType = std::nullopt)
    {
        return authedRequestImpl<T>(path, method, std::move(body), std::move(contentType));
    }

    // For clients that send on their own and handle their 401 themselves:
    // throws what the exchange threw; the token store is left as it was.
    QCoro::Task<void> rotateAccessTokenPublic();
    // Renews the pair when the access token expires within 120 s. Never throws.
    QCoro::Task<void> ensureFreshToken();

    // Fetches the account and its preferences when signed in. Never throws.
    QCoro::Task<void> refreshMe();
    // Shows the change at once and sends it 0.5 s after the last of a burst.
    void patchPreferences(const PreferencesPatch &patch);
    // Sends one patch and publishes the backend's answer.
    QCoro::Task<BackendPreferences> updatePreferences(const PreferencesPatch &patch);
    // Ends the session on the backend when possible and signs out locally. Never throws.
    QCoro::Task<void> logout();

    std::optional<BackendUser> user() const;
    std::optional<BackendPreferences> preferences() const;
    bool isLoading() const;

    // Pure helpers, public for tests.
    // The base URL for `text`, or nullopt when it does not parse, is empty, has
    // no host, or is not https (http is allowed on a loopback host only).
    static std::optional<QUrl> parseBaseURL(const QString &text);
    // `path` (one leading "/" dropped) appended to `base`, the text after the
    // first "?" used as the already-encoded query; nullopt when no URL forms.
    static std::optional<QUrl> requestURL(const QUrl &base, const QString &path);
    // Whether an access token whose payload "exp" is less than 120 s after
    // `nowSecs` needs renewing; false when the token cannot be read.
    static bool needsRenewal(const QString &accessToken, double nowSecs);
    // The wait before resending a preference change after its `failures`-th
    // failed send in a row; nullopt once the timed resends are used up.
    static std::optional<int> patchRetryDelayMs(int failures);

    // Runs `fire` after `delayMs`; replaces the timer of the preference
    // resends, so that tests can drive it. An empty function restores it.
    using RetryScheduler = std::function<void(int delayMs, std::function<void()> fire)>;
    void setRetrySchedulerForTesting(RetryScheduler scheduler);

Q_SIGNALS:
    void userChanged();
    void preferencesChanged();
    void isLoadingChanged();

private:
    struct HttpResult
    {
        bool isHttp = false;
        int status = 0;
        QByteArray body;
        QList<QNetworkReply::RawHeaderPair> headers;
    };
    struct RefreshFlight;

    AuthSession();

    template <typename T>
    QCoro::Task<T> authedRequestImpl(
        QString path, QString method, std::optional<QByteArray> body, std::optional<QString> contentType)
    {
        RawReply reply = co_await rawAuthedRequest(path, method, std::move(body), std::move(contentType));
        if constexpr (std::is_same_v<T, EmptyResponse>) {
            co_return EmptyResponse {};
        } else {
            co_return T::fromJson(BackendJson::parseObject(reply.body));
        }
    }

    QCoro::Task<RawReply> rawAuthedRequestImpl(
        QString path, QString method, std::optional<QByteArray> body, std::optional<QString> contentType);
    QCoro::Task<HttpResult> send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body);
    static void throwIfNotOk(int status, const QByteArray &data);

    QCoro::Task<void> rotateAccessToken();
    QCoro::Task<void> runRefreshFlight(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<void> performRotation();

    QCoro::Task<BackendPreferences> updatePreferencesImpl(PreferencesPatch patch);
    QCoro::Task<void> sendAccumulatedPatch();
    // `prefs` with the changes not yet confirmed by the backend put back on top.
    BackendPreferences withUnconfirmedChanges(BackendPreferences prefs) const;
    void scheduleResend();
    // Sends the changes a failed send left behind, unless a send will anyway.
    void resendUndeliveredPatch();
    // After a refusal: what the backend holds, with the changes still pending on top.
    void showBackendPreferences();

    void setUser(std::optional<BackendUser> user);
    void setPreferences(std::optional<BackendPreferences> preferences);
    void setLoading(bool loading);

    std::optional<BackendUser> m_user;
    std::optional<BackendPreferences> m_preferences;
    bool m_isLoading = false;

    QUrl m_baseURL;
    AuthStore *m_store = nullptr;
    QNetworkAccessManager *m_network = nullptr;

    std::shared_ptr<RefreshFlight> m_refreshFlight;

    QTimer m_patchTimer;
    PreferencesPatch m_accumulatedPatch;
    std::optional<PreferencesPatch> m_inFlightPatch;
    bool m_sendWhenInFlightEnds = false;
    // m_accumulatedPatch holds changes whose send failed for lack of an answer.
    bool m_undelivered = false;
    int m_patchFailures = 0; // failed sends in a row
    quint64 m_retryGeneration = 0; // bumped to cancel a scheduled resend
    RetryScheduler m_retryScheduler;
    // The preferences as the backend last reported them.
    std::optional<BackendPreferences> m_confirmedPreferences;
    // Bumped by logout, so that replies to requests of the old session are dropped.
    quint64 m_accountGeneration = 0;
};
