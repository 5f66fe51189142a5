#include "Core/Session/AuthSession.h"

#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/NetworkMonitor.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/HardwareID.h"
#include "Core/Session/MeResponse.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <coroutine>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

constexpr int kRequestTimeoutMs = 60000;
constexpr int kPatchDebounceMs = 500;
constexpr double kRenewAheadSecs = 120.0;
// Resending a preference change that did not get through: 2 s, doubling, at
// most a minute apart, six times; after that only when the backend is heard
// from again (the network returns, an account refresh succeeds) or with the
// next change.
constexpr int kPatchRetryFirstMs = 2000;
constexpr int kPatchRetryCapMs = 60000;
constexpr int kPatchRetryLimit = 6;

BackendError notLoggedIn()
{
    return BackendError(401, QStringLiteral("not_logged_in"), QStringLiteral("Не авторизован"));
}

BackendError sessionExpired()
{
    return BackendError(401, QStringLiteral("session_expired"), QStringLiteral("Сессия истекла"));
}

BackendError noHttpReply()
{
    return BackendError(0, QStringLiteral("transport_error"), QStringLiteral("Нет ответа от сервера"));
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Failures of the connection itself, as opposed to an HTTP reply whose status
// Qt also reports as an error.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    const int e = int(error);
    return (e >= 1 && e <= 199) || error == QNetworkReply::ProtocolFailure;
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Whether a failed rotation means the refresh token is no good: the refresh
// endpoint said no (400, 401, 403), answered with a success that is not a new
// pair (201, 204, a 200 that does not decode), or nobody is signed in any
// more. Anything else (no answer, a time-out, 404, 408, 429, a server in
// trouble) says nothing about the token, which must then survive.
bool isRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        if (e.code == QLatin1String("not_logged_in"))
            return true;
        return e.status == 400 || e.status == 401 || e.status == 403 || (e.status >= 200 && e.status <= 299);
    } catch (const DecodingError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A rotation that failed without a refusal, as the transport failure it is to
// the caller: the backend gave no usable answer now, and a later try may
// succeed. Errors of other kinds go on unchanged.
[[noreturn]] void rethrowAsTransportFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        const QNetworkReply::NetworkError kind = e.status == 408 ? QNetworkReply::TimeoutError
            : e.status == 0                                      ? QNetworkReply::ProtocolFailure
                                                                 : QNetworkReply::ServiceUnavailableError;
        throw TransportError(kind, QStringLiteral("Token refresh failed with HTTP status %1").arg(e.status));
    }
}

} // namespace

// One token exchange that any number of callers wait for together.
struct AuthSession::RefreshFlight
{
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter
    {
        std::shared_ptr<RefreshFlight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        void await_resume() const
        {
            if (flight->error)
                std::rethrow_exception(flight->error);
        }
    };
};

AuthSession &AuthSession::shared()
{
    // Never destroyed: replies may still finish while the application shuts down.
    static AuthSession *session = new AuthSession();
    return *session;
}

AuthSession::AuthSession()
{
    m_patchTimer.setSingleShot(true);
    m_patchTimer.setInterval(kPatchDebounceMs);
    connect(&m_patchTimer, &QTimer::timeout, this, [this] {
        // One PATCH at a time, so that replies cannot overtake each other.
        if (m_inFlightPatch) {
            m_sendWhenInFlightEnds = true;
            return;
        }
        sendAccumulatedPatch();
    });

    m_network = new QNetworkAccessManager(this);
    m_store = &AuthStore::shared();
    connect(&NetworkMonitor::shared(), &NetworkMonitor::restored, this, [this] {
        m_patchFailures = 0; // a fresh round of resends after an outage
        resendUndeliveredPatch();
    });

    const QString text = qEnvironmentVariableIsSet("TalvonBackendURL") ? qEnvironmentVariable("TalvonBackendURL")
                                                                       : QStringLiteral(TALVONA_BACKEND_URL_DEFAULT);
    const std::optional<QUrl> base = parseBaseURL(text);
    if (!base) {
        qCritical().noquote() << QStringLiteral("TalvonBackendURL is not a valid URL: ") + text;
        std::exit(EXIT_FAILURE);
    }
    m_baseURL = *base;
}

