/*
 * Design metrics for every control, as constexpr values in one namespace per control that drawing
 * code reads by name, for example TStyle::Toggle::width. Fields named Alpha are opacities from 0
 * to 1. Fields named Ratio are fractions of a size that the caller supplies, so the Logo and
 * Wordmark shapes scale with whatever size they are drawn at. Every other size is a fixed point
 * value, and every Ms field is a duration. Nothing here is computed at run time, so a change takes
 * effect at the next build of each control that reads it.
 */
#pragma once

#include <QtGlobal>

// Every size, radius, duration and shadow of the controls, by name. Sizes are
// points (Qt logical pixels); durations are milliseconds.
namespace TStyle {

// Hairline::thickness uses the same 0.5 points, so borders and separators have matching weights.
constexpr qreal borderWidth = 0.5;

namespace Icon {
    // A symbol of point size s sits in a square of s x frameScale, like a glyph in
    // its line box.
    constexpr qreal frameScale = 1.2;
} // namespace Icon

namespace Toggle {
    // The radius is half the height (22 / 2 = 11), so the track ends are full semicircles.
    constexpr qreal width = 38, height = 22, radius = 11;
    // The knob plus one inset on each side fills the track height exactly: 18 + 2 × 2 = 22.
    constexpr qreal knob = 18, knobInset = 2;
    constexpr qreal offTrackAlphaDark = 0.10, offTrackAlphaLight = 0.08;
    constexpr qreal glowAlpha = 0.3, glowRadius = 6, glowOffsetY = 2;
    constexpr qreal knobShadowAlpha = 0.18, knobShadowRadius = 3, knobShadowOffsetY = 1;
    constexpr int animationMs = 180;
} // namespace Toggle

namespace Slider {
    // The thumb is as tall as the whole control (18), and the 8-point track sits within that
    // height.
    constexpr qreal height = 18, trackHeight = 8, thumb = 18;
    constexpr qreal trackAlpha = 0.08;
    constexpr qreal thumbBorderAlpha = 0.4;
    constexpr qreal thumbShadowAlpha = 0.15, thumbShadowRadius = 4, thumbShadowOffsetY = 1;
    constexpr qreal preferredWidth = 160;
} // namespace Slider

namespace Segmented {
    constexpr qreal padding = 3, radius = 10, fontSize = 12.5;
    constexpr qreal segmentPadX = 14, segmentPadY = 6, segmentRadius = 8;
    constexpr qreal backAlpha = 0.05, pillAlphaDark = 0.1;
    constexpr qreal pillShadowAlpha = 0.1, pillShadowRadius = 2, pillShadowOffsetY = 1;
} // namespace Segmented

namespace Button {
    // One size variant of a button. A control picks sm, md or lg and reads all four fields from
    // that one value.
    struct Metrics
    {
        qreal height, padX, fontSize, radius;
    };
    // In each variant the radius is half the height (28/14, 32/16, 38/19), so every button size is
    // a capsule.
    constexpr Metrics sm { 28, 14, 13, 14 };
    constexpr Metrics md { 32, 14, 13, 16 };
    constexpr Metrics lg { 38, 18, 14, 19 };
    // A negative kerning draws the label letters slightly closer together.
    constexpr qreal iconSize = 14, gap = 6, kerning = -0.1;
    constexpr qreal glowAlpha = 0.3, glowRadius = 10, glowOffsetY = 4;
    // confirmMs is much longer than the hover durations enterMs and leaveMs.
    constexpr int confirmMs = 1100, enterMs = 150, leaveMs = 250;
} // namespace Button

namespace Card {
    constexpr qreal radius = 14;
} // namespace Card

namespace Field {
    constexpr qreal height = 36, padX = 12, gap = 8, radius = 10, fontSize = 13, iconSize = 14;
    constexpr int maxBullets = 28;
} // namespace Field

namespace Chip {
    constexpr qreal padX = 10, padY = 4, gap = 6, dot = 6, fontSize = 11.5;
    constexpr qreal backAlphaDark = 0.05, backAlphaLight = 0.04;
} // namespace Chip

namespace KeyCap {
    constexpr qreal padX = 8, padY = 2, gap = 4, radius = 6, fontSize = 11.5;
    constexpr qreal neutralAlphaDark = 0.1;
    constexpr qreal glowAlpha = 0.25, glowRadius = 4, glowOffsetY = 2;
} // namespace KeyCap

namespace Logo {
    // A barRadius of half the barWidth (1.75 = 3.5 / 2) gives fully rounded bar ends. radiusRatio
    // is a fraction of the logo size, not a point value.
    constexpr qreal grid = 72, barWidth = 3.5, barRadius = 1.75, radiusRatio = 0.24;
    constexpr qreal barAlpha = 0.85;
} // namespace Logo

namespace Wordmark {
    constexpr qreal kerningRatio = -0.03, gapRatio = 0.1;
    // boxRadiusRatio is boxRatio times Logo::radiusRatio (0.82 × 0.24 = 0.1968). The box therefore
    // has the same corner-to-side proportion as the logo.
    constexpr qreal boxRatio = 0.82, letterRatio = 0.72, boxRadiusRatio = 0.82 * 0.24;
    constexpr qreal shadowAlpha = 0.35, shadowRadiusRatio = 0.18, shadowOffsetRatio = 0.05;
    constexpr qreal baselineOffsetRatio = -0.1;
} // namespace Wordmark

namespace PillNav {
    constexpr qreal margin = 8, spacing = 2, padX = 12, padY = 8, gap = 10;
    constexpr qreal tile = 24, tileRadius = 7, iconSize = 13, fontSize = 13, radius = 10;
    constexpr qreal badge = 7, badgeBorder = 1.5, badgeOffset = 12;
} // namespace PillNav

namespace Row {
    constexpr qreal padY = 12, padX = 4, spacing = 16, lineSpacing = 2, spacerMin = 8;
    constexpr qreal titleSize = 13.5, hintSize = 12;
} // namespace Row

namespace H1 {
    constexpr qreal spacing = 4, bottom = 18;
    constexpr qreal eyebrowSize = 11, eyebrowKerning = 0.6;
    constexpr qreal titleSize = 28, titleKerning = -0.8;
} // namespace H1

namespace Hairline {
    constexpr qreal thickness = 0.5;
} // namespace Hairline

namespace TrafficLights {
    constexpr qreal dot = 12, spacing = 8;
} // namespace TrafficLights

namespace IconBtn {
    // At successScale the 28-point button grows to 28 × 1.12 = 31.36 points.
    constexpr qreal side = 28, radius = 8, iconSize = 13, successScale = 1.12;
    constexpr qreal restAlphaDark = 0.05, hoverAlphaDark = 0.10;
    constexpr qreal restAlphaLight = 0.04, hoverAlphaLight = 0.07;
    constexpr int hoverMs = 120;
} // namespace IconBtn

namespace Bubble {
    constexpr qreal padX = 8, padY = 3, fontSize = 10.5, lift = 34;
    constexpr qreal backAlphaDark = 0.95;
    constexpr qreal shadowAlpha = 0.25, shadowRadius = 6, shadowOffsetY = 2;
} // namespace Bubble

namespace Banner {
    constexpr qreal padding = 12, rowSpacing = 10, itemSpacing = 10, lineSpacing = 2;
    constexpr qreal buttonSpacing = 8, spacerMin = 4, radius = 10;
    constexpr qreal tile = 28, tileRadius = 8, iconSize = 14;
    constexpr qreal titleSize = 13, subtitleSize = 11;
    constexpr qreal tintAlphaDark = 0.14, tintAlphaLight = 0.10, borderAlpha = 0.35;
} // namespace Banner

namespace BrandButton {
    // radius is half of height (34 / 2 = 17), so this button is also a capsule.
    constexpr qreal height = 34, radius = 17, padX = 16, gap = 8, markSize = 16, fontSize = 13;
    constexpr qreal prominentAlpha = 0.6, prominentWidth = 1.0;
    constexpr qreal spinner = 16;
} // namespace BrandButton

} // namespace TStyle
