/*
 * Lays out and paints the history header. On every resize, arrange checks whether the title block,
 * a minimum spacer, the search field at its minimum width and the filter at its preferred width
 * fit on one line. If they do, all share one row; if not, the title sits above a row of controls.
 * Both child widgets are placed by hand, and the widget fixes its own height. paintEvent draws
 * only the two title lines, inside titleBlockRect, which reads the same wide flag.
 */
#include "UI/History/HistoryHeader.h"

#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/History/HistorySearchField.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QPainter>

#include <cmath>

namespace H = MainWindowStyle::History;

namespace {
// Function-local statics are built once and returned by reference.
const QString &eyebrow()
{
    static const QString s = QStringLiteral("ИСТОРИЯ");
    return s;
}
const QString &title()
{
    static const QString s = QStringLiteral("Транскрипции");
    return s;
}
QFont eyebrowFont() { return TFont::kerned(TFont::display(H::eyebrowSize, QFont::DemiBold), H::eyebrowKerning); }
QFont titleFont() { return TFont::kerned(TFont::display(H::titleSize, QFont::Bold), H::titleKerning); }
} // namespace

HistoryHeader::HistoryHeader(bool dark, const QStringList &filterOptions, const QString &filter, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_search(new HistorySearchField(dark, this))
    , m_filter(new TSegmented(filterOptions, filter, dark, false, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    arrange();
}

void HistoryHeader::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_search->setDark(dark);
    m_filter->setDark(dark);
    update();
}

QSize HistoryHeader::titleBlockSize() const
{
    const QFontMetricsF e(eyebrowFont());
    const QFontMetricsF t(titleFont());
    const qreal w = std::max(e.horizontalAdvance(eyebrow()), t.horizontalAdvance(title()));
    const qreal h = e.height() + H::titleSpacing + t.height();
    // The block is as wide as the wider line plus one pixel, and as tall as both lines plus
    // titleSpacing, rounded up.
    return QSize(int(std::ceil(w)) + 1, int(std::ceil(h)));
}

bool HistoryHeader::wideFits(int width) const
{
    // The sum is the title, wideSpacing, spacerMin, wideSpacing, the search minimum, wideSpacing
    // and the filter; a width exactly equal to it still counts as fitting.
    const int need = titleBlockSize().width() + H::wideSpacing + H::spacerMin + H::wideSpacing
        + m_search->minimumWidthHint() + H::wideSpacing + m_filter->sizeHint().width();
    return need <= width;
}

QRect HistoryHeader::titleBlockRect() const
{
    const QSize s = titleBlockSize();
    if (m_wide) {
        // In wide mode the title is centred vertically in a row as tall as its tallest part.
        const int rowH = std::max({ s.height(), m_search->height(), m_filter->sizeHint().height() });
        return QRect(QPoint(0, (rowH - s.height()) / 2), s);
    }
    return QRect(QPoint(0, 0), s);
}

QSize HistoryHeader::sizeHint() const
{
    const QSize title = titleBlockSize();
    const int rowH = std::max(H::searchHeight, m_filter->sizeHint().height());
    // The preferred width gives the search field its full maximum width.
    return QSize(title.width() + m_filter->sizeHint().width() + H::searchMaxWidth + 3 * H::wideSpacing + H::spacerMin,
        std::max(title.height(), rowH));
}

QSize HistoryHeader::minimumSizeHint() const
{
    // The minimum is the narrow layout's control row; the height reported is the current one.
    return QSize(m_search->minimumWidthHint() + H::narrowSpacing + m_filter->sizeHint().width(), height());
}

void HistoryHeader::resizeEvent(QResizeEvent *) { arrange(); }

void HistoryHeader::arrange()
{
    const int w = width();
    // m_wide is set before anything is placed, because titleBlockRect and paintEvent read it.
    m_wide = wideFits(w);
    const QSize title = titleBlockSize();
    const QSize seg = m_filter->sizeHint();
    const int controlsH = std::max(H::searchHeight, seg.height());
    int total;
    if (m_wide) {
        total = std::max(title.height(), controlsH);
        const int segX = w - seg.width();
        m_filter->setGeometry(segX, (total - seg.height()) / 2, seg.width(), seg.height());
        // room is the width left between the filter and the title with its spacer. Because
        // wideFits held, room is at least the search minimum, and searchMaxWidth caps it. The
        // search field hugs the filter, and any extra width stays in the spacer on the left.
        const int room = segX - H::wideSpacing - (title.width() + H::wideSpacing + H::spacerMin + H::wideSpacing);
        const int searchW = std::clamp(room, m_search->minimumWidthHint(), H::searchMaxWidth);
        m_search->setGeometry(segX - H::wideSpacing - searchW, (total - H::searchHeight) / 2, searchW, H::searchHeight);
    } else {
        const int top = title.height() + H::narrowSpacing;
        total = top + controlsH;
        const int segX = w - seg.width();
        m_filter->setGeometry(segX, top + (controlsH - seg.height()) / 2, seg.width(), seg.height());
        // In narrow mode the search field runs from the left edge to the filter, and its width
        // never goes below zero.
        m_search->setGeometry(
            0, top + (controlsH - H::searchHeight) / 2, std::max(0, segX - H::narrowSpacing), H::searchHeight);
    }
    // The height is changed only when it differs, so a resize that changes only the width does not
    // fix the height again.
    if (height() != total)
        setFixedHeight(total);
    update();
}

void HistoryHeader::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect block = titleBlockRect();
    const QFont e = eyebrowFont();
    const QFont ti = titleFont();
    const qreal eh = QFontMetricsF(e).height();
    p.setFont(e);
    p.setPen(t.textMuted());
    // The boxes are two pixels wider than the block, leaving slack around the measured width.
    p.drawText(QRectF(block.left(), block.top(), block.width() + 2, eh), Qt::AlignLeft | Qt::AlignVCenter, eyebrow());
    p.setFont(ti);
    p.setPen(t.text());
    // The title starts below the eyebrow's height plus titleSpacing, the same sum that
    // titleBlockSize uses.
    p.drawText(QRectF(block.left(), block.top() + eh + H::titleSpacing, block.width() + 2, QFontMetricsF(ti).height()),
        Qt::AlignLeft | Qt::AlignVCenter, title());
}
