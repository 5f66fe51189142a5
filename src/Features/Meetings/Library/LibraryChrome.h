#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QMenu;
class QWidget;

// The meetings screen's menus and dialogs in the colours of the appearance the
// screen is drawn in, whatever the desktop's widget style is.
namespace LibraryChrome {

// An opaque window colour for menus and dialogs.
QColor solidWindow(bool dark);
void styleMenu(QMenu *menu, bool dark);
void styleDialog(QWidget *dialog, bool dark);
// One of our icons, tinted, for a menu entry.
QIcon menuIcon(TIcon icon, const QColor &color);
// A menu entry's text shown as it is: "&" is not a shortcut mark, long texts
// end in "…".
QString literalMenuText(const QString &text);

} // namespace LibraryChrome
