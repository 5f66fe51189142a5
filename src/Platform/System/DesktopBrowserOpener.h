#pragma once

#include "Platform/System/BrowserOpener.h"

// Opens through the desktop's URL handler (xdg-open on Linux). Returns at once:
// the browser is started as a separate process.
class DesktopBrowserOpener final : public BrowserOpener
{
public:
    bool open(const QUrl &url) override;
};
