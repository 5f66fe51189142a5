/*
 * Opens an already checked address with QDesktopServices and returns whether it started.
 */
#include "Platform/System/LinuxLinkOpener.h"

#include <QDesktopServices>

bool LinuxLinkOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }
