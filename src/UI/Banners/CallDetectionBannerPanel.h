#pragma once

#include <QWidget>

// The call banner's window: frameless, above other windows, shown without
// activating the program; it takes the keyboard only when clicked.
class CallDetectionBannerPanel : public QWidget
{
    Q_OBJECT

public:
    CallDetectionBannerPanel(QWidget *rootView, QSize size);

    QWidget *rootView() const { return m_root; }

private:
    QWidget *m_root;
};
