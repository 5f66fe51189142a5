/*
 * Talks to the backend's Bitrix24 routes. connect() posts the webhook URL and, on success,
 * refreshes the status. fetchGroups(), fetchUsers() and sendTasks() decode their reply and send
 * any failure through mapError(), which turns the backend's link codes into a Bitrix24Error and a
 * status change. Connect failures are not thrown; they are stored as scrubbed text in m_lastError
 * and announced by lastErrorChanged. Each coroutine holds a QPointer to itself and touches members
 * after an await only if the object still exists.
 */
#include "Core/Integrations/Bitrix24Client.h"

#include "Core/Net/BackendError.h"

#include <QJsonArray>
#include <QUrl>

using namespace BackendJson;

namespace {

// Content type for the POST bodies below.
const QString kJson = QStringLiteral("application/json");
const QString kHidden = QStringLiteral("[адрес вебхука скрыт]");
// Path pieces of the webhook at least this long are taken for its secret parts.
constexpr int kSecretPieceLength = 6;

// A single element that fails to decode throws, so the whole list fails; there is never a partial
// list.
template <typename T> QList<T> listOf(const QJsonObject &reply, const QString &key)
{
    QList<T> out;
    for (const QJsonObject &o : IntegrationJson::objectsOf(IntegrationJson::requireArray(reply, key), key))
        out.append(T::fromJson(o));
    return out;
}

} // namespace

QJsonObject BitrixTaskPush::toJson() const
{
    QJsonObject o;
    IntegrationJson::put(o, QStringLiteral("meetingId"), meetingId);
    IntegrationJson::put(o, QStringLiteral("groupId"), groupId);
    // Always present, even when empty; only the optionals can be left out.
    o.insert(QStringLiteral("responsibleId"), responsibleId);
    IntegrationJson::put(o, QStringLiteral("meetingTitle"), meetingTitle);
    QJsonArray list;
    for (const IntegrationTask &t : tasks)
        list.append(t.toBitrixJson());
    o.insert(QStringLiteral("tasks"), list);
    return o;
}

Bitrix24Client &Bitrix24Client::shared()
{
    // Built on first use.
    static Bitrix24Client instance;
    return instance;
}

Bitrix24Client::Bitrix24Client(QObject *parent)
    : IntegrationClient(QStringLiteral("/v1/integrations/bitrix24"), QStringLiteral("bitrix24"), parent)
{
}

Bitrix24Connection Bitrix24Client::connectionFromReply(const QJsonObject &reply) const
{
    // A field missing from the reply becomes nullopt.
    return { optionalString(reply, QStringLiteral("portalDomain")),
        optionalString(reply, QStringLiteral("lastGroupId")), optionalString(reply, QStringLiteral("lastGroupName")),
        optionalString(reply, QStringLiteral("defaultResponsibleId")) };
}

void Bitrix24Client::setLastError(std::optional<QString> text)
{
    // Setting the same value, including nullopt again, emits nothing.
    if (text == m_lastError)
        return;
    m_lastError = std::move(text);
    Q_EMIT lastErrorChanged();
}

QString Bitrix24Client::withoutWebhook(QString text, const QString &webhookUrl)
{
    // A blank URL has nothing to hide, so the text is returned as given.
    const QString trimmed = webhookUrl.trimmed();
    if (trimmed.isEmpty())
        return text;
    // The whole URL is replaced first. Once its pieces were replaced it would no longer match, and
    // the host would survive.
    text.replace(trimmed, kHidden);
    const QUrl url(trimmed);
    // Both decoded and encoded forms are collected, so a piece is found whether the message echoes
    // it escaped or not. Example: path "/rest/7/abcdefg/" gives "rest", "7" and "abcdefg". Only
    // "abcdefg" (7 characters) is replaced.
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts)
        + url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        if (piece.size() >= kSecretPieceLength)
            text.replace(piece, kHidden);
    }
    return text;
}

