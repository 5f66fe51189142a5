/*
 * Keeps the process-wide notifier in an application-lifetime Seam, with DBusDesktopNotifier as the
 * default type.
 */
#include "Platform/System/DesktopNotifier.h"

#include "Platform/Seam.h"
#include "Platform/System/DBusDesktopNotifier.h"

DesktopNotifier &DesktopNotifier::shared()
{
    return Seam<DesktopNotifier, SeamLifetime::Application>::shared<DBusDesktopNotifier>();
}

void DesktopNotifier::install(std::unique_ptr<DesktopNotifier> notifier)
{
    Seam<DesktopNotifier, SeamLifetime::Application>::install(std::move(notifier));
}
