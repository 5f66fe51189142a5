/*
 * Vets backend-given ids as single path segments and percent-encodes query values, so a reply
 * cannot redirect a request.
 */
#include "Core/Integrations/IntegrationAddress.h"

namespace IntegrationAddress {

std::optional<QString> pathSegment(const QString &id)
{
    // A backslash is rejected as well.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(QLatin1Char('/'))
        || id.contains(QLatin1Char('?')) || id.contains(QLatin1Char('\\')))
        return std::nullopt;
    return id;
}

QString queryComponent(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace IntegrationAddress
