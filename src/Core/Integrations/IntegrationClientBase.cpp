/*
 * Builds the common base of the integration clients, holding the backend path, and writes each
 * failure as one unescaped warning line.
 */
#include "Core/Integrations/IntegrationClientBase.h"

#include <QDebug>

IntegrationClientBase::IntegrationClientBase(QString basePath, QObject *parent)
    : QObject(parent)
    , m_basePath(std::move(basePath))
{
}

void IntegrationClientBase::logFailure(const QString &logTag, const char *what, const QString &description)
{
    // The description is data, never a format string.
    qWarning().noquote() << logTag + QLatin1Char('_') + QLatin1String(what) + QStringLiteral(": ") + description;
}
