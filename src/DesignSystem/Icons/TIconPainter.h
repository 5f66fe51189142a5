#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QColor>
#include <QRectF>

class QPainter;

// Draws an icon tinted in one colour: the icon theme's symbolic icon where it
// has one, else our own drawing.
class TIconPainter
{
public:
    TIconPainter() = delete;

    // The square a symbol of point size takes, like a glyph in its line box.
    static qreal frameSide(qreal pointSize);
    // Paints icon at point size, centred on centre.
    static void paint(QPainter &painter, TIcon icon, qreal pointSize, QPointF centre, const QColor &color);
    static void paintInFrame(QPainter &painter, TIcon icon, const QRectF &frame, const QColor &color);

    // True when the icon theme supplies this icon (and theme icons are in use).
    static bool usesThemeIcon(TIcon icon);
    // Off: always our own drawings (tests, and a safe default when themes misbehave).
    static void setThemeIconsEnabled(bool enabled);

private:
    static void ensureIconTheme();
};
