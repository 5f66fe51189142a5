#pragma once

#include "Core/Integrations/IntegrationAddress.h"
#include "Core/Integrations/IntegrationClientBase.h"
#include "Core/Integrations/IntegrationError.h"
#include "Core/Integrations/IntegrationJson.h"
#include "Core/Integrations/IntegrationStatus.h"
#include "Core/Net/BackendJson.h"
#include "Core/Net/EmptyResponse.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Platform/System/BrowserOpener.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// What the four integration clients share: the published status and its
// refresh, the browser consent (start and finalize) and disconnect. Every call
// goes to the backend under basePath() through AuthSession; none of these
// operations throws. Main thread only.
template <typename Connection> class IntegrationClient : public IntegrationClientBase
{
public:
    using LinkStatus = IntegrationStatus<Connection>;

    const LinkStatus &status() const { return m_status; }
    bool isConnected() const { return m_status.isConnected(); }

    // Signed out: disconnected at once, no request. Otherwise loading (unless
    // connected) and then the reply's state: needsReauth wins, connected false
    // is disconnected, else connected with a new record. A failed refresh keeps
    // a connected status and turns any other into disconnected. A refresh that
    // began before a disconnect or finalize ended leaves the status alone.
    QCoro::Task<void> fetchStatus()
    {
        QPointer<IntegrationClientBase> self(this);
        if (!AuthStore::shared().isLoggedIn()) {
            settle(LinkStatus::of(IntegrationState::disconnected));
            co_return;
        }
        if (!isConnected())
            setStatus(LinkStatus::of(IntegrationState::loading));
        const quint64 startedIn = epoch();
        std::optional<IntegrationJson::Reply> reply;
        try {
            reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(basePath());
        } catch (...) {
            // A refresh is silent; the status below says what is known.
        }
        if (!self || startedIn != epoch())
            co_return;
        std::optional<LinkStatus> next;
        try {
            if (reply)
                next = statusFromReply(reply->object);
        } catch (...) {
        }
        if (next)
            setStatus(*next);
        else if (!isConnected())
            setStatus(LinkStatus::of(IntegrationState::disconnected));
    }

    using QObject::disconnect; // the signal disconnections stay reachable beside disconnect()

    // Removes the link on the backend. Only a confirmed removal shows
    // disconnected and answers true; a failure leaves the status as it was.
    QCoro::Task<bool> disconnect()
    {
        QPointer<IntegrationClientBase> self(this);
        bool removed = false;
        try {
            co_await AuthSession::shared().authedRequest<EmptyResponse>(
                basePath() + QStringLiteral("/disconnect"), QStringLiteral("POST"));
            removed = true;
        } catch (...) {
        }
        if (!self || !removed)
            co_return false;
        settle(LinkStatus::of(IntegrationState::disconnected));
        co_return true;
    }

protected:
    IntegrationClient(QString basePath, QString logTag, QObject *parent)
        : IntegrationClientBase(std::move(basePath), parent)
        , m_logTag(std::move(logTag))
    {
    }

    // The record of a reply that says connected and needs no renewal. Throws
    // DecodingError for a mistyped field.
    virtual Connection connectionFromReply(const QJsonObject &reply) const = 0;

    // A status learned from something newer than any refresh under way
    // (a disconnect, a sign-out, a push the backend refused for the link):
    // those refreshes may no longer overwrite it.
    void settle(LinkStatus status)
    {
        bumpEpoch();
        setStatus(std::move(status));
    }

    void setStatus(LinkStatus status)
    {
        if (status == m_status)
            return;
        m_status = std::move(status);
        Q_EMIT statusChanged();
    }

    // Asks the backend for the consent page with a fresh one-time state and
    // opens it in the browser when it is a page that may be opened. True when
    // the browser was asked to open it. The status does not change.
    QCoro::Task<bool> startBrowserConsent(std::function<QString()> issueState)
    {
        QPointer<IntegrationClientBase> self(this);
        const QString tag = m_logTag;
        const QString state = issueState();
        const QByteArray body = IntegrationJson::compact(QJsonObject { { QStringLiteral("appState"), state } });
        QString authorizeUrl;
        try {
            const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
                basePath() + QStringLiteral("/start"), QStringLiteral("POST"), body,
                QStringLiteral("application/json"));
            authorizeUrl = BackendJson::requireString(reply.object, QStringLiteral("authorizeUrl"));
        } catch (...) {
            logFailure(tag, "connect_start_failed", IntegrationErrorText::forLog(std::current_exception()));
            co_return false;
        }
        if (!self)
            co_return false;
        const QUrl url(authorizeUrl, QUrl::StrictMode);
        if (authorizeUrl.isEmpty() || !url.isValid() || url.scheme().isEmpty())
            co_return false; // not a URL: nothing to open
        if (!BrowserOpener::isSafeWebPage(url, AuthSession::shared().baseURL())) {
            logFailure(tag, "connect_start_failed",
                QStringLiteral("страница согласия отклонена: схема «%1» или адрес не разрешены").arg(url.scheme()));
            co_return false;
        }
        co_return BrowserOpener::shared().open(url);
    }

    // Hands the link token from the browser's return to the backend, then
    // refreshes the status whatever came of it. True when the backend accepted it.
    QCoro::Task<bool> finalizeLink(QString linkToken)
    {
        QPointer<IntegrationClientBase> self(this);
        const QString tag = m_logTag;
        const QByteArray body = IntegrationJson::compact(QJsonObject { { QStringLiteral("linkToken"), linkToken } });
        bool accepted = false;
        try {
            const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
                basePath() + QStringLiteral("/finalize"), QStringLiteral("POST"), body,
                QStringLiteral("application/json"));
            BackendJson::requireBool(reply.object, QStringLiteral("connected")); // required, not consulted
            accepted = true;
        } catch (...) {
            logFailure(tag, "finalize_failed", IntegrationErrorText::forLog(std::current_exception()));
        }
        if (!self)
            co_return accepted;
        bumpEpoch();
        co_await fetchStatus();
        co_return accepted;
    }

    QString logTag() const { return m_logTag; }

private:
    LinkStatus statusFromReply(const QJsonObject &reply) const
    {
        const bool connected = BackendJson::requireBool(reply, QStringLiteral("connected"));
        const bool needsReauth = BackendJson::requireBool(reply, QStringLiteral("needsReauth"));
        if (needsReauth)
            return LinkStatus::of(IntegrationState::reauthRequired);
        if (!connected)
            return LinkStatus::of(IntegrationState::disconnected);
        return LinkStatus::connectedWith(connectionFromReply(reply));
    }

    QString m_logTag;
    LinkStatus m_status;
};
