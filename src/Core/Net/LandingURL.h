#pragma once

#include <QString>
#include <QUrl>

// The web site base: "TalvonLandingURL" from the environment, else the
// built-in default. Like the backend URL it must be https, except on a
// loopback host.
namespace LandingURL {
QUrl base();
// base + path (path begins with "/"), query already percent-encoded.
QUrl page(const QString &pathAndQuery);
// The browser sign-in page for a freshly issued one-time state.
QUrl signInPage(const QString &state);
} // namespace LandingURL
