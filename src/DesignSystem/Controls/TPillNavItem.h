#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QGradientStops>
#include <QString>

// One entry of the pill navigation.
struct TPillNavItem
{
    QString id;
    // Shown as given.
    QString label;
    TIcon icon = TIcon::gear;
    // Supplied by callers; the navigation does not draw it.
    QGradientStops tint;
    bool showBadge = false;
};
