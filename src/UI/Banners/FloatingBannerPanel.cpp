/*
 * Builds the top-level window that holds a banner's root view and, when no compositor blends
 * windows, masks it to the card's rounded rectangle. The root view is reparented into a
 * margin-free layout so it fills the window, and each resize recomputes the mask from the inset
 * and radius fixed at construction.
 */
#include "UI/Banners/FloatingBannerPanel.h"

#include "Platform/Windows/CompositorProbe.h"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

FloatingBannerPanel::FloatingBannerPanel(QWidget *rootView, QSize size, int cardInset, qreal cardRadius)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint)
    , m_root(rootView)
    , m_cardInset(cardInset)
    , m_cardRadius(cardRadius)
    , m_shaped(!CompositorProbe::shared().isCompositing())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Talvona"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    rootView->setParent(this);
    box->addWidget(rootView);
    resize(size);
}

void FloatingBannerPanel::orderFront()
{
    if (!isVisible())
        show();
    raise();
}

void FloatingBannerPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyShape();
}

void FloatingBannerPanel::applyShape()
{
    if (!m_shaped)
        return;
    const QRect card = rect().adjusted(m_cardInset, m_cardInset, -m_cardInset, -m_cardInset);
    // With an inset of 8, a window 16 or fewer pixels across leaves an empty card, so no mask is
    // set and any earlier one stays.
    if (card.isEmpty())
        return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), m_cardRadius, m_cardRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
