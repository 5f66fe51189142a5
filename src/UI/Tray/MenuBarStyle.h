#pragma once

#include <QtGlobal>

// Sizes, radii, alphas and timings of the tray icon, its pop-up and the call
// banner's placement. Sizes are points (Qt logical pixels); times are ms.
namespace MenuBarStyle {

namespace Icon {
    // The icon's drawing area and the square canvas it is centred in (tray
    // slots are square; the badges reach above the area).
    constexpr qreal areaWidth = 32, areaHeight = 22, canvas = 32;
    constexpr qreal markSize = 18, grid = 72;
    constexpr qreal cornerRatio = 0.26, rimWidth = 0.5, rimAlpha = 0.12;
    constexpr qreal barWidth = 3.5, barSpacing = 2.5, barAlpha = 0.85;
    constexpr int barEaseMs = 90;
    constexpr int frameIntervalMs = 1000 / 24 + 1; // at most 24 redraws a second
    // The wave's period holds this many distinct frames, drawn once and reused.
    constexpr int wavePhases = 64;
    constexpr qreal badgeOffset = 8;
    constexpr qreal dotBadge = 7, dotBorderAlpha = 0.28, dotBorderWidth = 0.5;
    constexpr qreal errorBadge = 11, errorGlyphSize = 7;
    constexpr quint32 red = 0xFF5252, errorRed = 0xFF3B30;
    constexpr qreal recordingGlowAlpha = 0.5, recordingGlowRadius = 3.5;
    constexpr qreal processingGlowAlpha = 0.4, processingGlowRadius = 3;
    constexpr qreal errorGlowAlpha = 0.6, errorGlowRadius = 4;
} // namespace Icon

namespace Placement {
    constexpr int edgeMargin = 8, popupGap = 4, bannerGap = 2;
    // Where the icon's position is unknown: the square around the pointer
    // that counts as the icon.
    constexpr int pointerAnchor = 32;
} // namespace Placement

namespace Popup {
    constexpr qreal width = 320, padding = 6, radius = 14, rimWidth = 0.5;
    constexpr qreal rimAlphaDark = 0.08, rimAlphaLight = 0.06;
    constexpr quint32 rimLight = 0x0A1213;
    constexpr qreal sectionGap = 4, headerGap = 6;
    constexpr qreal dividerInset = 8, dividerGap = 4, dividerThickness = 0.5;

    constexpr qreal tileRowPadding = 12, tileRowSpacing = 10, tileRowRadius = 10;
    constexpr qreal tile = 32, tileRadius = 10, tileIconSize = 15;
    constexpr qreal titleSize = 13, subtitleSize = 11, textSpacing = 1, elapsedSize = 13;
    constexpr qreal headerTintAlpha = 0.12;
    constexpr qreal accentGlowAlpha = 0.3, accentGlowRadius = 6, accentGlowOffsetY = 2;

    constexpr qreal warnPadding = 10, warnTile = 28, warnTileRadius = 8, warnIconSize = 13;
    constexpr qreal warnTitleSize = 12.5, warnDetailSize = 10.5, warnTextSpacing = 2;
    constexpr qreal warnTintAlpha = 0.14, warnSpacerMin = 4, chevronSize = 11;
    constexpr int warnMaxLines = 2;
} // namespace Popup

namespace Row {
    constexpr qreal padX = 12, padY = 8, spacing = 10, radius = 8;
    constexpr qreal iconSize = 14, labelSize = 13.5, shortcutSize = 11.5, badge = 6;
    constexpr qreal hoverAlphaDark = 0.06, hoverAlphaLight = 0.04;
    constexpr quint32 hoverLight = 0x0A1213;
} // namespace Row

namespace Banner {
    constexpr int autoDismissMs = 12000;
} // namespace Banner

} // namespace MenuBarStyle
