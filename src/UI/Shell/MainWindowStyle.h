/*
 * Named layout constants for the main window, its sidebar, the settings overlay and the dictation
 * history, grouped into one namespace per area. Window values size the main view, the sidebar
 * column, the banner slot and the permission poll. Overlay values set the backdrop, the sheet's
 * shape and shadow, and its open animation. The remaining groups hold the sidebar, history list,
 * row, tag and expanded-entry metrics. Each value is a compile-time constant, so a change here
 * reaches every place that reads it.
 */
#pragma once

#include <QtGlobal>

// Sizes, spacings and tints of the main window, its sidebar and the dictation
// history, by name. Points are Qt logical pixels; durations are milliseconds.
namespace MainWindowStyle {

// 0x0A1213, the ink the light appearance tints with.
constexpr quint32 ink = 0x0A1213;

namespace Window {
    // Passed to setMinimumSize of the main view. The settings sheet is 600 tall but is cut to the
    // window, so at the minimum size it is shown 760 by 560.
    constexpr int minWidth = 760, minHeight = 560;
    constexpr int sidebarWidth = 232;
    // Drawn as a fill this wide inside divider widgets that are 1 pixel thick, so the line covers
    // only half of that pixel.
    constexpr qreal dividerWidth = 0.5;
    constexpr int screenPadX = 24;
    constexpr int bannerPadX = 24, bannerPadTop = 16;
    // Interval of the timer that re-reads the permission flags while the main view is shown.
    constexpr int permissionRefreshMs = 1500;
} // namespace Window

namespace Overlay {
    // Multiplied by the overlay's progress, so at progress 0.5 the backdrop is black at 0.19
    // alpha.
    constexpr qreal backdropAlpha = 0.38;
    constexpr int sheetWidth = 760, sheetHeight = 600;
    // The rim is stroked inset by half of rimWidth, which is 0.25, with a corner radius of
    // sheetRadius minus that inset. Its outer edge therefore meets the sheet's rounded mask.
    constexpr qreal sheetRadius = 16, rimWidth = 0.5, rimAlpha = 0.08;
    // shadowAlpha is also scaled by progress, so the shadow fades together with the backdrop.
    constexpr qreal shadowAlpha = 0.35, shadowRadius = 30, shadowOffsetY = 12;
    // The sheet's scale at progress 0, from scale = 0.98 + 0.02 × progress. A 760-wide sheet
    // starts 744.8 wide and grows to 760.
    constexpr qreal startScale = 0.98;
    // Length of the animated fade. It is skipped when motion is instant or when the overlay is not
    // visible.
    constexpr int animationMs = 180;
} // namespace Overlay

namespace Sidebar {
    constexpr qreal logoSize = 26, logoRadius = 7;
    constexpr qreal nameSize = 15, nameKerning = -0.2;
    constexpr int headerSpacing = 10, headerPadX = 16, headerPadTop = 18, headerPadBottom = 18;
    constexpr int navSpacing = 2, navPadX = 10;
    constexpr int bottomSpacing = 4, bottomPadX = 10, bottomPadY = 10;

    constexpr qreal itemIconSize = 14, itemFontSize = 13.5;
    constexpr int itemPadX = 12, itemPadY = 9, itemGap = 10;
    constexpr qreal itemRadius = 10;
    constexpr qreal selectedAlphaDark = 0.06, selectedAlphaLight = 0.05;
    constexpr qreal hoverAlphaDark = 0.03, hoverAlphaLight = 0.025;

    constexpr qreal rowIconSize = 13, rowFontSize = 13;
    constexpr int rowPadX = 12, rowPadY = 8, rowGap = 10;
    constexpr qreal rowRadius = 9;
    constexpr qreal rowHoverAlphaDark = 0.04, rowHoverAlphaLight = 0.03;
} // namespace Sidebar

namespace History {
    constexpr int headerPadTop = 6, headerPadBottom = 14;
    constexpr int wideSpacing = 12, narrowSpacing = 10, spacerMin = 8;
    constexpr qreal eyebrowSize = 11, eyebrowKerning = 0.5;
    constexpr qreal titleSize = 22, titleKerning = -0.5;
    constexpr int titleSpacing = 1;

    constexpr int searchMaxWidth = 220, searchHeight = 36, searchPadX = 12, searchGap = 8;
    constexpr qreal searchIconSize = 14, searchFontSize = 13, searchRadius = 10;

    constexpr int listPadTop = 12, listPadBottom = 18, groupSpacing = 18, groupInnerSpacing = 8;
    constexpr int rowSpacing = 4, groupHeaderSpacing = 8;
    constexpr qreal dayFontSize = 11.5, dayKerning = 0.4, countFontSize = 10;

    constexpr int expandedPadTop = 14, expandedPadBottom = 16;

    constexpr int emptyPadding = 32, emptySpacing = 16, hintSpacing = 4;
    constexpr qreal glowSize = 130, glowAlpha = 0.18, glowBlur = 24;
    constexpr qreal emblemSize = 80, emblemRadius = 22, emblemIconSize = 36;
    constexpr qreal emblemShadowAlpha = 0.35, emblemShadowRadius = 16, emblemShadowOffsetY = 8;
    constexpr qreal emptyTitleSize = 22, emptyTitleKerning = -0.5, hintFontSize = 13.5, keyIconSize = 11;
} // namespace History

namespace Row {
    constexpr int padX = 12, padY = 10, spacing = 14, textSpacing = 3, metaSpacing = 8;
    constexpr qreal badgeSize = 32, badgeRadius = 9, badgeIconSize = 14;
    constexpr qreal textSize = 13.5, metaSize = 11, dot = 3;
    constexpr int buttonSpacing = 4, spacerMin = 8;
    constexpr qreal radius = 10, hoverAlphaDark = 0.05, hoverAlphaLight = 0.06;
} // namespace Row

namespace Tag {
    constexpr qreal gradientEndAlpha = 0.78;
} // namespace Tag

namespace Expanded {
    constexpr int headerSpacing = 12, headerPadBottom = 14, lineSpacing = 1;
    constexpr qreal badgeSize = 40, badgeRadius = 11, badgeIconSize = 18;
    constexpr qreal headerFontSize = 13;
    constexpr int blocksSpacing = 12, blocksPadBottom = 14, cardPadding = 14, blockSpacing = 10;
    constexpr int labelSpacing = 6;
    constexpr qreal labelDot = 6, labelFontSize = 11, labelKerning = 0.4, starsSize = 12;
    constexpr qreal rawFontSize = 12, rawLineSpacing = 4;
    constexpr qreal cleanFontSize = 13.5, cleanLineSpacing = 3;
    constexpr qreal tintRadius = 14, tintAlphaDark = 0.10, tintAlphaLight = 0.06;
    constexpr int barSpacingLong = 8, barSpacingShort = 6, barRowSpacing = 6, spacerMin = 8;
} // namespace Expanded

} // namespace MainWindowStyle
