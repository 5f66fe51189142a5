#pragma once

#include <QString>
#include <QtGlobal>

// Every size, colour and duration of the recording capsule and its level
// drawings, by name. Sizes are points (Qt logical pixels); durations are ms.
// The capsule keeps its dark look in both appearances; only the accent varies.
namespace HUDStyle {

constexpr qreal panelWidth = 480;
constexpr qreal createdHeight = 88; // before the first placement
constexpr qreal topOverlap = 8; // the panel reaches this far above the work area's top
constexpr qreal bottomGap = 6; // and stays this far above its bottom

// Everything that follows the size setting.
struct SizeClass
{
    qreal frameHeight; // panel and capsule frame
    qreal pill; // pill height P; the padding left and right is P / 3
    qreal dot;
    qreal levelWidth; // full layout; the minimal one takes minimalScale of it
    qreal levelHeight;
    qreal separatorHeight;
    qreal timerFont;
    qreal timerMinWidth;
    qreal statusFont;
    qreal spinner;
    qreal errorIcon;
};

constexpr SizeClass small { 60, 28, 9, 80, 14, 10, 11, 33, 11, 12, 12 };
constexpr SizeClass medium { 66, 34, 11, 110, 20, 16, 12.5, 37.5, 12.5, 18, 13.5 };
constexpr SizeClass large { 76, 44, 13, 140, 30, 26, 14, 42, 14, 28, 15 };

// "small", "large"; any other text is medium.
const SizeClass &sizeClass(const QString &hudSize);

enum class Style { Bars, Wave, Dots };
// "wave", "dots"; any other text is bars.
Style style(const QString &hudStyle);

// "bottom"; any other text is the top.
bool atBottom(const QString &hudPosition);

constexpr qreal minimalScale = 0.62;
constexpr qreal fullSpacing = 10;
constexpr qreal minimalSpacing = 0;

namespace Pill {
    constexpr int red = 14, green = 18, blue = 20;
    constexpr qreal alpha = 0.86;
    constexpr qreal borderAlpha = 0.10, borderWidth = 0.5;
    constexpr qreal shadowAlpha = 0.45, shadowRadius = 16, shadowOffsetY = 10;
} // namespace Pill

namespace Glow {
    constexpr qreal gradientRadius = 180;
    constexpr qreal recordingInner = 0.30, recordingMiddle = 0.14;
    constexpr qreal otherInner = 0.25;
    constexpr qreal fullWidth = 460, fullHeight = 180, fullBlur = 38;
    constexpr qreal minimalWidth = 200, minimalHeight = 90, minimalBlur = 22;
    constexpr qreal opacity = 0.8;
} // namespace Glow

constexpr qreal separatorWidth = 0.5;
constexpr qreal separatorAlpha = 0.18;

namespace Bars {
    constexpr qreal barWidth = 3, spacing = 2;
    constexpr qreal envelopeBase = 0.7, envelopeSwing = 0.3;
    constexpr qreal gain = 1.3, minHeight = 3;
} // namespace Bars

namespace Dots {
    constexpr int maxSamples = 12;
    constexpr qreal gap = 4, minDiameter = 3;
} // namespace Dots

namespace Wave {
    constexpr qreal amplitude = 0.95;
} // namespace Wave

namespace LiveDot {
    constexpr quint32 colorHex = 0xFF5252;
    constexpr qreal shadowAlpha = 0.6, shadowRadius = 6;
    constexpr qreal smallScale = 0.85, largeScale = 1.15;
    constexpr int halfCycleMs = 800;
} // namespace LiveDot

namespace Spinner {
    constexpr qreal ringAlpha = 0.15, lineWidth = 2, arcFraction = 0.25;
    constexpr int turnMs = 800;
} // namespace Spinner

constexpr int levelAnimationMs = 100;

} // namespace HUDStyle
