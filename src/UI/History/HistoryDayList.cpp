/*
 * Lays out the history's day groups in one widget of fixed height. setGroups takes the new groups,
 * reuses the HistoryRow already made for each dictation id, and makes new rows whose tap callback
 * forwards their id to onTap. relayout then stacks header bands and rows from top to bottom,
 * records each header's rectangle and fixes the widget's height to the total. paintEvent draws
 * only the headers: the label, the count and a hairline between them. Rows are child widgets and
 * paint themselves, and setDark passes the theme flag down to each of them.
 */
#include "UI/History/HistoryDayList.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/History/HistoryRow.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace H = MainWindowStyle::History;

namespace {
// headerHeight and paintEvent both take their fonts from here, so the measured band height and the
// painted text agree.
QFont dayFont() { return TFont::kerned(TFont::display(H::dayFontSize, QFont::DemiBold), H::dayKerning); }
QFont countFont() { return TFont::mono(H::countFontSize); }
} // namespace

HistoryDayList::HistoryDayList(bool dark, HistoryStore *store, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_store(store)
{
    // The width follows the parent, while relayout fixes the height to the stacked content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString HistoryDayList::headerLabel(const HistoryDayGroup &group) { return group.day.toUpper(); }

QString HistoryDayList::headerCount(const HistoryDayGroup &group) { return QString::number(group.items.size()); }

int HistoryDayList::headerHeight() const
{
    // The band is as tall as the taller of the two fonts' line heights, rounded up so neither text
    // is clipped.
    return int(std::ceil(std::max(QFontMetricsF(dayFont()).height(), QFontMetricsF(countFont()).height())));
}

void HistoryDayList::setDark(bool dark)
{
    // An unchanged flag returns early, so rows are not restyled and repainted for nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    for (HistoryRow *row : std::as_const(m_rows))
        row->setDark(dark);
    update();
}

void HistoryDayList::setGroups(const QList<HistoryDayGroup> &groups)
{
    m_groups = groups;
    // Rows still wanted move from m_rows into kept; whatever remains in m_rows afterwards belongs
    // to dictations no longer listed.
    QHash<QUuid, HistoryRow *> kept;
    for (const HistoryDayGroup &group : std::as_const(m_groups)) {
        for (const HistoryItem &item : group.items) {
            // take removes the entry, which is what leaves only the dropped rows behind in m_rows.
            HistoryRow *row = m_rows.take(item.id);
            if (!row) {
                row = new HistoryRow(item, m_dark, m_store, this);
                // The id is copied into the callback because the item reference points into
                // m_groups, which the next setGroups replaces. onTap is checked at call time, so
                // it may be assigned after the rows exist.
                const QUuid id = item.id;
                row->onTap = [this, id] {
                    if (onTap)
                        onTap(id);
                };
            } else {
                // setItem repaints only when the item really differs, so unchanged rows cost
                // nothing here.
                row->setItem(item);
            }
            kept.insert(item.id, row);
        }
    }
    // A row may be in the middle of its own delete click: let it finish first.
    for (HistoryRow *gone : std::as_const(m_rows)) {
        // The row is hidden now, so it disappears at once and takes no more pointer events while
        // it waits for deletion.
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    // relayout runs before show, so new rows appear at their place rather than at the widget's
    // origin.
    relayout();
    for (HistoryRow *row : std::as_const(m_rows))
        row->show();
    // Header rectangles were just recomputed, so the painted headers must be redrawn.
    update();
}

// An id with no row shown gives null.
HistoryRow *HistoryDayList::rowFor(const QUuid &id) const { return m_rows.value(id, nullptr); }

QList<HistoryRow *> HistoryDayList::shownRows() const
{
    QList<HistoryRow *> out;
    // The order comes from m_groups, not from the hash, whose order is arbitrary.
    for (const HistoryDayGroup &group : m_groups) {
        for (const HistoryItem &item : group.items)
            out.append(m_rows.value(item.id));
    }
    return out;
}

// The height adds up the list padding, each header, the spacing and each row. For example, groups
// of two rows and one row give listPadTop + 2 headers + groupSpacing + 2 groupInnerSpacing + 3
// rows + 1 rowSpacing + listPadBottom.
void HistoryDayList::relayout()
{
    const int rowH = HistoryRow::rowHeight();
    const int headerH = headerHeight();
    const int w = width();
    int y = H::listPadTop;
    m_headerRects.clear();
    for (int g = 0; g < m_groups.size(); ++g) {
        if (g > 0)
            y += H::groupSpacing;
        m_headerRects.append(QRect(0, y, w, headerH));
        y += headerH + H::groupInnerSpacing;
        const QList<HistoryItem> &items = m_groups.at(g).items;
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                y += H::rowSpacing;
            // An item without a row still reserves its slot, so the rows below keep the same
            // positions.
            if (HistoryRow *row = m_rows.value(items.at(i).id))
                row->setGeometry(0, y, w, rowH);
            y += rowH;
        }
    }
    y += H::listPadBottom;
    // The height changes only when it moves. setFixedHeight causes a resize, and that resize's
    // relayout finds the same height and stops there.
    if (y != m_contentHeight) {
        m_contentHeight = y;
        setFixedHeight(y);
        updateGeometry();
    }
}

// The width is only a hint; the height is the laid-out content.
QSize HistoryDayList::sizeHint() const { return QSize(320, m_contentHeight); }

// A change of width stretches every row and header band, so everything is placed again.
void HistoryDayList::resizeEvent(QResizeEvent *) { relayout(); }

void HistoryDayList::paintEvent(QPaintEvent *event)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont day = dayFont();
    const QFont count = countFont();
    const QFontMetricsF dayMetrics(day);
    const QFontMetricsF countMetrics(count);
    for (int g = 0; g < m_groups.size(); ++g) {
        // value gives an empty rectangle for a group not laid out yet; it intersects nothing and
        // is skipped.
        const QRect band = m_headerRects.value(g);
        if (!event->rect().intersects(band))
            continue;
        const QString label = headerLabel(m_groups.at(g));
        const QString number = headerCount(m_groups.at(g));
        const qreal labelW = dayMetrics.horizontalAdvance(label);
        const qreal countW = countMetrics.horizontalAdvance(number);

        p.setFont(day);
        p.setPen(t.textMuted());
        // The label's box is its measured width plus one pixel, so the text fits its box.
        p.drawText(QRectF(band.left(), band.top(), labelW + 1, band.height()), Qt::AlignLeft | Qt::AlignVCenter, label);

        p.setFont(count);
        p.setPen(t.textDim());
        // QRect::right is width minus one, so right() + 1 is the band's true right edge; the count
        // is right-aligned against it.
        p.drawText(QRectF(band.right() + 1 - countW - 1, band.top(), countW + 1, band.height()),
            Qt::AlignRight | Qt::AlignVCenter, number);

        // The hairline fills the gap between label and count, leaving groupHeaderSpacing on each
        // side.
        const qreal lineLeft = band.left() + labelW + H::groupHeaderSpacing;
        const qreal lineRight = band.right() + 1 - countW - H::groupHeaderSpacing;
        // When the band is too narrow for a gap, no line is drawn.
        if (lineRight > lineLeft) {
            const qreal thick = MainWindowStyle::Window::dividerWidth;
            p.fillRect(
                QRectF(lineLeft, band.center().y() + 0.5 - thick / 2, lineRight - lineLeft, thick), t.hairline());
        }
    }
}
