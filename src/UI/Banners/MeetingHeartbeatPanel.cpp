#include "UI/Banners/MeetingHeartbeatPanel.h"

#include "UI/Banners/MeetingHeartbeatStyle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

MeetingHeartbeatPanel::MeetingHeartbeatPanel(QWidget *rootView, QSize size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_root(rootView)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    rootView->setParent(this);
    box->addWidget(rootView);
    resize(size);
}

void MeetingHeartbeatPanel::repositionTopRight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const int inset = MeetingHeartbeatStyle::screenInset;
    // QRect::right() is the last pixel column, one short of the edge.
    move(free.x() + free.width() - width() - inset, free.y() + inset);
}
