/*
 * Routes the shared focused-application lookup and its replacement through the Seam, defaulting to
 * EwmhFocusedApp.
 */
#include "Platform/Windows/FocusedApp.h"

#include "Platform/Seam.h"
#include "Platform/Windows/EwmhFocusedApp.h"

FocusedApp &FocusedApp::shared() { return Seam<FocusedApp>::shared<EwmhFocusedApp>(); }

void FocusedApp::install(std::unique_ptr<FocusedApp> app) { Seam<FocusedApp>::install(std::move(app)); }
