/*
 * Draws one chat bubble and lays out its content inside a full-width row widget. bubbleRect
 * derives the bubble from the row width, textHeight measures the wrapped text and caches it per
 * width, and place() puts either the BubbleText editor or the typing dots inside the padded rect.
 * Every change of text, failure flag or theme goes through textChanged(), which clears the cache,
 * swaps which child is visible and repositions. paintEvent draws only the rounded fill and border;
 * the children draw on top of it.
 */
#include "Features/Meetings/Chat/MeetingChatBubbleView.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Chat/TypingIndicator.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace {

// Read-only, selectable text whose own menu speaks Russian.
class BubbleText : public QTextEdit
{
public:
    explicit BubbleText(QWidget *parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setCursorWidth(0);
        setFocusPolicy(Qt::ClickFocus);
        // A zero margin keeps the document's measured size equal to the text itself; the bubble's
        // padding comes from kPadX and kPadY instead.
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        viewport()->setCursor(Qt::IBeamCursor);
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        // Copy is enabled only while something is selected; select-all is always enabled.
        QAction *copy = menu.addAction(QStringLiteral("Копировать"), this, &QTextEdit::copy);
        copy->setEnabled(textCursor().hasSelection());
        menu.addAction(QStringLiteral("Выделить всё"), this, &QTextEdit::selectAll);
        menu.exec(event->globalPos());
    }
    // The thread scrolls, never the bubble.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

} // namespace

// The dots start in the initial theme's muted colour. applyLook() at the end ends in
// textChanged(), so a new answer bubble with no text starts in the waiting state.
MeetingChatBubbleView::MeetingChatBubbleView(bool question, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_question(question)
    , m_dark(dark)
    , m_textView(new BubbleText(this))
    , m_dots(new TypingIndicator(TTheme(dark).textMuted(), this))
{
    m_textView->setFont(TFont::display(kFontSize, QFont::Normal));
    m_textView->document()->setDefaultFont(m_textView->font());
    // Every edit, whether setPlainText or appendText's cursor insert, reaches textChanged(), so
    // streamed chunks relayout the bubble without an explicit call.
    connect(m_textView->document(), &QTextDocument::contentsChanged, this, &MeetingChatBubbleView::textChanged);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    TTheme::followAccent(this);
    applyLook();
}

QString MeetingChatBubbleView::text() const { return m_textView->toPlainText(); }

bool MeetingChatBubbleView::isWaiting() const { return !m_question && !m_failed && m_textView->document()->isEmpty(); }

void MeetingChatBubbleView::setText(const QString &text, bool failed)
{
    // Only a change of the failed flag needs new colours. applyLook() itself ends in
    // textChanged(), so exactly one of the two branches below is enough.
    const bool lookChanged = failed != m_failed;
    m_failed = failed;
    // An identical text is skipped so the document is not replaced, which would also lose any
    // selection in it.
    if (text != m_textView->toPlainText())
        m_textView->setPlainText(text);
    if (lookChanged)
        applyLook();
    else
        textChanged();
}

void MeetingChatBubbleView::appendText(const QString &delta)
{
    if (delta.isEmpty())
        return;
    // A separate cursor at the end inserts the delta, so the reader's own selection stays where it
    // is.
    QTextCursor cursor(m_textView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(delta);
}

void MeetingChatBubbleView::setDark(bool dark)
{
    m_dark = dark;
    applyLook();
}

void MeetingChatBubbleView::applyLook()
{
    const TTheme t(m_dark);
    QPalette pal = m_textView->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, m_failed ? t.red() : t.text());
    pal.setColor(QPalette::Highlight, t.accentSoft());
    pal.setColor(QPalette::HighlightedText, t.text());
    m_textView->setPalette(pal);
    m_dots->setColor(t.textMuted());
    textChanged();
}

void MeetingChatBubbleView::textChanged()
{
    // Every width from bubbleRect is at least 1, because w is at least 2*kPadX+1, so -1 forces the
    // next textHeight() to measure again.
    m_cachedWidth = -1;
    const bool waiting = isWaiting();
    m_textView->setVisible(!waiting);
    m_dots->setVisible(waiting);
    updateGeometry();
    place();
    update();
}

QRect MeetingChatBubbleView::bubbleRect(int rowWidth) const
{
    // Worked cases: a 400 row gives min(460, 352) = 352; a 600 row gives 460; a 40 row gives
    // max(27, -8) = 27, which still leaves one pixel of text width.
    int w = qMax(2 * kPadX + 1, qMin(kMaxWidth, rowWidth - kFreeSide));
    int h;
    if (isWaiting()) {
        const QSize dots = m_dots->sizeHint();
        w = dots.width() + 2 * kPadX;
        h = dots.height() + 2 * kPadY;
    } else {
        h = textHeight(w - 2 * kPadX) + 2 * kPadY;
    }
    const int x = m_question ? rowWidth - w : 0;
    return QRect(x, 0, w, h);
}

int MeetingChatBubbleView::textHeight(int textWidth) const
{
    // One width is cached, so repeated heightForWidth calls at the same width return without
    // touching the document.
    if (textWidth == m_cachedWidth)
        return m_cachedHeight;
    QTextDocument *doc = m_textView->document();
    if (!qFuzzyCompare(doc->textWidth(), qreal(textWidth)))
        doc->setTextWidth(textWidth);
    m_cachedWidth = textWidth;
    // Rounds up so the last line is never clipped: a height of 53.2 becomes 54.
    m_cachedHeight = int(std::ceil(doc->size().height()));
    return m_cachedHeight;
}

int MeetingChatBubbleView::heightForWidth(int width) const { return bubbleRect(width).height(); }

QSize MeetingChatBubbleView::sizeHint() const
{
    const int w = kMaxWidth + kFreeSide;
    return QSize(w, heightForWidth(w));
}

QSize MeetingChatBubbleView::minimumSizeHint() const { return QSize(kFreeSide + 2 * kPadX + 40, 2 * kPadY + 6); }

void MeetingChatBubbleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void MeetingChatBubbleView::place()
{
    const QRect bubble = bubbleRect(width());
    const QRect inner = bubble.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    if (isWaiting()) {
        const QSize dots = m_dots->sizeHint();
        m_dots->setGeometry(QRect(inner.topLeft(), dots));
    } else {
        m_textView->setGeometry(inner);
    }
}

void MeetingChatBubbleView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TTheme t(m_dark);
    // The stroke is centred on the path, so insetting by half its width keeps it inside the
    // widget.
    const qreal inset = TStyle::borderWidth / 2;
    const QRectF r = QRectF(bubbleRect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    QColor stroke;
    if (m_question) {
        p.fillPath(path, t.accentSoft());
        stroke = t.accent();
        stroke.setAlphaF(0.35f);
    } else {
        p.fillPath(path, t.cardBg());
        stroke = t.hairline();
    }
    p.setPen(QPen(stroke, TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
