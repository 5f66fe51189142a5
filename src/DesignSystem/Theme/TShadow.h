#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;
class QWidget;

// Soft shadows. The radius is the blur of the design (a Gaussian whose
// deviation equals the radius).
class TShadow
{
public:
    TShadow() = delete;

    // Paints the blurred shadow of shape; it stays inside the painter's clip.
    static void paint(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset);

    // A shadow of the whole widget that may spread beyond its edges (drawn by
    // the parent through a graphics effect). A transparent colour removes it.
    static void applyToWidget(QWidget *widget, const QColor &color, qreal radius, QPointF offset);
};
