#include "DesignSystem/Theme/TMotion.h"

#include <QPointF>

namespace {
bool g_instant = false;

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}
} // namespace

// The standard timing functions of the platform the look was designed on.
QEasingCurve TMotion::easeOut() { return bezier(QPointF(0, 0), QPointF(0.58, 1)); }

QEasingCurve TMotion::easeInOut() { return bezier(QPointF(0.42, 0), QPointF(0.58, 1)); }

bool TMotion::instant() { return g_instant; }

void TMotion::setInstant(bool instant) { g_instant = instant; }
