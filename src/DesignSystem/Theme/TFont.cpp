/*
 * Builds the system UI and fixed-width fonts at a size given in logical pixels, converting it to
 * points through the primary screen's logical DPI.
 */
#include "DesignSystem/Theme/TFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace {
qreal logicalDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal dpi = screen->logicalDotsPerInchY();
        if (dpi > 0)
            return dpi;
    }
    // Used when there is no screen or the screen reports no DPI.
    return 96.0;
}

QFont sized(QFont font, qreal size, QFont::Weight weight)
{
    // For example, 13 at 96 DPI becomes 9.75 points. The 0.01 floor keeps the size positive, since
    // Qt ignores point sizes of zero or less.
    font.setPointSizeF(std::max<qreal>(size, 0.01) * 72.0 / logicalDpi());
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}
} // namespace

QFont TFont::display(qreal size, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size, weight);
}

QFont TFont::mono(qreal size, QFont::Weight weight)
{
    QFont font = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size, weight);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont TFont::kerned(QFont font, qreal spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}
