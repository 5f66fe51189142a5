#pragma once

#include "Platform/Windows/FocusedApp.h"

#include <QHash>

// The focused X11 window's application: its WM_CLASS class is the id; the
// name is that of its desktop entry when one matches the class, else the
// executable of the window's _NET_WM_PID, else the class.
class EwmhFocusedApp : public FocusedApp
{
public:
    Info frontmost() override;

    // The localised Name of the desktop entry for this WM_CLASS, searched in
    // the applications folders of the XDG data dirs; empty when none matches.
    static QString desktopEntryName(const QString &instance, const QString &className);

private:
    QHash<QString, QString> m_entryNames; // by class + instance
};
