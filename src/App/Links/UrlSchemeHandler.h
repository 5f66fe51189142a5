#pragma once

#include "UI/Shell/SettingsTab.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// Turns talvona:// callbacks into a sign-in or a finished integration link.
// The browser sign-in and the integrations' consent pages end by opening
//   talvona://auth?token=…&refresh=…&state=…
//   talvona://{asana,slack,google-drive}-connected?state=…&link=…
// Each must carry the one-time state issued before the browser was opened;
// the state is used up by the first callback that brings one. Rejections
// write one fixed line; tokens, states and links never reach the log.
// Main thread only.
class UrlSchemeHandler : public QObject
{
    Q_OBJECT

public:
    // What a callback reaches. An empty function is skipped.
    struct Services
    {
        // Each reads its stored state, always removes it, and answers true
        // only when a non-empty stored state equals the given one.
        std::function<bool(const QString &state)> consumeAuthState;
        std::function<bool(const QString &state)> consumeAsanaState;
        std::function<bool(const QString &state)> consumeSlackState;
        std::function<bool(const QString &state)> consumeGoogleDriveState;
        std::function<void(const QString &accessToken, const QString &refreshToken)> saveTokens;
        std::function<QCoro::Task<void>()> refreshAccount; // never throws
        std::function<QCoro::Task<bool>(const QString &linkToken)> finalizeAsana; // never throws
        std::function<QCoro::Task<bool>(const QString &linkToken)> finalizeSlack;
        std::function<QCoro::Task<bool>(const QString &linkToken)> finalizeGoogleDrive;
        // Opens (or brings forward) the main window with the settings sheet on a page.
        std::function<void(SettingsTab tab)> openSettingsPage;
    };

    explicit UrlSchemeHandler(Services services, QObject *parent = nullptr);

    // Accepts a link as it came from the command line or another start.
    // Returns at once; the callback is handled on a later turn of the event
    // loop, in order of arrival.
    void handleUrl(const QString &text);

Q_SIGNALS:
    // Emitted once per handleUrl() when its work is over (ignored, rejected
    // or done), so that callers can wait for it.
    void urlHandled();

private:
    struct IntegrationRoute
    {
        QString logTag;
        std::function<bool(const QString &)> Services::*consume;
        std::function<QCoro::Task<bool>(const QString &)> Services::*finalize;
    };

    QCoro::Task<void> dispatch(QString text);
    QCoro::Task<void> handleAuth(std::optional<QString> query);
    QCoro::Task<void> handleIntegration(IntegrationRoute route, std::optional<QString> query);

    Services m_services;
};
