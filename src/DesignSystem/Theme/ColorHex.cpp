#include "DesignSystem/Theme/ColorHex.h"

QColor colorFromHex(quint32 hex, qreal alpha)
{
    const int red = int((hex >> 16) & 0xFF);
    const int green = int((hex >> 8) & 0xFF);
    const int blue = int(hex & 0xFF);
    return QColor::fromRgbF(
        float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(qBound(0.0, alpha, 1.0)));
}
