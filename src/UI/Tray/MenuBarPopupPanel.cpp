/*
 * Hosts one content widget in a frameless, always-on-top tool window that never takes focus and
 * fills it edge to edge through a zero-margin layout. Every resize reshapes the window: with a
 * compositor the mask is cleared and the translucent background shows the content's own rounded
 * card; without one the window is clipped to a rounded rectangle of the pop-up radius. After
 * reshaping, it emits resized so owners can reposition it.
 */
#include "UI/Tray/MenuBarPopupPanel.h"

#include "Platform/Windows/CompositorProbe.h"
#include "UI/Tray/MenuBarStyle.h"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

MenuBarPopupPanel::MenuBarPopupPanel(QWidget *content, QSize size)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
    , m_content(content)
    , m_composited(CompositorProbe::shared().isCompositing())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the panel, so the same instance and its content can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    content->setParent(this);
    box->addWidget(content);
    resize(size);
}

void MenuBarPopupPanel::fitContent()
{
    m_content->adjustSize();
    resize(m_content->size());
}

void MenuBarPopupPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base handler, so rect() already holds the new size the mask is built from.
    shape();
    Q_EMIT resized();
}

void MenuBarPopupPanel::shape()
{
    // Without a compositor the transparent corners would show black.
    if (m_composited) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), MenuBarStyle::Popup::radius, MenuBarStyle::Popup::radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
