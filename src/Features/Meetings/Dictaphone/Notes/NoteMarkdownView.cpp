/*
 * A read-only QTextBrowser that renders NoteMarkdown blocks into a single QTextDocument and
 * reports that document's height at a given width. Both constructors run setUp and then build; one
 * parses raw text, the other takes blocks already parsed, such as a column's stretch. build fills
 * a new document with block formats for spacing and with character formats from parseInline's
 * runs, then installs it. heightForWidth rewraps the document at the asked width, and fitHeight
 * applies the result when the width changes. Clicked links are not followed inside the browser;
 * they are opened through BrowserOpener.
 */
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"

#include "Core/Session/AuthSession.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"
#include "Platform/System/BrowserOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

namespace {
// NoteMarkdownColumn's estimate repeats these spacings and heading sizes, so its guesses track
// them only while both agree.
constexpr qreal kBlockSpacing = 11;
constexpr qreal kItemSpacing = 6;
constexpr qreal kBulletGap = 8;
constexpr qreal kHeadingTopPadding = 4;
constexpr qreal kHeading2Size = 15;
constexpr qreal kHeading3Size = 13.5;
constexpr qreal kParagraphLineSpacing = 4;
constexpr qreal kItemLineSpacing = 3;
// The width of the detail view's reading column, where long notes are read.
constexpr int kFallbackWidth = 616;
} // namespace

NoteMarkdownView::NoteMarkdownView(const QString &text, const TTheme &t, qreal bodySize, QWidget *parent)
    : QTextBrowser(parent)
    , m_text(text)
    , m_theme(t)
    , m_bodySize(bodySize)
{
    setUp();
    build(NoteMarkdown::parse(m_text));
}

NoteMarkdownView::NoteMarkdownView(QList<NoteMarkdown::Block> blocks, const TTheme &t, qreal bodySize, QWidget *parent)
    : QTextBrowser(parent)
    , m_theme(t)
    , m_bodySize(bodySize)
{
    setUp();
    build(blocks);
}

void NoteMarkdownView::setUp()
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width to wrap at is set here, from the layout's question, never
    // from passing sizes: every layout of a long note costs.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Until a layout asks, the text wraps at the fallback width.
    setLineWrapColumnOrWidth(kFallbackWidth);
    // The browser does not navigate its own document on a click; anchorClicked is still emitted
    // and handled below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The background is transparent so the parent's background shows through.
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, m_theme.text());
    pal.setColor(QPalette::Link, m_theme.accent());
    setPalette(pal);
    connect(this, &QTextBrowser::anchorClicked, this,
        [](const QUrl &url) { BrowserOpener::openWebPage(url, AuthSession::shared().baseURL()); });
}

