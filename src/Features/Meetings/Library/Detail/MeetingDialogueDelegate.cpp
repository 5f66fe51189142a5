/*
 * Paints each transcript row as a header line, with the bracketed time in dim monospace followed
 * by the speaker's name in that speaker's colour, cut with an ellipsis, and the utterance wrapped
 * beneath it. sizeHint and paint both lay the text out through wrapText, so the measured height
 * and the painted lines come from the same wrapping code. Row heights are cached in m_heights and
 * are thrown away whenever the text width changes or the row count stops matching the cache. On
 * edit, a read-only QPlainTextEdit is placed over the text area, using the same padding, header
 * height and gap constants that paint uses.
 */
#include "Features/Meetings/Library/Detail/MeetingDialogueDelegate.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/Detail/MeetingDialogueModel.h"

#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <cmath>

namespace {

QFont timeFont() { return TFont::mono(11); }
QFont nameFont() { return TFont::display(12, QFont::DemiBold); }
QFont textFont() { return TFont::display(13, QFont::Normal); }

// Height of `text` wrapped at `width`, painting it at `origin` when asked.
qreal wrapText(const QString &text, qreal width, QPainter *painter = nullptr, QPointF origin = {})
{
    // Splits the text on '\n' and lays each paragraph out with its own QTextLayout. Line positions
    // keep counting from the running y of the whole text, so drawing every layout at the same
    // origin stacks the paragraphs under one another.
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Clamped to at least 1 so a zero or negative width still produces lines instead of an
            // empty layout.
            line.setLineWidth(std::max<qreal>(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
            any = true;
        }
        layout.endLayout();
        // An empty paragraph creates no line at all. It still adds one font height, so "a\n\nb"
        // takes three line heights and the blank line shows.
        if (!any)
            y += fm.height();
        // Drawn only after endLayout, and only when a painter is passed. Measuring calls from
        // sizeHint pass none.
        if (painter)
            layout.draw(painter, origin);
    }
    return y;
}

} // namespace

MeetingDialogueDelegate::MeetingDialogueDelegate(QListView *view, bool dark)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_dark(dark)
{
}

void MeetingDialogueDelegate::setDark(bool dark) { m_dark = dark; }

// The next sizeHint re-measures every row. The value -1 never equals a real width, so that check
// fails too.
void MeetingDialogueDelegate::invalidate()
{
    m_heights.clear();
    m_measuredWidth = -1;
}

// The viewport width minus the side padding on both sides, but never below 40. For example, 300
// gives 264, and 50 gives 40 instead of 14.
int MeetingDialogueDelegate::textWidth() const { return std::max(40, m_view->viewport()->width() - 2 * kPadX); }

int MeetingDialogueDelegate::headerHeight() const
{
    // Time and name share one line, so the header is the taller of the two fonts' line heights,
    // rounded up.
    return int(std::ceil(std::max(QFontMetricsF(timeFont()).height(), QFontMetricsF(nameFont()).height())));
}

QSize MeetingDialogueDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = textWidth();
    // Wrapping depends on width, so a new width makes every cached height stale.
    if (width != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    const int rows = index.model()->rowCount();
    // A size mismatch rebuilds the cache with -1 meaning "not measured". This catches added or
    // removed rows but not changed text at the same count; invalidate covers that case.
    if (m_heights.size() != rows)
        m_heights = QVector<int>(rows, -1);
    int &h = m_heights[index.row()];
    if (h < 0) {
        const QString text = index.data(MeetingDialogueModel::TextRole).toString();
        // The height is padding, header, gap, the wrapped text rounded up, then padding. With a 16
        // px header and two 17 px lines this gives 7+16+4+34+7 = 68.
        h = kPadY + headerHeight() + kLineGap + int(std::ceil(wrapText(text, width))) + kPadY;
    }
    // Rows always claim the full viewport width, so paint's rect matches the width the text was
    // measured at.
    return { m_view->viewport()->width(), h };
}

void MeetingDialogueDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TTheme t(m_dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRect r = option.rect;
    // The selection highlight is inset 6 px at the sides and 1 px at the top and bottom, with 8 px
    // corners.
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(t.accentSoft());
        painter->drawRoundedRect(QRectF(r).adjusted(6, 1, -6, -1), 8, 8);
    }
    const int headerH = headerHeight();
    qreal x = r.left() + kPadX;
    const qreal top = r.top() + kPadY;

    const QString time = index.data(MeetingDialogueModel::TimeRole).toString();
    painter->setFont(timeFont());
    painter->setPen(t.textDim());
    const qreal timeW = QFontMetricsF(timeFont()).horizontalAdvance(time);
    painter->drawText(QRectF(x, top, timeW + 1, headerH), Qt::AlignLeft | Qt::AlignVCenter, time);
    // The name starts 8 px after the measured width of the time.
    x += timeW + 8;

    const QString name = index.data(MeetingDialogueModel::NameRole).toString();
    painter->setFont(nameFont());
    painter->setPen(index.data(MeetingDialogueModel::ColorRole).value<QColor>());
    // The name box runs to the right padding, and the name is elided to exactly that width.
    const QRectF nameRect(x, top, r.right() - kPadX - x, headerH);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont()).elidedText(name, Qt::ElideRight, nameRect.width()));

    painter->setPen(t.text());
    painter->setFont(textFont());
    const QString text = index.data(MeetingDialogueModel::TextRole).toString();
    // This wraps at the row width minus padding, which is the width sizeHint measured with as long
    // as the row spans the viewport.
    wrapText(text, r.width() - 2 * kPadX, painter, QPointF(r.left() + kPadX, top + headerH + kLineGap));
    painter->restore();
}

QWidget *MeetingDialogueDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    const TTheme t(m_dark);
    // The editor has no frame and no scroll bars, uses the same font and wrap mode, and has a zero
    // document margin. Its lines therefore fall where the painted lines were. The palette follows
    // the theme so the selection uses the accent colour.
    auto *editor = new QPlainTextEdit(parent);
    editor->setReadOnly(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(textFont());
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->document()->setDocumentMargin(0);
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, t.surface());
    pal.setColor(QPalette::Text, t.text());
    pal.setColor(QPalette::Highlight, t.accent());
    pal.setColor(QPalette::HighlightedText, TTheme::onAccent());
    editor->setPalette(pal);
    return editor;
}

void MeetingDialogueDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The static_cast relies on createEditor always returning a QPlainTextEdit.
    auto *text = static_cast<QPlainTextEdit *>(editor);
    text->setPlainText(index.data(MeetingDialogueModel::TextRole).toString());
    // The whole utterance starts selected, ready to copy or to narrow down.
    text->selectAll();
}

void MeetingDialogueDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QRect r = option.rect;
    // The top of the painted text: the row top plus padding, header and gap.
    const int top = r.top() + kPadY + headerHeight() + kLineGap;
    // The editor is widened by 2 px on each side and starts 1 px higher, and its bottom follows
    // the row's bottom padding.
    editor->setGeometry(QRect(r.left() + kPadX - 2, top - 1, r.width() - 2 * kPadX + 4, r.bottom() - kPadY - top + 3));
}
