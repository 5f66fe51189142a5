/*
 * Draws a one-pixel-high, full-width divider whose colour follows the dark flag; setDark only
 * repaints, since the colour is read from the theme at each paint.
 */
#include "DesignSystem/Controls/THairline.h"

#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QPainter>

THairline::THairline(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void THairline::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

void THairline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fill spans the width but only the thickness of the row's height.
    p.fillRect(QRectF(0, 0, width(), TStyle::Hairline::thickness), TTheme(m_dark).hairline());
}
