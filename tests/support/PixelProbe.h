#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// Helpers for tests that look at rendered pixels.
namespace probe {

// The backgrounds the design-system tests draw controls on, and plain black
// and white.
inline const QColor kDarkBg(0x0E, 0x12, 0x14);
inline const QColor kLightBg(0xF2, 0xF3, 0xF3);
inline const QColor kBlack(0, 0, 0);
inline const QColor kWhite(255, 255, 255);

// kDarkBg or kLightBg.
QColor bgFor(bool dark);

// `color` with its alpha set to `a` (0 to 1).
QColor alpha(QColor color, qreal a);

// Renders widget (with its children and their shadows) on an opaque
// background at the given scale.
QImage render(QWidget *widget, const QColor &background, qreal scale = 1.0);

// Source colour composited over an opaque background.
QColor over(const QColor &source, const QColor &background);

// Largest channel difference.
int distance(const QColor &a, const QColor &b);

// "r,g,b" for failure messages.
QString describe(const QColor &c);

// Horizontal run of pixels on row y, starting at x, that stay within tol of
// colour; returns its length in pixels.
int runRight(const QImage &img, int x, int y, const QColor &color, int tol = 6);
int runDown(const QImage &img, int x, int y, const QColor &color, int tol = 6);

// Bounding box of pixels that differ from background by more than tol.
QRect inkBounds(const QImage &img, const QColor &background, int tol = 24);

// Number of pixels within tol of colour.
int countNear(const QImage &img, const QColor &color, int tol = 6);

// Strongly red pixels in the upper right quarter of a tray icon's image, where
// the recording dot sits.
int recordingDotPixels(const QImage &icon);

} // namespace probe

#define COMPARE_COLOR(actual, expected, tol)                                                                           \
    do {                                                                                                               \
        const QColor a_ = (actual);                                                                                    \
        const QColor e_ = (expected);                                                                                  \
        if (probe::distance(a_, e_) > (tol))                                                                           \
            QFAIL(qPrintable(QStringLiteral("colour %1, expected %2").arg(probe::describe(a_), probe::describe(e_)))); \
    } while (false)
