/*
 * Draws three fixed-colour dots in a row, vertically centred. The widget is fixed at its size hint
 * and lets every mouse event pass through.
 */
#include "DesignSystem/Controls/TTrafficLights.h"

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TStyle.h"

#include <QPainter>

namespace S = TStyle::TrafficLights;

TTrafficLights::TTrafficLights(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

// Three dot widths plus the two gaps between them.
QSize TTrafficLights::sizeHint() const { return QSize(int(3 * S::dot + 2 * S::spacing), int(S::dot)); }

void TTrafficLights::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const quint32 colours[] = { 0xFF5F57, 0xFEBC2E, 0x28C840 };
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colorFromHex(colours[i]));
        // Dot i starts at i × (dot + spacing), so the last dot ends exactly at the size hint's
        // width.
        p.drawEllipse(QRectF(i * (S::dot + S::spacing), (height() - S::dot) / 2, S::dot, S::dot));
    }
}
