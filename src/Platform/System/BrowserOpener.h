#pragma once

#include <QUrl>

#include <memory>

// Hands a web page to the user's default browser. Callers check what they
// open; this only opens it.
class BrowserOpener
{
public:
    virtual ~BrowserOpener();

    // False when the desktop could not start a browser for it.
    virtual bool open(const QUrl &url) = 0;

    // The process-wide opener: the desktop one unless another was installed
    // before first use (see Platform/Seam.h).
    static BrowserOpener &shared();
    static void install(std::unique_ptr<BrowserOpener> opener);
};
