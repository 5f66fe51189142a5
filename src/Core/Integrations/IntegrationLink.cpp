#include "Core/Integrations/IntegrationLink.h"

#include "Core/Net/BackendJson.h"
#include "Core/Session/AuthSession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {

// The reply's "connected" is required but not consulted: the client's
// status refresh tells what came of the link.
struct FinalizeReply
{
    bool connected = false;
    static FinalizeReply fromJson(const QJsonObject &o)
    {
        return { BackendJson::requireBool(o, QStringLiteral("connected")) };
    }
};

} // namespace

namespace IntegrationLink {

QCoro::Task<bool> finalize(QString path, QString logName, QString linkToken)
{
    const QByteArray body
        = QJsonDocument(QJsonObject { { QStringLiteral("linkToken"), linkToken } }).toJson(QJsonDocument::Compact);
    try {
        co_await AuthSession::shared().authedRequest<FinalizeReply>(
            path, QStringLiteral("POST"), body, QStringLiteral("application/json"));
        co_return true;
    } catch (const std::exception &error) {
        qWarning("%s_finalize_failed: %s", qPrintable(logName), error.what());
    }
    co_return false;
}

} // namespace IntegrationLink
