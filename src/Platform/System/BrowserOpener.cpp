#include "Platform/System/BrowserOpener.h"

#include "Platform/Seam.h"
#include "Platform/System/DesktopBrowserOpener.h"

BrowserOpener::~BrowserOpener() = default;

BrowserOpener &BrowserOpener::shared() { return Seam<BrowserOpener>::shared<DesktopBrowserOpener>(); }

void BrowserOpener::install(std::unique_ptr<BrowserOpener> opener) { Seam<BrowserOpener>::install(std::move(opener)); }
