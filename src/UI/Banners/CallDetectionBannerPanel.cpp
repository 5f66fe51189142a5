#include "UI/Banners/CallDetectionBannerPanel.h"

#include <QVBoxLayout>

CallDetectionBannerPanel::CallDetectionBannerPanel(QWidget *rootView, QSize size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_root(rootView)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    rootView->setParent(this);
    box->addWidget(rootView);
    resize(size);
}
