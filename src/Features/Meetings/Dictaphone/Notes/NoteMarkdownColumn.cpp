/*
 * Shows a note's blocks as a column of stretches and creates a NoteMarkdownView only for stretches
 * near the visible part. The constructor cuts the parsed blocks into stretches. heightForWidth
 * adds up each stretch's real height, or its estimate while it has no view, with kBlockSpacing
 * between stretches. fill runs on show, on width changes, on every value change of the enclosing
 * scroll area's scroll bar, and after a paint that touches a waiting stretch. It creates views
 * within kLookAhead of what is visible, then place sets every stretch's y and height and fixes the
 * column's height. m_filling stops re-entry: fill's own setValue on the scroll bar emits
 * valueChanged, which calls fill again.
 */
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownColumn.h"

#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QtMath>

namespace {
// Block spacing of the note; stretches are spaced as their blocks would be.
constexpr int kBlockSpacing = 11;
// About half a screen of a wide window per stretch.
constexpr qsizetype kStretchChars = 1500;
// How far beyond the visible part stretches are laid out ahead of scrolling.
constexpr int kLookAhead = 500;
// Used by sizeHint before the widget has a width; it matches NoteMarkdownView's fallback wrap
// width.
constexpr int kFallbackWidth = 616;

// Only the text is counted: the heading level is ignored, and bullets count the characters of
// their items alone.
qsizetype charsOf(const NoteMarkdown::Block &b)
{
    if (b.kind != NoteMarkdown::Block::Kind::bullets)
        return b.text.size();
    qsizetype n = 0;
    for (const QString &item : b.items)
        n += item.size();
    return n;
}
} // namespace

NoteMarkdownColumn::NoteMarkdownColumn(const QString &text, const TTheme &t, qreal bodySize, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_theme(t)
    , m_bodySize(bodySize)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A stretch is closed once it reaches kStretchChars, and blocks are never split. For blocks of
    // 1000, 700 and 200 characters, the first stretch holds 1700 and the last holds 200. A single
    // huge block makes one large stretch.
    Stretch current;
    for (NoteMarkdown::Block &b : NoteMarkdown::parse(text)) {
        current.chars += charsOf(b);
        current.blocks.append(std::move(b));
        if (current.chars >= kStretchChars) {
            m_stretches.append(std::move(current));
            current = Stretch();
        }
    }
    // The remainder becomes the last stretch. Empty text gives no stretches, so the column's
    // height is 0.
    if (!current.blocks.isEmpty())
        m_stretches.append(std::move(current));
}

int NoteMarkdownColumn::laidOutCount() const
{
    int n = 0;
    for (const Stretch &s : m_stretches)
        n += s.view ? 1 : 0;
    return n;
}

QList<NoteMarkdownView *> NoteMarkdownColumn::views() const
{
    QList<NoteMarkdownView *> out;
    for (const Stretch &s : m_stretches) {
        if (s.view)
            out.append(s.view);
    }
    return out;
}

// Lines of average characters at the width, line by line, as the view would
// space them; close enough that the scroll bar barely moves when a stretch
// is laid out for real.
int NoteMarkdownColumn::estimate(const Stretch &s, int width) const
{
    const QFontMetricsF body(TFont::display(m_bodySize, QFont::Normal));
    const qreal avg = body.averageCharWidth();
    auto lines = [&](qsizetype chars, qreal charWidth, qreal w) {
        // Each line count is at least 1, and the width is taken as at least 40. For example, 300
        // characters at 7 px each in 616 px give ceil(2100 / 616) = 4 lines.
        return qMax<qreal>(1, qCeil(chars * charWidth / qMax<qreal>(w, 40)));
    };
    qreal h = 0;
    bool first = true;
    for (const NoteMarkdown::Block &b : s.blocks) {
        switch (b.kind) {
        case NoteMarkdown::Block::Kind::heading: {
            const QFontMetricsF fm(TFont::display(b.level <= 2 ? 15 : 13.5, QFont::DemiBold));
            // This mirrors the view: a heading gets 4 px of padding, plus block spacing unless it
            // comes first.
            h += (first ? 4 : kBlockSpacing + 4) + lines(b.text.size(), fm.averageCharWidth(), width) * fm.height();
            break;
        }
        case NoteMarkdown::Block::Kind::paragraph:
            h += (first ? 0 : kBlockSpacing) + lines(b.text.size(), avg, width) * (body.height() + 4);
            break;
        case NoteMarkdown::Block::Kind::bullets:
            for (qsizetype i = 0; i < b.items.size(); ++i) {
                // The gap is 0 for a first item that opens the stretch, 11 for the first item of a
                // later block, and 6 between items. The width is narrowed by roughly the bullet's
                // hanging indent.
                h += (first && i == 0 ? 0
                             : i == 0 ? kBlockSpacing
                                      : 6)
                    + lines(b.items[i].size(), avg, width - 2 * avg - 8) * (body.height() + 3);
            }
            break;
        }
        first = false;
    }
    return qCeil(h);
}

