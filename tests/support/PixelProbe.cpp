/*
 * Renders widgets into images and measures their pixels against expected colours. Each comparison
 * goes through distance(), the largest difference over red, green, blue and alpha, held against a
 * tolerance; runs, ink bounds and counts scan pixel by pixel.
 */
#include "PixelProbe.h"

#include <QLayout>
#include <QPainter>

#include <cmath>

namespace probe {

QColor bgFor(bool dark) { return dark ? kDarkBg : kLightBg; }

QColor alpha(QColor color, qreal a)
{
    color.setAlphaF(float(a));
    return color;
}

QImage render(QWidget *widget, const QColor &background, qreal scale)
{
    // Polishing and activating the layout first gives children their style and geometry before
    // rendering.
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    const QSize size = widget->size();
    // Sized in device pixels, rounded up: a 101×40 widget at scale 1.5 gives 152×60.
    QImage img(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    // 96 dots per inch, like the screen, so fonts come out at the same size.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(background);
    widget->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // Resetting the ratio lets callers address pixels by device pixel.
    img.setDevicePixelRatio(1.0);
    return img.convertToFormat(QImage::Format_ARGB32);
}

QColor over(const QColor &source, const QColor &background)
{
    const qreal a = source.alphaF();
    // Per-channel alpha blending: white at alpha 0.5 over black gives grey near 128.
    return QColor::fromRgbF(float(source.redF() * a + background.redF() * (1 - a)),
        float(source.greenF() * a + background.greenF() * (1 - a)),
        float(source.blueF() * a + background.blueF() * (1 - a)));
}

int distance(const QColor &a, const QColor &b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
        std::abs(a.alpha() - b.alpha()) });
}

QString describe(const QColor &c)
{
    return QStringLiteral("%1,%2,%3,a%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

int runRight(const QImage &img, int x, int y, const QColor &color, int tol)
{
    int n = 0;
    // Stops at the first pixel beyond tol or at the image edge; a non-matching start gives 0.
    while (x + n < img.width() && distance(img.pixelColor(x + n, y), color) <= tol)
        ++n;
    return n;
}

int runDown(const QImage &img, int x, int y, const QColor &color, int tol)
{
    int n = 0;
    while (y + n < img.height() && distance(img.pixelColor(x, y + n), color) <= tol)
        ++n;
    return n;
}

QRect inkBounds(const QImage &img, const QColor &background, int tol)
{
    // Uniting an empty QRect with the first ink pixel yields that pixel, so an image without ink
    // returns an empty rect.
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (distance(img.pixelColor(x, y), background) > tol)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

int countNear(const QImage &img, const QColor &color, int tol)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (distance(img.pixelColor(x, y), color) <= tol)
                ++n;
        }
    }
    return n;
}

int recordingDotPixels(const QImage &icon)
{
    int red = 0;
    for (int y = 0; y < icon.height() / 2; ++y) {
        for (int x = icon.width() / 2; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Counts pixels with red above 200 and green and blue below 120; the bool adds 1 each.
            red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    }
    return red;
}

} // namespace probe
