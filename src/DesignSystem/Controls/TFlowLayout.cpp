/*
 * Arranges visible items left to right and wraps to a new line when the next item would pass the
 * available width. Each item sits at its size hint and is vertically centred within its line. One
 * routine, arrange, serves both measuring and placing: heightForWidth calls it without applying
 * geometry, and setGeometry calls it to position the items. The layout owns its items and deletes
 * them on destruction.
 */
#include "DesignSystem/Controls/TFlowLayout.h"

#include <QWidget>

TFlowLayout::TFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
}

TFlowLayout::~TFlowLayout()
{
    // takeAt(0) removes the front item each time until it returns null on an empty list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *TFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *TFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

// Measures the height the items would take at this width without moving any of them.
int TFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize TFlowLayout::minimumSize() const
{
    // As narrow as the widest item, which then stands on a line of its own.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size.grownBy(m);
}

QSize TFlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? m_horizontalSpacing : 0);
        height = qMax(height, hint.height());
    }
    return QSize(width, height).grownBy(contentsMargins());
}

void TFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem *> line;
    int lineWidth = 0;
    int lineHeight = 0;
    int y = area.y();

    auto flush = [&] {
        if (line.isEmpty())
            return;
        if (apply) {
            int x = area.x();
            for (QLayoutItem *item : std::as_const(line)) {
                const QSize hint = item->sizeHint();
                // Items shorter than the line are centred vertically within it.
                item->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2), hint));
                x += hint.width() + m_horizontalSpacing;
            }
        }
        y += lineHeight + m_verticalSpacing;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };

    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item on a line needs only its own width; later ones also need the horizontal
        // spacing.
        const int needed = line.isEmpty() ? hint.width() : lineWidth + m_horizontalSpacing + hint.width();
        // A line wraps only when it already holds an item, so an item wider than the area still
        // gets a line of its own.
        if (!line.isEmpty() && needed > area.width()) {
            flush();
            line << item;
            lineWidth = hint.width();
        } else {
            line << item;
            lineWidth = needed;
        }
        lineHeight = qMax(lineHeight, hint.height());
    }
    // This must be checked before the last flush, which always advances y. It is true when any
    // visible item was placed, either in the pending line or in earlier flushed lines.
    const bool any = !line.isEmpty() || y > area.y();
    flush();
    const QMargins m = contentsMargins();
    // Every flush adds the vertical spacing after its line, so the last one is removed. Lines of
    // height 20 and 30 with spacing 5 end y 60 below the top, giving a used height of 55.
    const int used = any ? y - m_verticalSpacing - area.y() : 0;
    return used + m.top() + m.bottom();
}