int NoteMarkdownColumn::stretchHeight(const Stretch &s, int width) const
{
    // A stretch's real height is used once its view exists; before that its height is estimated.
    return s.view ? s.view->heightForWidth(width) : estimate(s, width);
}

int NoteMarkdownColumn::heightForWidth(int width) const
{
    int h = 0;
    for (qsizetype i = 0; i < m_stretches.size(); ++i)
        h += (i ? kBlockSpacing : 0) + stretchHeight(m_stretches[i], width);
    return h;
}

QSize NoteMarkdownColumn::sizeHint() const
{
    const int w = width() > 0 ? width() : kFallbackWidth;
    return { w, heightForWidth(w) };
}

QSize NoteMarkdownColumn::minimumSizeHint() const { return { 0, sizeHint().height() }; }

void NoteMarkdownColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a new width can change heights. The height changes that place itself makes do not
    // refill.
    if (event->oldSize().width() != event->size().width())
        fill();
}

void NoteMarkdownColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The scroll area is looked up when the widget is shown, so that the first fill covers what is
    // visible.
    followScrolling();
    fill();
}

void NoteMarkdownColumn::paintEvent(QPaintEvent *event)
{
    // A stretch still waiting shows up here when the window jumped to it
    // without scrolling (a resize, a key); it is laid out right after.
    for (const Stretch &s : std::as_const(m_stretches)) {
        // s.y and s.height come from the last place(). fill is deferred to the event loop, so
        // views are created and geometry changes outside painting.
        if (!s.view && event->rect().intersects(QRect(0, s.y, width(), s.height))) {
            QTimer::singleShot(0, this, &NoteMarkdownColumn::fill);
            break;
        }
    }
}

void NoteMarkdownColumn::followScrolling()
{
    // Once the scroll bar is found, later shows do not connect it again.
    if (m_scrollBar)
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            m_scrollBar = area->verticalScrollBar();
            connect(m_scrollBar, &QScrollBar::valueChanged, this, &NoteMarkdownColumn::fill);
            return;
        }
    }
}

void NoteMarkdownColumn::fill()
{
    if (m_filling || width() <= 0)
        return;
    m_filling = true;
    const int w = width();
    // Without a window yet, the first screen; otherwise what is visible.
    QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    if (visible.isEmpty() && !isVisible())
        visible = QRect(0, 0, w, 900);
    int shiftAbove = 0;
    if (!visible.isEmpty()) {
        const QRect wanted = visible.adjusted(0, -kLookAhead, 0, kLookAhead);
        int y = 0;
        for (qsizetype i = 0; i < m_stretches.size(); ++i) {
            Stretch &s = m_stretches[i];
            y += i ? kBlockSpacing : 0;
            const int before = stretchHeight(s, w);
            // before is the estimate, since the stretch has no view yet.
            if (!s.view && wanted.intersects(QRect(0, y, w, before))) {
                s.view = new NoteMarkdownView(s.blocks, m_theme, m_bodySize, this);
                const int after = s.view->heightForWidth(w);
                // A stretch above the visible part grows or shrinks: keep
                // what the user reads where it is.
                if (y + before <= visible.top())
                    shiftAbove += after - before;
                s.view->show();
            }
            // The stretch's new height is added, so the stretches below are tested at positions
            // consistent with the views just made.
            y += stretchHeight(s, w);
        }
    }
    place();
    updateGeometry();
    // The scroll bar moves only after the stretches are placed and the column resized.
    if (shiftAbove != 0 && m_scrollBar)
        m_scrollBar->setValue(m_scrollBar->value() + shiftAbove);
    m_filling = false;
}

void NoteMarkdownColumn::place()
{
    const int w = width();
    int y = 0;
    for (qsizetype i = 0; i < m_stretches.size(); ++i) {
        Stretch &s = m_stretches[i];
        y += i ? kBlockSpacing : 0;
        s.y = y;
        s.height = stretchHeight(s, w);
        if (s.view)
            s.view->setGeometry(0, y, w, s.height);
        y += s.height;
    }
    // The height is set only when it changes, since each call resizes the column.
    if (height() != y)
        setFixedHeight(y);
}
