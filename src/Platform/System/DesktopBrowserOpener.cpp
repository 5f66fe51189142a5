/*
 * Hands the address to QDesktopServices; true when the desktop accepted it.
 */
#include "Platform/System/DesktopBrowserOpener.h"

#include <QDesktopServices>

bool DesktopBrowserOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }
