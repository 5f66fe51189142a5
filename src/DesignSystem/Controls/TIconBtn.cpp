/*
 * Implements an icon button whose look is driven by two animated values, one for the hover light
 * and one for success, each repainting on every step. A press runs the public action and, with
 * feedback on, animates success to 1 and schedules its return to 0; paintEvent crossfades the icon
 * into a check from that value. While success is above zero, syncBubble keeps a bubble parented to
 * the window, creating, placing and fading it on each step. It removes the bubble when the value
 * reaches zero or the button is hidden.
 */
#include "DesignSystem/Controls/TIconBtn.h"

#include "DesignSystem/Controls/TSuccessBubble.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TClock.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QEnterEvent>
#include <QPainter>

namespace S = TStyle::IconBtn;

TIconBtn::TIconBtn(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , action(std::move(options.action))
    , m_opt(std::move(options))
    , m_hoverLight(new TAnimatedValue(0, this))
    , m_success(new TAnimatedValue(0, this))
{
    m_opt.action = nullptr;
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    if (m_opt.tooltip)
        setAccessibleName(*m_opt.tooltip);
    // Clicks are routed to pressed, which runs the action and the feedback sequence.
    connect(this, &QAbstractButton::clicked, this, &TIconBtn::pressed);
    connect(m_hoverLight, &TAnimatedValue::valueChanged, this, [this] { update(); });
    connect(m_success, &TAnimatedValue::valueChanged, this, [this] {
        syncBubble();
        update();
    });
}

// The bubble belongs to the window, so it is removed by hand.
TIconBtn::~TIconBtn() { delete m_bubble; }

void TIconBtn::setDark(bool dark)
{
    if (dark == m_opt.dark)
        return;
    m_opt.dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

void TIconBtn::setDanger(bool danger)
{
    if (danger == m_opt.danger)
        return;
    m_opt.danger = danger;
    update();
}

QString TIconBtn::bubbleText(const QString &tooltip)
{
    if (tooltip == QStringLiteral("Скопировать") || tooltip == QStringLiteral("Копировать"))
        return QStringLiteral("Скопировано!");
    if (tooltip == QStringLiteral("Вставить"))
        return QStringLiteral("Вставлено!");
    return QStringLiteral("Готово!");
}

QSize TIconBtn::sizeHint() const { return QSize(int(S::side), int(S::side)); }

void TIconBtn::enterEvent(QEnterEvent *event)
{
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void TIconBtn::leaveEvent(QEvent *event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

void TIconBtn::hideEvent(QHideEvent *event)
{
    // The bubble is the window's child: when the window hides it is walking its
    // children right now, so the bubble may only go at the next turn of the loop.
    if (m_bubble) {
        m_bubble->hide();
        m_bubble->deleteLater();
        m_bubble = nullptr;
    }
    QAbstractButton::hideEvent(event);
}

void TIconBtn::setHover(bool hover)
{
    // The animation is restarted even when the hover state is unchanged; only the property and its
    // signal are guarded.
    m_hoverLight->animateTo(hover ? 1 : 0, S::hoverMs, TMotion::easeOut());
    if (hover == m_hover)
        return;
    m_hover = hover;
    Q_EMIT hoverChanged(hover);
}

void TIconBtn::pressed()
{
    if (action)
        action();
    if (!m_opt.showSuccessFeedback)
        return;
    setDidSucceed(true, TStyle::Button::enterMs);
    // Every press schedules its own reset; none is cancelled.
    TClock::after(this, TStyle::Button::confirmMs, [this] { setDidSucceed(false, TStyle::Button::leaveMs); });
}

void TIconBtn::setDidSucceed(bool on, int durationMs)
{
    m_success->animateTo(on ? 1 : 0, durationMs, TMotion::easeOut());
    if (on == m_didSucceed)
        return;
    m_didSucceed = on;
    syncBubble();
    update();
    Q_EMIT didSucceedChanged(on);
}

void TIconBtn::syncBubble()
{
    // Runs on every step of the success animation, so position and fade are refreshed on each
    // step.
    const qreal fade = m_success->value();
    if (fade <= 0 || !m_opt.tooltip || !isVisible()) {
        // QPointer clears m_bubble once the bubble is deleted, so the next step with fade above
        // zero builds a new one.
        delete m_bubble;
        return;
    }
    QWidget *host = window();
    if (!m_bubble)
        m_bubble = new TSuccessBubble(bubbleText(*m_opt.tooltip), m_opt.dark, host);
    // The button's rectangle is mapped into window coordinates because the bubble is a child of
    // the window, not of the button.
    m_bubble->placeOver(QRect(mapTo(host, QPoint(0, 0)), size()), TStyle::Bubble::lift);
    m_bubble->setFade(fade);
    m_bubble->raise();
    m_bubble->show();
}

void TIconBtn::paintEvent(QPaintEvent *)
{
    const TTheme t(m_opt.dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal h = m_hoverLight->value();
    // Linear mix from rest to hover alpha: with h at 0.5 the alpha lies halfway between the two.
    const qreal fillAlpha = m_opt.dark ? S::restAlphaDark + (S::hoverAlphaDark - S::restAlphaDark) * h
                                       : S::restAlphaLight + (S::hoverAlphaLight - S::restAlphaLight) * h;
    const QColor fill = m_opt.dark ? QColor::fromRgbF(1, 1, 1, float(fillAlpha))
                                   : QColor::fromRgbF(10 / 255.f, 18 / 255.f, 19 / 255.f, float(fillAlpha));
    const QRectF box(0, 0, S::side, S::side);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, S::radius, S::radius);
    // Insetting by half the border width keeps the stroke inside the box, and the radius shrinks
    // by the same amount so the outline follows the fill's corners.
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairline(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);

    const qreal progress = m_success->value();
    const qreal scale = 1 + (S::successScale - 1) * progress;
    const QPointF centre = box.center();
    const QColor normal = m_opt.danger ? t.red() : t.textMuted();
    // Crossfade: at progress 0.25 the icon paints at opacity 0.75 and the check at 0.25, both
    // scaled by 1 + (successScale - 1) x 0.25; at either end only one is drawn.
    if (progress < 1) {
        p.setOpacity(1 - progress);
        TIconPainter::paint(p, m_opt.icon, S::iconSize * scale, centre, normal);
    }
    if (progress > 0) {
        p.setOpacity(progress);
        TIconPainter::paint(p, TIcon::check, S::iconSize * scale, centre, t.green());
    }
}

TSuccessBubble *TIconBtn::bubble() const { return m_bubble.data(); }
