#pragma once

#include <QtGlobal>

// Sizes, spacings and fonts of the call banner, by name. Points are Qt
// logical pixels; durations are milliseconds.
namespace CallDetectionBannerStyle {

constexpr qreal cardWidth = 380, outerPad = 8, padding = 12, radius = 14;
constexpr qreal rowSpacing = 12, textSpacing = 2, spacerMin = 8, buttonSpacing = 6;

constexpr qreal titleSize = 13, subtitleSize = 11.5, muteSize = 10, mutePadTop = 1;

constexpr qreal recordSize = 12.5, recordHeight = 30, recordPadX = 16, recordRadius = 15;
constexpr qreal hideSize = 12, hideHeight = 26, hidePadX = 12;

// The entrance: fades in while sliding down from 10 points above.
constexpr qreal entranceOffset = 10;
constexpr int entranceMs = 350;

} // namespace CallDetectionBannerStyle
