#include "Platform/Windows/FocusedApp.h"

#include "Platform/Windows/EwmhFocusedApp.h"

namespace {
std::unique_ptr<FocusedApp> &instance()
{
    static std::unique_ptr<FocusedApp> app;
    return app;
}
} // namespace

FocusedApp &FocusedApp::shared()
{
    if (!instance())
        instance() = std::make_unique<EwmhFocusedApp>();
    return *instance();
}

void FocusedApp::install(std::unique_ptr<FocusedApp> app) { instance() = std::move(app); }
