/*
 * Resolves the web site address once per process and builds page links on it.
 */
#include "Core/Net/LandingURL.h"

#include "Core/Session/AuthSession.h"

namespace LandingURL {

QUrl base()
{
    // Computed on the first call only, so later changes to the environment are not seen; an
    // invalid value falls back to the built-in default.
    static const QUrl url = [] {
        const QString text = qEnvironmentVariableIsSet("TalvonLandingURL")
            ? qEnvironmentVariable("TalvonLandingURL")
            : QStringLiteral(TALVONA_LANDING_URL_DEFAULT);
        // Same rules as the backend address: the sign-in page receives our state.
        if (auto parsed = AuthSession::parseBaseURL(text))
            return *parsed;
        qWarning("[Talvona] TalvonLandingURL is not a valid URL, using the built-in one");
        return QUrl(QStringLiteral(TALVONA_LANDING_URL_DEFAULT));
    }();
    return url;
}

QUrl page(const QString &pathAndQuery)
{
    QString text = base().toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text + pathAndQuery, QUrl::StrictMode);
}

QUrl signInPage(const QString &state) { return page(QStringLiteral("/auth?source=app&state=") + state); }

} // namespace LandingURL
