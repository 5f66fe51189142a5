/*
 * Keeps the process-wide link opener in a Seam, with LinuxLinkOpener as the default, and lets
 * openWebLink() pass only absolute http or https addresses with a host.
 */
#include "Platform/System/LinkOpener.h"

#include "Platform/Seam.h"
#include "Platform/System/LinuxLinkOpener.h"

LinkOpener &LinkOpener::shared() { return Seam<LinkOpener>::shared<LinuxLinkOpener>(); }

void LinkOpener::install(std::unique_ptr<LinkOpener> opener) { Seam<LinkOpener>::install(std::move(opener)); }

bool LinkOpener::isWebLink(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool LinkOpener::openWebLink(const QUrl &url)
{
    if (!isWebLink(url)) {
        qInfo("[Talvona] link refused: not an http or https address");
        return false;
    }
    return shared().open(url);
}
