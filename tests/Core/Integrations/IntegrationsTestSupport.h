/*
 * Gives the integration client tests one way to drive all four clients against the fake backend.
 * installBrowser swaps in a FakeBrowserOpener that only records what it is asked to open.
 * statusText renders a status and its connection record as one comparable string. Handle and
 * HandleOf put each client type behind one virtual interface so a single test body can run against
 * every client. probes() lists each client's expectations with a factory for its Handle, and
 * statusTrail records every status a client publishes while a body runs.
 */
#pragma once

#include "../Session/SessionTestSupport.h"
#include "Core/Integrations/AsanaClient.h"
#include "Core/Integrations/Bitrix24Client.h"
#include "Core/Integrations/GoogleDriveClient.h"
#include "Core/Integrations/SlackClient.h"
#include "FakeBrowserOpener.h"
#include "FakeIntegrationsBackend.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

// Shared set-up of the integration client tests: the session pointed at the
// stand-in backend, signed in, and a browser that only records.
namespace integrationtest {

// The raw pointer is taken before ownership moves into BrowserOpener::install, so the test can
// still inspect what the opener recorded.
inline FakeBrowserOpener *installBrowser()
{
    auto browser = std::make_unique<FakeBrowserOpener>();
    FakeBrowserOpener *raw = browser.get();
    BrowserOpener::install(std::move(browser));
    return raw;
}

// Each listed enumerator gets its own word; the trailing empty return covers any value outside the
// switch.
inline QString stateName(IntegrationState s)
{
    switch (s) {
    case IntegrationState::connected:
        return QStringLiteral("connected");
    case IntegrationState::unknown:
        return QStringLiteral("unknown");
    case IntegrationState::loading:
        return QStringLiteral("loading");
    case IntegrationState::disconnected:
        return QStringLiteral("disconnected");
    case IntegrationState::reauthRequired:
        return QStringLiteral("reauthRequired");
    }
    return {};
}

// An absent optional field prints as "-", which is why a bare reply renders as runs of dashes,
// e.g. "-,-" for a Drive connection with neither email nor name.
inline QString opt(const std::optional<QString> &s) { return s.value_or(QStringLiteral("-")); }

inline QString recordText(const AsanaConnection &c)
{
    return QStringList { c.userName, opt(c.userEmail), opt(c.userGid), opt(c.lastWorkspaceGid), opt(c.lastProjectGid),
        opt(c.lastProjectName), c.asanaAutoPush ? QStringLiteral("auto") : QStringLiteral("manual") }
        .join(QLatin1Char(','));
}
// teamId and botUserId are left out, so a full reply carrying T1 and B1 still renders as just
// "Команда,C1,general".
inline QString recordText(const SlackConnection &c)
{
    return QStringList { c.teamName, opt(c.lastChannelId), opt(c.lastChannelName) }.join(QLatin1Char(','));
}
inline QString recordText(const GoogleDriveConnection &c)
{
    return QStringList { opt(c.email), opt(c.name) }.join(QLatin1Char(','));
}
// All four fields are optional, so a connected reply with none of them renders as "-,-,-,-".
inline QString recordText(const Bitrix24Connection &c)
{
    return QStringList { opt(c.portalDomain), opt(c.lastGroupId), opt(c.lastGroupName), opt(c.defaultResponsibleId) }
        .join(QLatin1Char(','));
}

// A status as one comparable word: "loading", "connected(a,b,…)".
template <typename Connection> QString statusText(const IntegrationStatus<Connection> &s)
{
    // A connection record, when present, is appended in parentheses, so "connected" alone means
    // connected with no record.
    if (s.connection)
        return stateName(s.state) + QLatin1Char('(') + recordText(*s.connection) + QLatin1Char(')');
    return stateName(s.state);
}

// One client seen through what the four share.
class Handle
{
public:
    virtual ~Handle() = default;
    // Exposes the common base so statusTrail can connect to its statusChanged signal.
    virtual IntegrationClientBase &object() = 0;
    virtual QString status() = 0;
    virtual QCoro::Task<void> fetchStatus() = 0;
    virtual QCoro::Task<bool> disconnect() = 0;
    // True exactly when the client type has a connectStart member, which the requires-expression
    // decides at compile time.
    virtual bool hasBrowserConsent() const = 0;
    virtual QCoro::Task<bool> connectStart() = 0;
    virtual QCoro::Task<bool> finalize(QString token) = 0;
};

// Uses C++20 requires-expressions to detect connectStart and finalize, so client types without
// them still compile and answer false instead.
template <typename C> class HandleOf final : public Handle
{
public:
    IntegrationClientBase &object() override { return client; }
    QString status() override { return statusText(client.status()); }
    QCoro::Task<void> fetchStatus() override { return client.fetchStatus(); }
    QCoro::Task<bool> disconnect() override { return client.disconnect(); }
    bool hasBrowserConsent() const override
    {
        return requires(C & c) { c.connectStart(); };
    }
    QCoro::Task<bool> connectStart() override
    {
        if constexpr (requires(C & c) { c.connectStart(); })
            return client.connectStart();
        else
            return nothing();
    }
    QCoro::Task<bool> finalize(QString token) override
    {
        // finalize is detected separately from connectStart, so a client type may have either one
        // without the other.
        if constexpr (requires(C & c) { c.finalize(QString()); })
            return client.finalize(std::move(token));
        else
            return nothing();
    }

    // Public so a test can reach members specific to one client type.
    C client;

private:
    // A coroutine that completes immediately with false; it stands in for the calls a client type
    // lacks.
    static QCoro::Task<bool> nothing() { co_return false; }
};

// What a test needs to know of each client.
struct Probe
{
    QString name; // the path name and the stand-in's name
    QString logTag; // "asana", "gdrive", …
    QString pendingKey; // where its one-time state is kept; empty for Bitrix24
    // Empty for Bitrix24 as well, like pendingKey.
    QString callbackHost; // "asana-connected", …
    QJsonObject fullReply; // every optional field of a connected status
    QString fullRecord; // recordText of it
    QString bareRecord; // recordText of a connected reply without optional fields
    // Each call builds a fresh Handle with its own client, so the clients share no state except
    // the global session and settings.
    std::function<std::unique_ptr<Handle>()> make;

