#pragma once

#include <QList>
#include <QRectF>

class QPainter;
class QPainterPath;

// The brand mark of the tray icon: a rounded square in the strong brand
// gradient with one bar per height. Heights are in units of a 72-unit grid.
class MenuBarBrandMark
{
public:
    MenuBarBrandMark() = delete;

    // The rounded square of a mark drawn in square.
    static QPainterPath shape(const QRectF &square);
    static void paint(QPainter &painter, const QRectF &square, const QList<qreal> &barHeights);
};
