#include "Core/Integrations/IntegrationAddress.h"

#include <QHostAddress>

namespace IntegrationAddress {

namespace {

    bool isLoopbackHost(const QString &host)
    {
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return true;
        QHostAddress address;
        return address.setAddress(host) && address.isLoopback();
    }

} // namespace

bool isSafeToOpen(const QUrl &url, const QUrl &backendBase)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host()) && isLoopbackHost(backendBase.host());
}

std::optional<QString> pathSegment(const QString &id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(QLatin1Char('/'))
        || id.contains(QLatin1Char('?')) || id.contains(QLatin1Char('\\')))
        return std::nullopt;
    return id;
}

QString queryComponent(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace IntegrationAddress
