/*
 * Groups the fixed measures of each call-recording sheet under one namespace per sheet, plus the
 * shared frame, so views read them by name. Each sheet's group opens with its width, outer padding
 * and section spacing as ints. Finer measures, font sizes and opacities or alphas between 0 and 1
 * are qreal.
 */
#pragma once

#include <QtGlobal>

// Sizes, spacings and fonts of the call-recording sheets, by name. Points are
// Qt logical pixels; durations are milliseconds.
namespace MeetingSheetStyle {

namespace Consent {
    constexpr int width = 480, padding = 28, spacing = 18;
    constexpr qreal headerSpacing = 10, badge = 36, badgeGlyph = 18, titleSize = 18;
    constexpr qreal leadSize = 13.5, notesSpacing = 10, noteSpacing = 8, noteSize = 12.5;
    constexpr qreal ackSpacing = 10, ackSize = 13, box = 18, boxRadius = 5, boxBorder = 1.5, boxMarkSize = 12;
    // dimmedOpacity is a fraction of full opacity, 0.45 of it.
    constexpr qreal buttonSpacing = 10, dimmedOpacity = 0.45;
} // namespace Consent

namespace Countdown {
    constexpr int width = 380, padding = 28, spacing = 20;
    constexpr qreal hintSpacing = 6, hintTitleSize = 15, hintSize = 12, ringExtraTop = 6;
    constexpr qreal ring = 100, ringWidth = 6, ringAlpha = 0.4, numberSize = 48, profileSize = 12;
} // namespace Countdown

namespace Permission {
    constexpr int width = 460, padding = 28, spacing = 18;
    constexpr qreal headerSpacing = 12, badge = 40, iconSize = 18, titleSpacing = 2, titleSize = 15, subtitleSize = 12;
    constexpr qreal instructionsSpacing = 8, textSize = 13, stepsSpacing = 6, bulletSpacing = 8, stepSize = 12.5;
    constexpr qreal pillSpacing = 8, pillPadX = 12, pillPadY = 8, pillRadius = 10, pillBorder = 0.5, pillSize = 12;
    constexpr qreal dot = 8, spinnerFrame = 12, spinnerScale = 0.55, buttonSpacing = 10;
} // namespace Permission

namespace Picker {
    constexpr int width = 460, padding = 24, spacing = 18;
    constexpr qreal headerSpacing = 4, titleSize = 17, subtitleSize = 12;
    // These picker measures are ints, unlike the qreal row measures that follow; listMaxHeight
    // caps the list at 320 points.
    constexpr int listMaxHeight = 320, listSpacing = 6, listInset = 2;
    constexpr qreal rowSpacing = 12, rowPadX = 12, rowPadY = 10, rowRadius = 8, gearSize = 16, nameSize = 13.5;
    constexpr qreal defaultTagSize = 11, checkSize = 14;
    constexpr qreal selectedBorder = 1.5, selectedBorderAlpha = 0.6, border = 0.5;
    constexpr qreal buttonSpacing = 12;
    constexpr int startMinWidth = 160, buttonHeight = 28, buttonFontSize = 13;
} // namespace Picker

namespace Recorder {
    constexpr int width = 380, padding = 24, spacing = 16;
    constexpr qreal headerSpacing = 10, dot = 12, titleSize = 15, timeSize = 15, lineSize = 12.5;
    constexpr qreal buttonSpacing = 10, stopSpacing = 6, stopGlyph = 12, stopSize = 13, stopPadX = 14;
    constexpr qreal stopHeight = 32, stopRadius = 16;
    constexpr qreal stopShadowAlpha = 0.3, stopShadowRadius = 10, stopShadowOffsetY = 4;
    // The dot fades to this opacity and back, each way in pulseMs.
    constexpr qreal pulseLow = 0.45;
    // With pulseMs at 900, one full fade down to 0.45 and back up takes 1800 ms.
    constexpr int pulseMs = 900;
} // namespace Recorder

namespace Processing {
    constexpr int width = 380, padding = 28, spacing = 18;
    constexpr qreal titleSize = 16, busySpacing = 10, resultSpacing = 8;
    constexpr qreal barHeight = 6, spinner = 28, statusSize = 13, hintSize = 11.5;
    constexpr qreal doneGlyph = 36, doneSize = 14, otherGlyph = 32, otherSize = 13.5, messageSize = 12.5;
} // namespace Processing

// The frame every sheet sits in.
namespace Frame {
    // A one-point rim, shared by every sheet's frame.
    constexpr qreal rim = 1;
} // namespace Frame

} // namespace MeetingSheetStyle
