#include "UI/Tray/MenuBarIconEngine.h"

#include "UI/Tray/MenuBarStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace S = MenuBarStyle::Icon;

namespace {
// A tray asks for one or two sizes; more than this means it changed its
// mind, and the oldest pictures are not needed again.
constexpr int kSizesKept = 4;
} // namespace

MenuBarIconEngine::MenuBarIconEngine(MenuBarIconFrame frame)
    : m_frame(std::move(frame))
{
}

QPixmap MenuBarIconEngine::square(int side)
{
    side = std::max(1, side);
    for (const QPixmap &pm : std::as_const(m_drawn))
        if (pm.width() == side)
            return pm;
    // A copy of the drawing, not the drawing itself: a painted image keeps its
    // paint engine (several times the pixels' size) for as long as it lives.
    QPixmap pm = QPixmap::fromImage(m_frame.render(side / S::canvas).copy());
    pm.setDevicePixelRatio(1);
    ++m_renders;
    if (m_drawn.size() >= kSizesKept)
        m_drawn.removeFirst();
    m_drawn << pm;
    return pm;
}

void MenuBarIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const int logical = std::min(rect.width(), rect.height());
    QPixmap pm = square(int(std::lround(logical * dpr)));
    pm.setDevicePixelRatio(dpr);
    const QRectF target(
        rect.x() + (rect.width() - logical) / 2.0, rect.y() + (rect.height() - logical) / 2.0, logical, logical);
    painter->drawPixmap(target, pm, QRectF(pm.rect()));
}

QSize MenuBarIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
}

QPixmap MenuBarIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    return square(std::min(size.width(), size.height()));
}

QPixmap MenuBarIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal)
{
    // The size is in device pixels already; QIcon sets the ratio on the result.
    return pixmap(size, mode, state);
}

QList<QSize> MenuBarIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    const int side = int(S::canvas);
    return { QSize(side, side), QSize(2 * side, 2 * side) };
}

QString MenuBarIconEngine::key() const { return QStringLiteral("talvona-tray-frame"); }

QIconEngine *MenuBarIconEngine::clone() const { return new MenuBarIconEngine(m_frame); }
