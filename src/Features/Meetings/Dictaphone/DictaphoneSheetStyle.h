#pragma once

#include <QtGlobal>

// Sizes, spacings and font sizes of the dictaphone sheets, by name. Points are
// Qt logical pixels; durations are milliseconds.
namespace DictaphoneSheetStyle {

namespace Countdown {
    constexpr int width = 320, padding = 28, spacing = 20;
    constexpr qreal titleSize = 14, ring = 100, ringWidth = 6, ringAlpha = 0.4, numberSize = 48;
} // namespace Countdown

namespace Recorder {
    constexpr int width = 380, padding = 24, spacing = 16, rowSpacing = 10;
    constexpr qreal dot = 12, titleSize = 15, clockSize = 15, subtitleSize = 12.5;
    constexpr qreal pulseLow = 0.45;
    constexpr int pulseMs = 900;
    constexpr qreal stopIconSize = 12, stopIconSpacing = 6, stopTextSize = 13, stopPadX = 14, stopRadius = 16;
    constexpr int stopHeight = 32;
    constexpr qreal stopShadowAlpha = 0.3, stopShadowBlur = 10, stopShadowY = 4;
} // namespace Recorder

namespace Processing {
    constexpr int width = 380, padding = 28, spacing = 18, blockSpacing = 10, resultSpacing = 8;
    constexpr qreal titleSize = 16, statusSize = 13, noteSize = 11.5, resultSize = 13.5, doneSize = 14;
    constexpr qreal messageSize = 12.5, doneGlyph = 36, otherGlyph = 32;
    constexpr int barHeight = 8, spinner = 20;
} // namespace Processing

} // namespace DictaphoneSheetStyle
