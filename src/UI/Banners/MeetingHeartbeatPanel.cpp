/*
 * Places the heartbeat card's floating window in the top-right corner of the primary screen, with
 * the heartbeat style's margin and radius for the card shape.
 */
#include "UI/Banners/MeetingHeartbeatPanel.h"

#include "UI/Banners/MeetingHeartbeatStyle.h"

#include <QGuiApplication>
#include <QScreen>

MeetingHeartbeatPanel::MeetingHeartbeatPanel(QWidget *rootView, QSize size)
    : FloatingBannerPanel(rootView, size, int(MeetingHeartbeatStyle::outerPad), MeetingHeartbeatStyle::radius)
{
}

void MeetingHeartbeatPanel::repositionTopRight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A free area 1920 wide from x 0 with a 356-wide panel puts the left edge at 1920 − 356 − 12 =
    // 1552.
    const QRect free = screen->availableGeometry();
    const int inset = MeetingHeartbeatStyle::screenInset;
    // QRect::right() is the last pixel column, one short of the edge.
    move(free.x() + free.width() - width() - inset, free.y() + inset);
}
