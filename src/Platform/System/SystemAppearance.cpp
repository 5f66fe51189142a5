/*
 * Supplies the process-wide appearance, defaulting to the portal-based one, and lets another be
 * installed before first use.
 */
#include "Platform/System/SystemAppearance.h"

#include "Platform/Seam.h"
#include "Platform/System/PortalSystemAppearance.h"

SystemAppearance &SystemAppearance::shared() { return Seam<SystemAppearance>::shared<PortalSystemAppearance>(); }

void SystemAppearance::install(std::unique_ptr<SystemAppearance> appearance)
{
    Seam<SystemAppearance>::install(std::move(appearance));
}
