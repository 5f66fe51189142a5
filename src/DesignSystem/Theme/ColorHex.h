#pragma once

#include <QColor>
#include <QtGlobal>

// An sRGB colour from 0xRRGGBB; bits above the low 24 are ignored.
QColor colorFromHex(quint32 hex, qreal alpha = 1.0);
