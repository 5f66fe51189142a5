/*
 * Restyles a scroll area's vertical bar as a narrow bar on a transparent track. Its handle takes
 * the theme's dim text colour, alpha included, and the arrow buttons are given zero height.
 */
#include "UI/Shell/ScrollIndicator.h"

#include "DesignSystem/Theme/TTheme.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace ScrollIndicator {

void apply(QAbstractScrollArea *area, bool dark)
{
    const TTheme t(dark);
    const QColor handle = t.textDim();
    const QString css = QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(%1,%2,%3,%4); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                            .arg(handle.red())
                            .arg(handle.green())
                            .arg(handle.blue())
                            .arg(handle.alpha());
    // Set on the bar itself, so it must be applied again after an appearance change to recolour
    // the handle.
    area->verticalScrollBar()->setStyleSheet(css);
}

} // namespace ScrollIndicator
