#pragma once

#include "UI/Banners/FloatingBannerPanel.h"

// The call banner's window (see FloatingBannerPanel).
class CallDetectionBannerPanel : public FloatingBannerPanel
{
    Q_OBJECT

public:
    CallDetectionBannerPanel(QWidget *rootView, QSize size);
};
