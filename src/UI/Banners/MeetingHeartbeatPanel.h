#pragma once

#include "UI/Banners/FloatingBannerPanel.h"

// The still-on-the-call card's window, made like the call banner's (see
// FloatingBannerPanel).
class MeetingHeartbeatPanel : public FloatingBannerPanel
{
    Q_OBJECT

public:
    MeetingHeartbeatPanel(QWidget *rootView, QSize size);

    // Top-right corner 12 points inside the primary screen's free area (the
    // screen without panels and docks); without a screen nothing moves.
    void repositionTopRight();
};
