#pragma once

#include <QEasingCurve>

// Easing curves of the controls and the switch that makes every animation
// jump to its end (deterministic screenshots, fast tests).
class TMotion
{
public:
    TMotion() = delete;

    static QEasingCurve easeOut();
    static QEasingCurve easeInOut();

    static bool instant();
    static void setInstant(bool instant);
};
