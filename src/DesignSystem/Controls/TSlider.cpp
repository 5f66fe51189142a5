/*
 * Paints and drives a horizontal slider over 0 to 1. A left-button press or drag turns the
 * pointer's x into a value through valueForPosition, stores it with setValue and calls onChange
 * only when the value really changed. setValue emits valueChanged for any change, whether it comes
 * from a touch or from the owner. Each paint reads m_value again and draws a rounded track, an
 * accent fill of width × value, and a white, accent-bordered thumb that thumbOffset keeps inside
 * the track.
 */
#include "DesignSystem/Controls/TSlider.h"

#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace S = TStyle::Slider;

TSlider::TSlider(double value, bool dark, bool gradient, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_dark(dark)
    , m_gradient(gradient)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TTheme::followAccent(this);
}

void TSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    Q_EMIT valueChanged(value);
}

void TSlider::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

double TSlider::valueForPosition(qreal x, qreal width)
{
    // Clamps x to [0, width] and divides by width, with a divisor of at least 1 so a zero-width
    // control yields 0 instead of dividing by zero. Example: x 150 on width 200 gives 0.75, x −20
    // gives 0 and x 260 gives 1.
    return std::max<qreal>(0, std::min(x, width)) / std::max<qreal>(width, 1);
}

qreal TSlider::thumbOffset(double value, qreal width)
{
    // Centres the thumb on width × value, then clamps its left edge to [0, width − thumb]. For a
    // thumb of 20 on width 200, value 0.5 gives 90, value 0 gives 0 rather than −10, and value 1
    // gives 180 rather than 190. On a track narrower than the thumb the outer max wins and the
    // result is 0.
    return std::max<qreal>(0, std::min(width * value - S::thumb / 2, width - S::thumb));
}

QSize TSlider::sizeHint() const { return QSize(int(S::preferredWidth), int(S::height)); }

QSize TSlider::minimumSizeHint() const { return QSize(0, int(S::height)); }

void TSlider::touch(qreal x)
{
    const double v = valueForPosition(x, width());
    // Compared before setValue, which stores v and returns nothing, so afterwards the difference
    // could no longer be seen. A touch at the current value therefore calls neither onChange nor
    // valueChanged.
    const bool changed = v != m_value;
    setValue(v);
    if (changed && onChange)
        onChange(v);
}

void TSlider::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored so the press propagates to the parent instead of moving the
    // slider.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    touch(event->position().x());
}

void TSlider::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() holds the buttons currently down; button() is NoButton on a move. Qt's implicit
    // grab after the press keeps moves coming even outside the widget, and valueForPosition clamps
    // those to 0 or 1.
    if (event->buttons() & Qt::LeftButton)
        touch(event->position().x());
}

void TSlider::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    const qreal w = width();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const qreal trackY = (S::height - S::trackHeight) / 2;
    const qreal r = S::trackHeight / 2;
    p.setBrush(m_dark ? QColor::fromRgbF(1, 1, 1, float(S::trackAlpha))
                      : QColor::fromRgbF(10 / 255.f, 18 / 255.f, 19 / 255.f, float(S::trackAlpha)));
    p.drawRoundedRect(QRectF(0, trackY, w, S::trackHeight), r, r);

    // The value is not clamped here: a negative value draws no fill, and a value above 1 draws
    // past the right edge, where widget clipping cuts it off.
    const qreal fill = std::max<qreal>(0, w * m_value);
    if (fill > 0) {
        p.setBrush(t.accent());
        // The x radius shrinks to half the fill width, so a very short fill never gets corner
        // radii larger than the rectangle itself.
        p.drawRoundedRect(QRectF(0, trackY, fill, S::trackHeight), std::min(r, fill / 2), r);
    }

    const QRectF thumb(thumbOffset(m_value, w), 0, S::thumb, S::thumb);
    QPainterPath thumbPath;
    thumbPath.addEllipse(thumb);
    // The shadow goes down first, so the white ellipse then covers its inner part and only the
    // soft edge shows.
    TShadow::paint(p, thumbPath, QColor::fromRgbF(0, 0, 0, float(S::thumbShadowAlpha)), S::thumbShadowRadius,
        QPointF(0, S::thumbShadowOffsetY));
    p.setBrush(Qt::white);
    p.drawEllipse(thumb);
    QColor border = t.accent();
    border.setAlphaF(float(S::thumbBorderAlpha));
    // The stroke is centred on its path, so insetting by half the border width keeps the whole
    // border inside the thumb.
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(border, TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(thumb.adjusted(inset, inset, -inset, -inset));
}