void NoteMarkdownView::build(const QList<NoteMarkdown::Block> &blocks)
{
    // Filled before it is shown here: a document in a view is laid out
    // again at every insertion.
    auto *doc = new QTextDocument(this);
    doc->setDocumentMargin(0);
    const QFont body = TFont::display(m_bodySize, QFont::Normal);
    doc->setDefaultFont(body);
    const QString mono = TFont::mono(m_bodySize).family();

    QTextCursor cursor(doc);
    bool first = true;
    // The first block reuses the document's initial empty block by setting its format, with no top
    // margin. Later blocks are inserted with their margin. A lineSpacing of 0 keeps the font's own
    // line height.
    auto startBlock = [&](qreal topMargin, qreal lineSpacing) {
        QTextBlockFormat block;
        block.setTopMargin(first ? 0 : topMargin);
        if (lineSpacing > 0)
            block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        return block;
    };
    auto insertInline = [&](const QString &text, const QFont &font) {
        for (const NoteMarkdown::InlineRun &run : NoteMarkdown::parseInline(text)) {
            QTextCharFormat format;
            // The font comes first, and weight, italic, strike-out and family are laid over it. A
            // code run changes only the family, so the size of a heading or body text is kept.
            format.setFont(font);
            format.setForeground(m_theme.text());
            if (run.strong)
                format.setFontWeight(QFont::Bold);
            if (run.emphasis)
                format.setFontItalic(true);
            if (run.strike)
                format.setFontStrikeOut(true);
            if (run.code)
                format.setFontFamilies({ mono });
            if (!run.link.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(run.link);
                // Links replace the text colour with the accent colour and are underlined.
                format.setForeground(m_theme.accent());
                format.setFontUnderline(true);
            }
            cursor.insertText(run.text, format);
        }
    };

    // This is the hanging indent: the width of the bullet glyph plus an 8 px gap. A 5 px glyph
    // gives 13 px.
    const qreal bulletIndent = QFontMetricsF(body).horizontalAdvance(QStringLiteral("\u2022")) + kBulletGap;
    for (const NoteMarkdown::Block &b : blocks) {
        switch (b.kind) {
        case NoteMarkdown::Block::Kind::heading: {
            startBlock(kBlockSpacing + kHeadingTopPadding, 0);
            // A heading that opens the document still gets its 4 px of padding, where startBlock
            // had set 0.
            if (cursor.blockNumber() == 0) {
                QTextBlockFormat padded = cursor.blockFormat();
                padded.setTopMargin(kHeadingTopPadding);
                cursor.setBlockFormat(padded);
            }
            insertInline(b.text, TFont::display(b.level <= 2 ? kHeading2Size : kHeading3Size, QFont::DemiBold));
            break;
        }
        case NoteMarkdown::Block::Kind::paragraph:
            startBlock(kBlockSpacing, kParagraphLineSpacing);
            insertInline(b.text, body);
            break;
        case NoteMarkdown::Block::Kind::bullets:
            for (qsizetype i = 0; i < b.items.size(); ++i) {
                startBlock(i == 0 ? kBlockSpacing : kItemSpacing, kItemLineSpacing);
                // A hanging indent: the glyph, then the text on a tab stop
                // that wrapped lines line up with.
                QTextBlockFormat item = cursor.blockFormat();
                // The left margin and the negative text indent bring the first line back to x = 0
                // for the glyph. The tab stop then sends the text after "\t" to where wrapped
                // lines begin.
                item.setLeftMargin(bulletIndent);
                item.setTextIndent(-bulletIndent);
                item.setTabPositions({ QTextOption::Tab(bulletIndent, QTextOption::LeftTab) });
                cursor.setBlockFormat(item);
                QTextCharFormat glyph;
                glyph.setFont(body);
                glyph.setForeground(m_theme.accent());
                cursor.insertText(QStringLiteral("\u2022\t"), glyph);
                insertInline(b.items.at(i), body);
            }
            break;
        }
    }
    setDocument(doc);
}

int NoteMarkdownView::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    // The document is rewrapped only when the width differs, which avoids a costly relayout on
    // repeated queries. const_cast is needed because this override is const but changes the wrap
    // width.
    if (doc->textWidth() != width)
        const_cast<NoteMarkdownView *>(this)->setLineWrapColumnOrWidth(width);
    return qCeil(doc->size().height());
}

// Before it has a width, the height of the last layout (none yet: a
// guess of one line): laying a long note out at a width it will never have
// would cost as much as the real layout.
QSize NoteMarkdownView::sizeHint() const
{
    // Three cases: the current width while visible, then the last width laid out, then the
    // fallback width with one line's height.
    const qreal laidOut = document()->textWidth();
    if (isVisible() && width() > 0)
        return { width(), heightForWidth(width()) };
    if (laidOut > 0)
        return { qCeil(laidOut), qCeil(document()->size().height()) };
    return { kFallbackWidth, QFontMetrics(document()->defaultFont()).height() };
}

QSize NoteMarkdownView::minimumSizeHint() const { return { 0, sizeHint().height() }; }

void NoteMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A hidden view is not resized here; only visible views refit after a width change.
    if (isVisible() && event->oldSize().width() != event->size().width())
        fitHeight();
}

void NoteMarkdownView::fitHeight()
{
    // The viewport's width is preferred, with the widget's width used while the viewport has none.
    const int h = heightForWidth(viewport()->width() > 0 ? viewport()->width() : width());
    // updateGeometry runs even when the height is unchanged, so the layout asks heightForWidth
    // again.
    if (h != height())
        setFixedHeight(h);
    updateGeometry();
}
