#pragma once

#include <QtGlobal>

// Sizes, spacings, fonts and tints of the still-on-the-call card, by name.
// Points are Qt logical pixels; durations are milliseconds.
namespace MeetingHeartbeatStyle {

constexpr qreal cardWidth = 340, outerPad = 8, padding = 16, radius = 16;
constexpr qreal rowSpacing = 14, headerSpacing = 10, textSpacing = 2, spacerMin = 4;

constexpr qreal titleSize = 14, subtitleSize = 11.5;

constexpr qreal countdownSpacing = 7, barHeight = 6, countdownSize = 11;
constexpr int frameMs = 16;

constexpr qreal buttonSpacing = 8, buttonHeight = 34, buttonRadius = 17, buttonFontSize = 13;
constexpr qreal primaryShadowAlpha = 0.3, primaryShadowRadius = 8, primaryShadowOffsetY = 3;
constexpr qreal secondaryBorderWidth = 1;

// The entrance: fades in while sliding down from 12 points above.
constexpr qreal entranceOffset = 12;
constexpr int entranceMs = 350;

// The panel's top-right corner sits this far inside the screen's free area.
constexpr int screenInset = 12;

} // namespace MeetingHeartbeatStyle