QUrl AuthSession::baseURL() const { return m_baseURL; }

QNetworkAccessManager *AuthSession::network() { return m_network; }

QByteArray AuthSession::userAgent() { return QByteArrayLiteral("Talvona-macOS/0.1"); }

std::optional<QUrl> AuthSession::parseBaseURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Tokens must not travel in the clear; plain http only reaches this machine.
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

std::optional<QUrl> AuthSession::requestURL(const QUrl &base, const QString &path)
{
    QString rest = path;
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    const QString pathPart = mark < 0 ? rest : rest.left(mark);

    QUrl url = base;
    if (!pathPart.isEmpty()) {
        QString basePath = base.path(QUrl::FullyDecoded);
        if (!basePath.endsWith(QLatin1Char('/')))
            basePath += QLatin1Char('/');
        // Decoded mode: the path part is text, so "%" or "#" in it are encoded
        // and cannot change what the URL points at.
        url.setPath(basePath + pathPart, QUrl::DecodedMode);
    }
    if (mark < 0)
        url.setQuery(QString());
    else
        url.setQuery(rest.mid(mark + 1), QUrl::StrictMode); // already encoded by the caller
    if (!url.isValid())
        return std::nullopt;
    return url;
}

AuthedRequest AuthSession::buildAuthedRequest(
    const QString &path, const QString &method, const std::optional<QString> &contentType)
{
    const std::optional<AuthStore::Tokens> tokens = m_store->tokens();
    if (!tokens)
        throw notLoggedIn();
    const QString &hw = HardwareID::hwHash();
    if (hw.isEmpty()) {
        throw BackendError(
            0, QStringLiteral("no_device_id"), QStringLiteral("Не удалось прочитать идентификатор устройства"));
    }
    const std::optional<QUrl> url = requestURL(m_baseURL, path);
    if (!url)
        throw BackendError(0, QStringLiteral("bad_url"), QStringLiteral("Некорректный URL запроса: ") + path);

    QNetworkRequest request(*url);
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setRawHeader("Authorization", "Bearer " + tokens->accessToken.toUtf8());
    request.setRawHeader("X-Hw", hw.toLatin1());
    request.setRawHeader("User-Agent", userAgent());
    if (contentType)
        request.setRawHeader("Content-Type", contentType->toUtf8());
    return AuthedRequest { request, method.toUtf8() };
}

QCoro::Task<RawReply> AuthSession::rawAuthedRequest(
    const QString &path, const QString &method, std::optional<QByteArray> body, std::optional<QString> contentType)
{
    // The coroutine takes copies: callers may pass temporaries.
    return rawAuthedRequestImpl(path, method, std::move(body), std::move(contentType));
}

QCoro::Task<RawReply> AuthSession::rawAuthedRequestImpl(
    QString path, QString method, std::optional<QByteArray> body, std::optional<QString> contentType)
{
    AuthedRequest first = buildAuthedRequest(path, method, contentType);
    HttpResult reply = co_await send(first.request, first.method, body);
    if (!reply.isHttp)
        throw noHttpReply();

    if (reply.status == 401) {
        try {
            co_await rotateAccessToken();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!isRefusal(error))
                rethrowAsTransportFailure(error);
            m_store->clear();
            throw sessionExpired();
        }
        AuthedRequest second = buildAuthedRequest(path, method, contentType);
        reply = co_await send(second.request, second.method, body);
        if (!reply.isHttp)
            throw noHttpReply();
        if (reply.status == 401) {
            m_store->clear();
            throw sessionExpired();
        }
    }

    throwIfNotOk(reply.status, reply.body);
    co_return RawReply { reply.body, reply.status, reply.headers };
}

