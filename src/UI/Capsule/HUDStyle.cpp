/*
 * Maps settings strings to the HUD's size class, style and placement; any unrecognised string
 * falls back to medium, Bars, or not at the bottom.
 */
#include "UI/Capsule/HUDStyle.h"

namespace HUDStyle {

const SizeClass &sizeClass(const QString &hudSize)
{
    if (hudSize == QLatin1String("small"))
        return small;
    if (hudSize == QLatin1String("large"))
        return large;
    return medium;
}

Style style(const QString &hudStyle)
{
    if (hudStyle == QLatin1String("wave"))
        return Style::Wave;
    if (hudStyle == QLatin1String("dots"))
        return Style::Dots;
    return Style::Bars;
}

bool atBottom(const QString &hudPosition) { return hudPosition == QLatin1String("bottom"); }

} // namespace HUDStyle
