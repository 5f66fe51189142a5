#pragma once

#include "Platform/System/LinkOpener.h"

// The desktop's URL handler (xdg-open through QDesktopServices), started
// detached: the interface thread does not wait for the browser.
class LinuxLinkOpener : public LinkOpener
{
protected:
    bool open(const QUrl &url) override;
};