QCoro::Task<AuthSession::HttpResult> AuthSession::send(
    QNetworkRequest request, QByteArray method, std::optional<QByteArray> body)
{
    // A POST, PUT or PATCH without a body still says "Content-Length: 0":
    // servers may refuse such a request with no length at all.
    const bool bodyless = method == "GET" || method == "HEAD";
    QNetworkReply *reply = body || !bodyless
        ? m_network->sendCustomRequest(request, method, body.value_or(QByteArray()))
        : m_network->sendCustomRequest(request, method);
    const std::unique_ptr<QNetworkReply, ReplyDeleter> owner(reply);
    co_await reply;

    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        // Nothing here aborts a reply; Qt reports its transfer time-out this way.
        throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out"));
    }
    if (isTransportFailure(error))
        throw TransportError(error, reply->errorString());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpResult result;
    if (!status.isValid())
        co_return result; // not an HTTP reply
    result.isHttp = true;
    result.status = status.toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    co_return result;
}

void AuthSession::throwIfNotOk(int status, const QByteArray &data)
{
    if (status >= 200 && status <= 299)
        return;
    QString code = QStringLiteral("http_error");
    QString message = QStringLiteral("HTTP ") + QString::number(status);
    std::optional<QMap<QString, AnyCodable>> details;
    try {
        const QJsonObject body = BackendJson::parseObject(data);
        const std::optional<QString> bodyCode = BackendJson::optionalString(body, QStringLiteral("code"));
        const std::optional<QString> bodyMessage = BackendJson::optionalString(body, QStringLiteral("message"));
        const QJsonValue rawDetails = body.value(QStringLiteral("details"));
        std::optional<QMap<QString, AnyCodable>> bodyDetails;
        if (rawDetails.isObject()) {
            QMap<QString, AnyCodable> map;
            const QJsonObject o = rawDetails.toObject();
            for (auto it = o.constBegin(); it != o.constEnd(); ++it)
                map.insert(it.key(), AnyCodable::fromJson(it.value()));
            bodyDetails = map;
        } else if (!rawDetails.isUndefined() && !rawDetails.isNull()) {
            throw DecodingError(QStringLiteral("details is not an object"));
        }
        // Only a body that decodes as a whole is used.
        code = bodyCode.value_or(code);
        message = bodyMessage.value_or(message);
        details = bodyDetails;
    } catch (const DecodingError &) {
    }
    throw BackendError(status, code, message, details);
}

QCoro::Task<void> AuthSession::rotateAccessTokenPublic() { co_await rotateAccessToken(); }

QCoro::Task<void> AuthSession::rotateAccessToken()
{
    std::shared_ptr<RefreshFlight> flight = m_refreshFlight;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        m_refreshFlight = flight;
        runRefreshFlight(flight); // runs on by itself; its outcome goes to the flight
    }
    // Named on purpose: g++ 12 destroys a temporary awaiter twice when QCoro
    // forwards it by reference, which would drop the flight too early.
    RefreshFlight::Awaiter outcome { flight };
    co_await outcome;
}

