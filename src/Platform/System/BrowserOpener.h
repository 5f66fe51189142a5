#pragma once

#include <QUrl>

#include <memory>

// Hands a web page to the user's default browser. Every address the program
// opens comes from outside (a consent page the backend names, a link in a
// note), so it goes through one check first: openWebPage() opens only what
// isSafeWebPage() allows and refuses the rest with a log line.
class BrowserOpener
{
public:
    virtual ~BrowserOpener();

    // False when the desktop could not start a browser for it. Callers go
    // through openWebPage(); this opens what it is given.
    virtual bool open(const QUrl &url) = 0;

    // Whether a page may be opened: https with a host, or http to a loopback
    // host while the backend (`backendBase`) is on loopback too, i.e. a
    // development backend. No other scheme (local files, other handlers, this
    // program's own links) and no user name or password in it.
    static bool isSafeWebPage(const QUrl &url, const QUrl &backendBase);
    // Opens `url` through shared() when isSafeWebPage(); false when refused
    // or when the desktop could not open it.
    static bool openWebPage(const QUrl &url, const QUrl &backendBase);

    // The process-wide opener: the desktop one unless another was installed
    // before first use (see Platform/Seam.h).
    static BrowserOpener &shared();
    static void install(std::unique_ptr<BrowserOpener> opener);
};