QCoro::Task<bool> Bitrix24Client::connect(QString webhookUrl)
{
    QPointer<Bitrix24Client> self(this);
    // Clears the text of an earlier attempt before this one starts.
    setLastError(std::nullopt);
    std::optional<bool> connected;
    std::optional<QString> failure;
    try {
        const QByteArray body = IntegrationJson::compact(QJsonObject { { QStringLiteral("webhookUrl"), webhookUrl } });
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath() + QStringLiteral("/connect"), QStringLiteral("POST"), body, kJson);
        optionalString(reply.object, QStringLiteral("portalDomain")); // not used: the status reply tells
        connected = requireBool(reply.object, QStringLiteral("connected"));
    } catch (const BackendError &e) {
        // Only this code with an empty message gets a fixed text. Every other backend error shows
        // its own message.
        if (e.code == QLatin1String("bitrix24_bad_webhook") && e.message.isEmpty())
            failure = QStringLiteral("Неверный URL вебхука Bitrix24.");
        else
            failure = e.message;
    } catch (...) {
        failure = IntegrationErrorText::forUser(std::current_exception());
    }
    // After the await the object may be gone, and then no member can be touched.
    if (!self)
        co_return false;
    if (failure) {
        // Every failure text is scrubbed, because the backend's message may quote the URL.
        setLastError(withoutWebhook(*failure, webhookUrl));
        co_return false;
    }
    // Reached only when `failure` is empty. requireBool either set `connected` or threw.
    if (!*connected) {
        setLastError(QStringLiteral("Не удалось подключить Bitrix24. Проверьте URL вебхука."));
        co_return false;
    }
    bumpEpoch(); // the link changed: an earlier refresh may not undo it
    // True is returned only after the refreshed status has been fetched.
    co_await fetchStatus();
    co_return true;
}

QCoro::Task<QList<BitrixGroup>> Bitrix24Client::fetchGroups()
{
    QPointer<Bitrix24Client> self(this);
    std::exception_ptr failure;
    QList<BitrixGroup> groups;
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath() + QStringLiteral("/groups"));
        groups = listOf<BitrixGroup>(reply.object, QStringLiteral("groups"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The error is rethrown outside the catch because mapError() calls settle() on this object. If
    // the object is gone, the raw error is rethrown instead.
    if (failure)
        std::rethrow_exception(self ? mapError(failure) : failure);
    co_return groups;
}

QCoro::Task<QList<BitrixUser>> Bitrix24Client::fetchUsers()
{
    QPointer<Bitrix24Client> self(this);
    std::exception_ptr failure;
    QList<BitrixUser> users;
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath() + QStringLiteral("/users"));
        users = listOf<BitrixUser>(reply.object, QStringLiteral("users"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(self ? mapError(failure) : failure);
    co_return users;
}

QCoro::Task<BitrixSendResult> Bitrix24Client::sendTasks(BitrixTaskPush push)
{
    QPointer<Bitrix24Client> self(this);
    std::exception_ptr failure;
    BitrixSendResult result;
    // Set before the request so that isComplete() can compare against it.
    result.sentCount = int(push.tasks.size());
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath() + QStringLiteral("/tasks"), QStringLiteral("POST"), IntegrationJson::compact(push.toJson()),
            kJson);
        result.created = IntegrationJson::stringsOf(
            IntegrationJson::requireArray(reply.object, QStringLiteral("created")), QStringLiteral("created"));
        // A missing "errors" array means no task failed. A present "created" array is required.
        if (const auto errors = IntegrationJson::optionalArray(reply.object, QStringLiteral("errors"))) {
            for (const QJsonObject &o : IntegrationJson::objectsOf(*errors, QStringLiteral("errors")))
                result.errors.append(BitrixTaskError::fromJson(o));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(self ? mapError(failure) : failure);
    co_return result;
}

std::exception_ptr Bitrix24Client::mapError(std::exception_ptr error)
{
    try {
        // The error is rethrown only to inspect its type. The catch (...) below swallows just this
        // copy, so a non-backend error is returned unchanged.
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        if (e.code == QLatin1String("bitrix24_reauth_required")) {
            // An expired link moves the status to reauthRequired before the caller sees the error.
            settle(Bitrix24Status::of(IntegrationState::reauthRequired));
            return std::make_exception_ptr(Bitrix24Error(Bitrix24Error::Kind::reauthRequired));
        }
        if (e.code == QLatin1String("bitrix24_not_connected")) {
            settle(Bitrix24Status::of(IntegrationState::disconnected));
            return std::make_exception_ptr(Bitrix24Error(Bitrix24Error::Kind::notConnected));
        }
        return std::make_exception_ptr(Bitrix24Error(Bitrix24Error::Kind::other, e.message));
    } catch (...) {
    }
    return error;
}