QCoro::Task<void> AuthSession::runRefreshFlight(std::shared_ptr<RefreshFlight> flight)
{
    try {
        co_await performRotation();
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Cleared before the waiters run, so that a caller coming after the
    // outcome starts a fresh exchange.
    if (m_refreshFlight == flight)
        m_refreshFlight.reset();
    flight->done = true;
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(flight->waiters, {});
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<void> AuthSession::performRotation()
{
    const std::optional<AuthStore::Tokens> tokens = m_store->tokens();
    if (!tokens)
        throw notLoggedIn();

    QNetworkRequest request(*requestURL(m_baseURL, QStringLiteral("v1/auth/refresh")));
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", userAgent());
    const QByteArray body = QJsonDocument(QJsonObject { { QStringLiteral("refreshToken"), tokens->refreshToken } })
                                .toJson(QJsonDocument::Compact);

    const HttpResult reply = co_await send(request, QByteArrayLiteral("POST"), body);
    if (!reply.isHttp || reply.status != 200) {
        throw BackendError(reply.isHttp ? reply.status : 0, QStringLiteral("refresh_failed"),
            QStringLiteral("Не удалось обновить сессию"));
    }
    const QJsonObject object = BackendJson::parseObject(reply.body);
    const QString access = BackendJson::requireString(object, QStringLiteral("accessToken"));
    const QString refresh = BackendJson::requireString(object, QStringLiteral("refreshToken"));

    // A sign-out (or a new sign-in) while the exchange ran wins over its result:
    // storing the old account's new pair would sign it back in.
    const std::optional<AuthStore::Tokens> now = m_store->tokens();
    if (!now)
        throw notLoggedIn();
    if (*now != *tokens)
        co_return;
    m_store->save(access, refresh);
}

bool AuthSession::needsRenewal(const QString &accessToken, double nowSecs)
{
    const QStringList pieces = accessToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return false;
    QString payload = pieces.at(1);
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (payload.size() % 4 != 0)
        payload += QLatin1Char('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return false;
    const QJsonValue exp = doc.object().value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return false;
    return exp.toDouble() - nowSecs < kRenewAheadSecs;
}

QCoro::Task<void> AuthSession::ensureFreshToken()
{
    const std::optional<AuthStore::Tokens> tokens = m_store->tokens();
    if (!m_store->isLoggedIn() || !tokens)
        co_return;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (!needsRenewal(tokens->accessToken, now))
        co_return;
    try {
        co_await rotateAccessToken();
    } catch (...) {
    }
}

QCoro::Task<void> AuthSession::refreshMe()
{
    if (!m_store->isLoggedIn())
        co_return;
    const quint64 generation = m_accountGeneration;
    setLoading(true);
    try {
        const RawReply reply = co_await rawAuthedRequestImpl(
            QStringLiteral("/v1/auth/me"), QStringLiteral("GET"), std::nullopt, std::nullopt);
        const MeResponse me = MeResponse::fromJson(BackendJson::parseObject(reply.body));
        if (generation == m_accountGeneration) {
            setUser(me.user);
            m_confirmedPreferences = me.preferences;
            setPreferences(withUnconfirmedChanges(me.preferences));
            // The backend answers: a change still waiting to be resent goes now.
            resendUndeliveredPatch();
        }
    } catch (...) {
    }
    setLoading(false);
}

void AuthSession::patchPreferences(const PreferencesPatch &patch)
{
    setPreferences(patch.applied(m_preferences.value_or(BackendPreferences {})));
    m_accumulatedPatch.merge(patch);
    // The debounced send carries any change still waiting to be resent, and
    // a new change earns a fresh round of resends.
    ++m_retryGeneration;
    m_patchFailures = 0;
    m_patchTimer.start();
}

QCoro::Task<BackendPreferences> AuthSession::updatePreferences(const PreferencesPatch &patch)
{
    return updatePreferencesImpl(patch);
}

QCoro::Task<BackendPreferences> AuthSession::updatePreferencesImpl(PreferencesPatch patch)
{
    const quint64 generation = m_accountGeneration;
    const QByteArray body = QJsonDocument(patch.toJson()).toJson(QJsonDocument::Compact);
    const RawReply reply = co_await rawAuthedRequestImpl(
        QStringLiteral("/v1/me/preferences"), QStringLiteral("PATCH"), body, QStringLiteral("application/json"));
    const BackendPreferences answer = BackendPreferences::fromJson(BackendJson::parseObject(reply.body));
    if (generation == m_accountGeneration) {
        m_confirmedPreferences = answer;
        // Changes made after this request left stay on show until their own reply.
        setPreferences(m_accumulatedPatch.applied(answer));
    }
    co_return answer;
}

QCoro::Task<void> AuthSession::sendAccumulatedPatch()
{
    const quint64 generation = m_accountGeneration;
    ++m_retryGeneration; // this send carries whatever waited for a resend
    m_undelivered = false;
    const PreferencesPatch taken = std::exchange(m_accumulatedPatch, PreferencesPatch {});
    m_inFlightPatch = taken;
    enum class Outcome { Delivered, NotDelivered, Refused };
    Outcome outcome = Outcome::Delivered;
    try {
        co_await updatePreferencesImpl(taken);
    } catch (const TransportError &) {
        outcome = Outcome::NotDelivered;
    } catch (const BackendError &e) {
        // Not delivered, or the server could not take it now: still wanted.
        // A refusal (4xx, an expired session) drops the changes.
        outcome = e.isTransient() ? Outcome::NotDelivered : Outcome::Refused;
    } catch (...) {
        outcome = Outcome::Refused; // an answer, but not the preferences
    }
    if (generation != m_accountGeneration)
        co_return;
    m_inFlightPatch.reset();
    switch (outcome) {
    case Outcome::Delivered:
        m_patchFailures = 0;
        break;
    case Outcome::NotDelivered: {
        ++m_patchFailures;
        PreferencesPatch restored = taken;
        restored.merge(m_accumulatedPatch); // newer changes win
        m_accumulatedPatch = restored;
        m_undelivered = !taken.isEmpty();
        break;
    }
    case Outcome::Refused:
        m_patchFailures = 0;
        showBackendPreferences();
        break;
    }
    if (std::exchange(m_sendWhenInFlightEnds, false)) {
        sendAccumulatedPatch();
        co_return;
    }
    if (m_undelivered && !m_patchTimer.isActive())
        scheduleResend();
}

std::optional<int> AuthSession::patchRetryDelayMs(int failures)
{
    if (failures < 1 || failures > kPatchRetryLimit)
        return std::nullopt;
    qint64 delay = kPatchRetryFirstMs;
    for (int i = 1; i < failures && delay < kPatchRetryCapMs; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, kPatchRetryCapMs));
}

void AuthSession::setRetrySchedulerForTesting(RetryScheduler scheduler) { m_retryScheduler = std::move(scheduler); }

void AuthSession::scheduleResend()
{
    const std::optional<int> delay = patchRetryDelayMs(m_patchFailures);
    if (!delay)
        return; // waits for the network to return, a refresh or the next change
    const quint64 retry = ++m_retryGeneration;
    auto fire = [this, retry] {
        if (retry == m_retryGeneration)
            resendUndeliveredPatch();
    };
    if (m_retryScheduler)
        m_retryScheduler(*delay, std::move(fire));
    else
        QTimer::singleShot(*delay, this, std::move(fire));
}

void AuthSession::resendUndeliveredPatch()
{
    // A send under way or a debounced one on its way carries the changes.
    if (!m_undelivered || m_inFlightPatch || m_patchTimer.isActive())
        return;
    sendAccumulatedPatch();
}

void AuthSession::showBackendPreferences()
{
    if (m_confirmedPreferences)
        setPreferences(withUnconfirmedChanges(*m_confirmedPreferences));
    // The backend's own value may have moved on since it was last read.
    refreshMe();
}

BackendPreferences AuthSession::withUnconfirmedChanges(BackendPreferences prefs) const
{
    if (m_inFlightPatch)
        prefs = m_inFlightPatch->applied(prefs);
    return m_accumulatedPatch.applied(prefs);
}

QCoro::Task<void> AuthSession::logout()
{
    m_patchTimer.stop();
    m_accumulatedPatch = PreferencesPatch {};
    m_inFlightPatch.reset();
    m_sendWhenInFlightEnds = false;
    m_undelivered = false;
    m_patchFailures = 0;
    ++m_retryGeneration;
    m_confirmedPreferences.reset();
    ++m_accountGeneration;
    if (m_store->isLoggedIn()) {
        try {
            co_await rawAuthedRequestImpl(
                QStringLiteral("/v1/auth/logout"), QStringLiteral("POST"), std::nullopt, std::nullopt);
        } catch (...) {
        }
    }
    m_store->clear();
    ++m_accountGeneration;
    setUser(std::nullopt);
    setPreferences(std::nullopt);
}

std::optional<BackendUser> AuthSession::user() const { return m_user; }

std::optional<BackendPreferences> AuthSession::preferences() const { return m_preferences; }

bool AuthSession::isLoading() const { return m_isLoading; }

void AuthSession::setUser(std::optional<BackendUser> user)
{
    m_user = std::move(user);
    Q_EMIT userChanged();
}

void AuthSession::setPreferences(std::optional<BackendPreferences> preferences)
{
    m_preferences = std::move(preferences);
    Q_EMIT preferencesChanged();
}

void AuthSession::setLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}
