/*
 * Draws soft shadows either by rendering a shape's blurred alpha mask into the painter or by
 * attaching a QGraphicsDropShadowEffect to a widget. The painted path fills the shape into an
 * 8-bit mask with a margin of three deviations. It blurs the mask with three rounds of horizontal
 * and vertical box passes, then tints it with SourceIn and draws it at the device pixel ratio.
 */
#include "DesignSystem/Theme/TShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {
// One box-blur pass over an 8-bit alpha image, horizontally or vertically.
void boxBlur(QImage &img, int radius, bool horizontal)
{
    if (radius < 1)
        return;
    const int w = img.width();
    const int h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    // The line is copied first because the running sum must read unblurred values while results
    // are written back in place.
    std::vector<int> line(size_t(len), 0);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & { return horizontal ? img.scanLine(l)[i] : img.scanLine(i)[l]; };
        for (int i = 0; i < len; ++i)
            line[size_t(i)] = at(i);
        // Pixels outside the image count as zero, so the edges fade toward transparent.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < len) ? line[size_t(i)] : 0;
        for (int i = 0; i < len; ++i) {
            at(i) = uchar(sum / window);
            const int add = i + radius + 1;
            const int drop = i - radius;
            sum += (add < len ? line[size_t(add)] : 0) - (drop >= 0 ? line[size_t(drop)] : 0);
        }
    }
}
} // namespace

void TShadow::paint(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = std::max<qreal>(radius, 0) * dpr;
    // Three deviations hold nearly all of the blur. For example, radius 2 at ratio 1 gives sigma 2
    // and a margin of 7 pixels.
    const int margin = int(std::ceil(sigma * 3)) + 1;
    const QRectF bounds = shape.boundingRect().translated(offset);
    const QSize size(
        int(std::ceil(bounds.width() * dpr)) + 2 * margin, int(std::ceil(bounds.height() * dpr)) + 2 * margin);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin, margin);
        p.scale(dpr, dpr);
        p.translate(-bounds.topLeft());
        p.fillPath(shape.translated(offset), Qt::black);
    }
    // Three box passes approximate a Gaussian of the given deviation.
    const int box = int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0));
    // For sigma 2 the box radius is lround((sqrt(17) − 1) / 2) = 2, a 5-pixel window.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, box, true);
        boxBlur(mask, box, false);
    }
    QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    // With the ratio set, the image covers size / dpr logical units, so the margin is subtracted
    // in logical units too.
    tinted.setDevicePixelRatio(dpr);
    painter.drawImage(bounds.topLeft() - QPointF(margin / dpr, margin / dpr), tinted);
}

void TShadow::applyToWidget(QWidget *widget, const QColor &color, qreal radius, QPointF offset)
{
    if (color.alpha() == 0) {
        if (widget->graphicsEffect())
            widget->setGraphicsEffect(nullptr);
        return;
    }
    // An existing shadow effect is reused; any other kind of effect is replaced.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setColor(color);
    effect->setBlurRadius(radius * 2);
    effect->setOffset(offset);
}
