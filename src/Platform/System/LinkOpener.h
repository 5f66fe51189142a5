#pragma once

#include <QUrl>

#include <memory>

// Hands a web address to the user's browser. Notes and other texts from the
// backend carry links, so openWebLink() lets through only absolute http and
// https addresses with a host; everything else (local files, other schemes,
// this program's own links) is refused and logged. Main thread.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;

    // The process-wide instance (the desktop's URL handler), unless another
    // was installed before first use (see Platform/Seam.h).
    static LinkOpener &shared();
    static void install(std::unique_ptr<LinkOpener> opener);

    // True when `url` is one the program may open from outside text.
    static bool isWebLink(const QUrl &url);
    // Opens `url` through shared() when isWebLink(); false when refused or
    // when the desktop could not open it.
    static bool openWebLink(const QUrl &url);

protected:
    // Opens an already checked address.
    virtual bool open(const QUrl &url) = 0;
};
