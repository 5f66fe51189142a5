/*
 * Provides the shared look of the library's menus and dialogs: one opaque window colour per theme,
 * used by both the menu stylesheet and the dialog palette. It also makes menu icons at two pixel
 * ratios and builds menu text that shows arbitrary strings literally.
 */
#include "Features/Meetings/Library/LibraryChrome.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace LibraryChrome {

QColor solidWindow(bool dark) { return dark ? QColor(0x1A, 0x1F, 0x22) : QColor(0xF6, 0xF7, 0xF7); }

namespace {
    QString rgba(const QColor &c)
    {
        // The alpha is written with three decimals; an opaque colour gives "rgba(r,g,b,1.000)".
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
    }
} // namespace

void styleMenu(QMenu *menu, bool dark)
{
    const TTheme t(dark);
    QColor selected = t.accent();
    selected.setAlphaF(0.22f);
    menu->setFont(TFont::display(13, QFont::Normal));
    // %3 appears twice, so the menu border and its separators share hairlineStrong.
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                       "QMenu::item { padding: 5px 18px 5px 8px; border-radius: 4px; }"
                       "QMenu::item:selected { background: %4; }"
                       "QMenu::item:disabled { color: %5; }"
                       "QMenu::icon { padding-left: 6px; }"
                       "QMenu::separator { height: 1px; background: %3; margin: 4px 6px; }")
            .arg(rgba(solidWindow(dark)), rgba(t.text()), rgba(t.hairlineStrong()), rgba(selected), rgba(t.textDim())));
}

void styleDialog(QWidget *dialog, bool dark)
{
    const TTheme t(dark);
    QPalette pal = dialog->palette();
    const QColor window = solidWindow(dark);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, t.text());
    pal.setColor(QPalette::Base, dark ? QColor(0x24, 0x29, 0x2C) : QColor(Qt::white));
    pal.setColor(QPalette::AlternateBase, window);
    pal.setColor(QPalette::Text, t.text());
    pal.setColor(QPalette::PlaceholderText, t.textDim());
    pal.setColor(QPalette::Button, dark ? QColor(0x2A, 0x30, 0x33) : QColor(0xE9, 0xEB, 0xEC));
    pal.setColor(QPalette::ButtonText, t.text());
    pal.setColor(QPalette::Highlight, t.accent());
    pal.setColor(QPalette::HighlightedText, TTheme::onAccent());
    dialog->setPalette(pal);
    // Without auto fill, the Window colour set above would not be painted behind the dialog.
    dialog->setAutoFillBackground(true);
}

QIcon menuIcon(TIcon icon, const QColor &color)
{
    constexpr int side = 16;
    QIcon out;
    // 16-pixel and 32-pixel pixmaps let QIcon choose the sharp one for the screen's ratio. The
    // glyph is drawn at size 12, centred in the 16-point square.
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap pm(int(side * ratio), int(side * ratio));
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        TIconPainter::paint(p, icon, 12, QPointF(side / 2.0, side / 2.0), color);
        p.end();
        out.addPixmap(pm);
    }
    return out;
}

// Caps the text at 500 characters, turns tabs and line breaks into spaces, and elides it to 320
// pixels in the menu font. Only then is each '&' doubled, so the width is measured on the shown
// text. For example, "R&D" becomes "R&&D", which QMenu shows as "R&D" with no shortcut.
QString literalMenuText(const QString &text)
{
    QString flat = text.left(500);
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\t'), QLatin1Char(' '));
    flat = QFontMetricsF(TFont::display(13, QFont::Normal)).elidedText(flat, Qt::ElideRight, 320);
    flat.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return flat;
}

} // namespace LibraryChrome
