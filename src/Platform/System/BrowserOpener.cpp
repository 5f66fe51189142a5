/*
 * Screens addresses before handing them to the browser seam: openWebPage logs and refuses what
 * isSafeWebPage rejects and passes the rest to shared(), the desktop opener unless another was
 * installed.
 */
#include "Platform/System/BrowserOpener.h"

#include "Platform/Seam.h"
#include "Platform/System/DesktopBrowserOpener.h"

#include <QHostAddress>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

BrowserOpener::~BrowserOpener() = default;

BrowserOpener &BrowserOpener::shared() { return Seam<BrowserOpener>::shared<DesktopBrowserOpener>(); }

void BrowserOpener::install(std::unique_ptr<BrowserOpener> opener) { Seam<BrowserOpener>::install(std::move(opener)); }

bool BrowserOpener::isSafeWebPage(const QUrl &url, const QUrl &backendBase)
{
    // Relative addresses, empty hosts and any user info are rejected before the scheme is looked
    // at.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http needs both the page's host and the backend's host to be loopback.
    return scheme == QLatin1String("http") && isLoopbackHost(url.host()) && isLoopbackHost(backendBase.host());
}

bool BrowserOpener::openWebPage(const QUrl &url, const QUrl &backendBase)
{
    if (!isSafeWebPage(url, backendBase)) {
        // The address itself stays out of the log: it may carry a token.
        qInfo("[Talvona] web page refused: scheme \"%s\" or address not allowed", qPrintable(url.scheme()));
        return false;
    }
    return shared().open(url);
}