    // Built from name, not logTag: the Drive client's path is "/v1/integrations/google-drive",
    // while its logTag is "gdrive".
    QString path() const { return QStringLiteral("/v1/integrations/") + name; }
};

// Asana's and Slack's bare records start with "Asana" and "Slack", so the client must fill
// userName or teamName itself when the reply omits it.
inline QList<Probe> probes()
{
    return {
        { QStringLiteral("asana"), QStringLiteral("asana"), QStringLiteral("pendingAsanaState"),
            QStringLiteral("asana-connected"),
            QJsonObject { { "asanaUserGid", "u7" }, { "asanaUserName", "Мария" }, { "asanaUserEmail", "m@ex.ru" },
                { "lastWorkspaceGid", "w1" }, { "lastProjectGid", "p1" }, { "lastProjectName", "Проект" },
                { "asanaAutoPush", true } },
            QStringLiteral("Мария,m@ex.ru,u7,w1,p1,Проект,auto"), QStringLiteral("Asana,-,-,-,-,-,manual"),
            [] { return std::make_unique<HandleOf<AsanaClient>>(); } },
        { QStringLiteral("slack"), QStringLiteral("slack"), QStringLiteral("pendingSlackState"),
            QStringLiteral("slack-connected"),
            QJsonObject { { "teamId", "T1" }, { "teamName", "Команда" }, { "botUserId", "B1" },
                { "lastChannelId", "C1" }, { "lastChannelName", "general" } },
            QStringLiteral("Команда,C1,general"), QStringLiteral("Slack,-,-"),
            [] { return std::make_unique<HandleOf<SlackClient>>(); } },
        { QStringLiteral("google-drive"), QStringLiteral("gdrive"), QStringLiteral("pendingGoogleDriveState"),
            QStringLiteral("google-drive-connected"),
            QJsonObject { { "googleEmail", "g@ex.ru" }, { "googleName", "Глеб" } }, QStringLiteral("g@ex.ru,Глеб"),
            QStringLiteral("-,-"), [] { return std::make_unique<HandleOf<GoogleDriveClient>>(); } },
        { QStringLiteral("bitrix24"), QStringLiteral("bitrix24"), QString(), QString(),
            QJsonObject { { "portalDomain", "acme.bitrix24.ru" }, { "lastGroupId", "11" },
                { "lastGroupName", "Продажи" }, { "defaultResponsibleId", "5" } },
            QStringLiteral("acme.bitrix24.ru,11,Продажи,5"), QStringLiteral("-,-,-,-"),
            [] { return std::make_unique<HandleOf<Bitrix24Client>>(); } },
    };
}

inline fake::Reply json(int status, const QJsonObject &o)
{
    // Compact output gives a body with no whitespace, so it matches byte for byte.
    return fake::Reply::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Every status the client published while `body` ran, joined by " > ".
template <typename Body> QString statusTrail(Handle &h, Body body)
{
    QStringList seen;
    // Passing guard as the connection context ends the connection when guard is destroyed at
    // return, so the lambda, which captures seen and h by reference, cannot run afterwards.
    QObject guard;
    QObject::connect(&h.object(), &IntegrationClientBase::statusChanged, &guard, [&] { seen << h.status(); });
    // Only signals emitted synchronously inside body are seen; an example result is "loading >
    // connected(-,-)".
    body();
    return seen.join(QStringLiteral(" > "));
}

} // namespace integrationtest
