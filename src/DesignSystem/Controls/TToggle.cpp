/*
 * Animates an on/off switch built on a checkable QAbstractButton. The checked state is the source
 * of truth, and a TAnimatedValue from 0 to 1 follows it; the track colour, knob position, knob
 * colour and accent glow are all derived from that value. Every toggle, whether from a tap or from
 * setChecked, starts the animation and emits onChanged, but only a click calls onChange. Each
 * animation step and each accent change from AppSettings reapplies the glow and repaints, and
 * showing the widget snaps the position to the checked state.
 */
#include "DesignSystem/Controls/TToggle.h"

#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/Settings/AppSettings.h"

#include <QPainter>
#include <QPainterPath>

namespace S = TStyle::Toggle;

namespace {
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Blends each channel linearly, alpha included: t 0 gives a, t 1 gives b, and t 0.5 gives the
    // midpoint of each channel.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

TToggle::TToggle(bool on, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_dark(dark)
    , m_position(new TAnimatedValue(on ? 1 : 0, this))
{
    setCheckable(true);
    // This runs before the toggled connection exists, so the initial state neither animates nor
    // emits onChanged; m_position already starts at the matching end.
    setChecked(on);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, false);
    connect(this, &QAbstractButton::toggled, this, [this](bool value) {
        m_position->animateTo(value ? 1 : 0, S::animationMs, TMotion::easeInOut());
        Q_EMIT onChanged(value);
    });
    // clicked comes from user activation or click(), not from setChecked. Owner changes through
    // setOn therefore skip onChange while still animating.
    connect(this, &QAbstractButton::clicked, this, [this](bool value) {
        if (onChange)
            onChange(value);
    });
    connect(m_position, &TAnimatedValue::valueChanged, this, [this] {
        syncGlow();
        update();
    });
    connect(&AppSettings::shared(), &AppSettings::themeColorChanged, this, [this] {
        syncGlow();
        update();
    });
    syncGlow();
}

void TToggle::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

qreal TToggle::knobPosition() const { return m_position->value(); }

QSize TToggle::sizeHint() const { return QSize(int(S::width), int(S::height)); }

void TToggle::showEvent(QShowEvent *event)
{
    // A value changed while hidden shows at its end position.
    m_position->jumpTo(isChecked() ? 1 : 0);
    QAbstractButton::showEvent(event);
}

void TToggle::syncGlow()
{
    // Glow alpha scales with the knob position: off gives alpha 0, and halfway through the
    // animation gives half of glowAlpha.
    const QColor glow = withAlpha(TTheme::accentColor(), S::glowAlpha * m_position->value());
    TShadow::applyToWidget(this, glow, S::glowRadius, QPointF(0, S::glowOffsetY));
}

void TToggle::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    const qreal p = m_position->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF track(0, 0, S::width, S::height);
    const QColor offTrack = m_dark ? QColor::fromRgbF(1, 1, 1, float(S::offTrackAlphaDark))
                                   : QColor::fromRgbF(0, 0, 0, float(S::offTrackAlphaLight));
    painter.setPen(Qt::NoPen);
    // With p 0 the track has the neutral off colour, with p 1 the accent, and in between a blend
    // that follows the animation.
    painter.setBrush(mix(offTrack, t.accent(), p));
    painter.drawRoundedRect(track, S::radius, S::radius);

    // The knob travels the track width minus the knob and both insets. At p 0 its left edge is at
    // knobInset; at p 1 it is at width − knob − knobInset.
    const qreal travel = S::width - S::knob - 2 * S::knobInset;
    const QRectF knob(S::knobInset + travel * p, (S::height - S::knob) / 2, S::knob, S::knob);
    QPainterPath knobPath;
    knobPath.addEllipse(knob);
    // The shadow is painted before the knob, so the knob body covers its centre.
    TShadow::paint(painter, knobPath, QColor::fromRgbF(0, 0, 0, float(S::knobShadowAlpha)), S::knobShadowRadius,
        QPointF(0, S::knobShadowOffsetY));
    // The knob goes from white at p 0 to black at p 1, grey halfway.
    painter.setBrush(mix(Qt::white, Qt::black, p));
    painter.drawEllipse(knob);
}
