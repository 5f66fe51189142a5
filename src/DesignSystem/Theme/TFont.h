#pragma once

#include <QFont>
#include <QtGlobal>

// The two type styles. Sizes are in points, which are Qt logical pixels: a
// 13-point font is 13 logical pixels high, whatever the font DPI setting says.
class TFont
{
public:
    TFont() = delete;

    // The system UI font.
    static QFont display(qreal size, QFont::Weight weight = QFont::DemiBold);
    // The system fixed-width font.
    static QFont mono(qreal size, QFont::Weight weight = QFont::Medium);

    // Same font with an absolute letter spacing (kerning) in points.
    static QFont kerned(QFont font, qreal spacing);
};
