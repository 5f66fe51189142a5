#include "UI/Banners/CallDetectionBannerPanel.h"

#include "UI/Banners/CallDetectionBannerStyle.h"

// Passes the call banner's outer padding and corner radius to the shared floating panel.
CallDetectionBannerPanel::CallDetectionBannerPanel(QWidget *rootView, QSize size)
    : FloatingBannerPanel(rootView, size, int(CallDetectionBannerStyle::outerPad), CallDetectionBannerStyle::radius)
{
}
