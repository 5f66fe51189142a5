/*
 * Tests the NoteMarkdown parser and NoteMarkdownView. Data rows feed parse (blocks) and
 * parseInline (styled runs) and compare their output through the two describe overloads, which
 * turn it into short text. Other tests check the HTML escaping of toHtml and linear running time
 * on megabyte lines. Link tests check that a clicked link reaches the browser opener only for
 * https web addresses, and the last test checks the text document the view builds. initTestCase
 * installs a FakeBrowserOpener first, so link clicks are recorded and never opened.
 */
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"
#include "DesignSystem/Theme/TFont.h"
#include "FakeBrowserOpener.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

using NoteMarkdown::Block;
using NoteMarkdown::InlineRun;

namespace {

// One line per block: "h2:text", "h3:text", "p:text", "ul:a|b|c".
QString describe(const QList<Block> &blocks)
{
    QStringList out;
    for (const Block &b : blocks) {
        switch (b.kind) {
        case Block::Kind::heading:
            out << QStringLiteral("h%1:%2").arg(b.level).arg(b.text);
            break;
        case Block::Kind::paragraph:
            out << QStringLiteral("p:") + b.text;
            break;
        case Block::Kind::bullets:
            // Bullet items are joined with '|', so "- a\n- b" reads "ul:a|b". Headings show their
            // level, so "# T" reads "h2:T".
            out << QStringLiteral("ul:") + b.items.join(u'|');
            break;
        }
    }
    return out.join(u'\n');
}

// Plain runs as their text; styled runs as flags{text}, flags from b (strong),
// i (emphasis), s (strike), c (code) and @dest for a link.
QString describe(const QList<InlineRun> &runs)
{
    QString out;
    for (const InlineRun &r : runs) {
        QString flags;
        if (r.strong)
            flags += u'b';
        if (r.emphasis)
            flags += u'i';
        if (r.strike)
            flags += u's';
        if (r.code)
            flags += u'c';
        if (!r.link.isEmpty())
            flags += u'@' + r.link;
        // Flags are appended in the fixed order b, i, s, c, @link. A run that is both strong and
        // emphasised reads "bi{x}", and a run without flags is its bare text.
        out += flags.isEmpty() ? r.text : flags + u'{' + r.text + u'}';
    }
    return out;
}

} // namespace

class NoteMarkdownTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed once for the whole class. linkOpensOnlyWebAddresses casts BrowserOpener::shared()
    // back to FakeBrowserOpener, so it depends on this having run.
    void initTestCase() { BrowserOpener::install(std::make_unique<FakeBrowserOpener>()); }

    void parsesBlocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("blocks");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only blank and space lines") << "\n  \n\t\n\u00a0\n"
                                                    << "";
        // Lines of one paragraph are joined with a single space.
        QTest::newRow("two lines join") << "one\ntwo"
                                        << "p:one two";
        QTest::newRow("blank line splits") << "one\n\ntwo"
                                           << "p:one\np:two";
        QTest::newRow("lines trimmed before joining") << "  one \t\n\ttwo  "
                                                      << "p:one two";
        QTest::newRow("crlf like lf") << "# T\r\n- a\r\n- b\r\n\r\nx\r\ny"
                                      << "h2:T\nul:a|b\np:x y";
        // Only LF and CRLF end a line; a lone CR stays inside the paragraph text.
        QTest::newRow("lone cr is no break") << "a\rb"
                                             << "p:a\rb";
        // Both "#" and "##" give level 2, "###" gives level 3, and four hashes are plain text.
        QTest::newRow("heading levels") << "# one\n## two\n### three\n#### four"
                                        << "h2:one\nh2:two\nh3:three\np:#### four";
        // Hyphen, star, bullet sign, en dash and em dash all start items of the same list.
        QTest::newRow("five bullet prefixes one list") << "- a\n* b\n\u2022 c\n\u2013 d\n\u2014 e"
                                                       << "ul:a|b|c|d|e";
        QTest::newRow("blank line splits lists") << "- a\n\n- b"
                                                 << "ul:a\nul:b";
        QTest::newRow("bullet then plain") << "- a\nplain"
                                           << "ul:a\np:plain";
        QTest::newRow("plain then bullet") << "plain\n- a"
                                           << "p:plain\nul:a";
        // A heading ends the open paragraph and the open list.
        QTest::newRow("heading closes paragraph and list") << "p1\np2\n## H\n- a\n### G"
                                                           << "p:p1 p2\nh2:H\nul:a\nh3:G";
        QTest::newRow("indented heading and bullet") << "   ## H\n    - a"
                                                     << "h2:H\nul:a";
        // A marker needs a space after it; otherwise the line is ordinary paragraph text.
        QTest::newRow("marker without space is text") << "#word\n-word\n**bold** start"
                                                      << "p:#word -word **bold** start";
        // A marker with nothing after it is paragraph text, trimmed like any other line.
        QTest::newRow("bare marker is paragraph") << "- \n# \n-   "
                                                  << "p:- # -";
        // Only the single space after the marker is removed; further spaces stay in the item.
        QTest::newRow("item keeps inner space") << "-  x"
                                                << "ul: x";
        QTest::newRow("heading keeps inner space") << "##  x"
                                                   << "h2: x";
        QTest::newRow("numbered and quote stay plain") << "1. first\n2) second\n> quoted"
                                                       << "p:1. first 2) second > quoted";
        QTest::newRow("fence and rule stay plain") << "```\ncode\n```\n---"
                                                   << "p:``` code ``` ---";
        // A combining mark right after "- " keeps the line as paragraph text, not a bullet item.
        QTest::newRow("combining mark after prefix") << "- \u0301x"
                                                     << "p:- \u0301x";
        // An indented line after an item starts a new paragraph; items never continue onto the
        // next line.
        QTest::newRow("no continuation of items") << "- a\n  continued"
                                                  << "ul:a\np:continued";
    }

    void parsesBlocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, blocks);
        // Compares the described block list with the expected text of the row.
        QCOMPARE(describe(NoteMarkdown::parse(text)), blocks);
    }

    void stylesInline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("plain") << "just text"
                               << "just text";
        QTest::newRow("emphasis and strong") << "*a* _b_ **c** __d__"
                                             << "i{a} i{b} b{c} b{d}";
        QTest::newRow("strong and emphasis together") << "***x***"
                                                      << "bi{x}";
        // Emphasis inside strong splits the text into three runs: strong, strong with emphasis,
        // strong.
        QTest::newRow("nested") << "**a *b* c**"
                                << "b{a }bi{b}b{ c}";
        QTest::newRow("strong across joined lines") << "**one two**"
                                                    << "b{one two}";
        QTest::newRow("unmatched strong") << "**open and never closed"
                                          << "**open and never closed";
        // Of the three stars, two pair up as emphasis around "a" and one is left as literal text.
        QTest::newRow("unbalanced mix") << "**a*"
                                        << "*i{a}";
        QTest::newRow("spaced marks are literal") << "a * b * c"
                                                  << "a * b * c";
        // Underscores between letters stay literal, while stars inside a word still emphasise
        // (next row).
        QTest::newRow("intraword underscore") << "snake_case_name"
                                              << "snake_case_name";
        QTest::newRow("intraword star") << "un*frigging*believable"
                                        << "uni{frigging}believable";
        // Single and double tildes strike; a run of three tildes stays literal.
        QTest::newRow("strike") << "~~gone~~ ~x~ ~~~no~~~"
                                << "s{gone} s{x} ~~~no~~~";
        QTest::newRow("code") << "use `a*b*` here"
                              << "use c{a*b*} here";
        // A double-backtick span can hold a single backtick.
        QTest::newRow("code with double ticks") << "``a ` b``"
                                                << "c{a ` b}";
        QTest::newRow("code strips one space each side") << "` x `"
                                                         << "c{x}";
        QTest::newRow("unclosed code") << "`open"
                                       << "`open";
        QTest::newRow("link") << "see [site](https://example.com/a?b=1)"
                              << "see @https://example.com/a?b=1{site}";
        // Each run of a link's text carries the link, including the styled ones.
        QTest::newRow("styled link text") << "[**bold** link](http://x.ru)"
                                          << "b@http://x.ru{bold}@http://x.ru{ link}";
        // Balanced parentheses belong to the destination, so the final period stays outside the
        // link.
        QTest::newRow("parens in destination") << "[w](https://w.org/A_(b))."
                                               << "@https://w.org/A_(b){w}.";
        QTest::newRow("nested brackets") << "[a [b] c](http://u)"
                                         << "@http://u{a [b] c}";
        // The inner link is taken and the outer brackets and destination stay as text.
        QTest::newRow("no link in link") << "[a [b](http://in) c](http://out)"
                                         << "[a @http://in{b} c](http://out)";
        // A destination with a space, an empty one or an unclosed one (next rows) makes no link.
        QTest::newRow("space in destination") << "[a](http://x y)"
                                              << "[a](http://x y)";
        QTest::newRow("empty destination") << "[a]()"
                                           << "[a]()";
        QTest::newRow("unclosed destination") << "[a](http://x"
                                              << "[a](http://x";
        QTest::newRow("stray brackets") << "] [ ]["
                                        << "] [ ][";
        // Only an address in angle brackets becomes an autolink, with itself as its text; "<b>"
        // stays text.
        QTest::newRow("autolink") << "<https://a.ru/x> and <b>"
                                  << "@https://a.ru/x{https://a.ru/x} and <b>";
        // A backslash removes itself only before punctuation; "\a" stays as written.
        QTest::newRow("backslash escapes") << "\\*not\\* \\[x\\] \\a"
                                           << "*not* [x] \\a";
        QTest::newRow("whitespace kept") << "a   b\tc"
                                         << "a   b\tc";
        // Emphasis wraps the link run too, giving an italic run that also carries the link.
        QTest::newRow("emphasis over link") << "*see [x](http://u)*"
                                            << "i{see }i@http://u{x}";
    }

    void stylesInline()
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QCOMPARE(describe(NoteMarkdown::parseInline(text)), runs);
    }

    // No character of a note becomes markup, whatever styling surrounds it.
    void escapesRichText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mustContain");
        QTest::addColumn<QString>("mustNotContain");
        // Each row lists a piece that must appear in the HTML and a raw piece that must not.
        QTest::newRow("tags") << "<b>x</b> <img src=a>"
                              << "&lt;b&gt;x&lt;/b&gt; &lt;img src=a&gt;"
                              << "<img";
        QTest::newRow("entities") << "a & b &amp;"
                                  << "a &amp; b &amp;amp;"
                                  << "& b";
        QTest::newRow("quote in link") << "[x](http://a\"onclick=b)"
                                       << "http://a&quot;onclick=b"
                                       << "a\"onclick";
        QTest::newRow("tag inside strong") << "**<i>**"
                                           << "<b>&lt;i&gt;</b>"
                                           << "<i>";
        // Control characters come out as U+FFFD instead of being passed into the HTML.
        QTest::newRow("control characters") << QString("a\x01"
                                                       "b\x7f"
                                                       "c")
                                            << "a\uFFFDb\uFFFDc"
                                            << "\x01";
    }

    void escapesRichText()
    {
        QFETCH(QString, text);
        QFETCH(QString, mustContain);
        QFETCH(QString, mustNotContain);
        // Converts the parsed runs of one line with an empty second argument and searches the
        // resulting HTML string.
        const QString html = NoteMarkdown::toHtml(NoteMarkdown::parseInline(text), {});
        QVERIFY2(html.contains(mustContain), qPrintable(html));
        QVERIFY2(!html.contains(mustNotContain), qPrintable(html));
    }

    // A megabyte of marks that never close is styled in linear time.
    void hostileLinesStayFast_data()
    {
        QTest::addColumn<QString>("text");
        // Each row is about a million characters: 4 × 250000, 3 × 330000, 1 × 1000000, 5 × 200000
        // and 4 × 250000.
        QTest::newRow("openers") << QString("**a ").repeated(250000);
        QTest::newRow("link starts") << QString("[](").repeated(330000);
        QTest::newRow("brackets") << QString("[").repeated(1000000);
        QTest::newRow("ticks") << QString("`a``b").repeated(200000);
        QTest::newRow("underscores") << QString("_a _").repeated(250000);
    }

    void hostileLinesStayFast()
    {
        QFETCH(QString, text);
        QElapsedTimer timer;
        timer.start();
        const QList<InlineRun> runs = NoteMarkdown::parseInline(text);
        QString joined;
        for (const InlineRun &r : runs)
            joined += r.text;
        // The runs must carry text, so the test cannot pass by returning nothing.
        QVERIFY(!joined.isEmpty());
        // Generous: the quadratic form takes minutes here.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void linkOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("opens");
        // Only https with a host and no user part is opened; the scheme is matched without regard
        // to case.
        QTest::newRow("https") << "https://example.com/x" << true;
        QTest::newRow("https upper case") << "HTTPS://example.com" << true;
        QTest::newRow("plain http") << "http://example.com" << false;
        QTest::newRow("user and password") << "https://user:pw@example.com/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative path") << "/etc/passwd" << false;
        QTest::newRow("own scheme") << "talvona://asana-connected?state=x" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("mailto") << "mailto:a@b.ru" << false;
    }

    void linkOpensOnlyWebAddresses()
    {
        QFETCH(QString, href);
        QFETCH(bool, opens);
        // The cast relies on the FakeBrowserOpener installed in initTestCase.
        auto &fake = static_cast<FakeBrowserOpener &>(BrowserOpener::shared());
        // Clears the opens recorded by the previous row.
        fake.clear();
        NoteMarkdownView view(QStringLiteral("[link](%1)").arg(href), TTheme(true));
        // Emits the signal directly, as a click on the anchor would.
        Q_EMIT view.anchorClicked(QUrl(href));
        QCOMPARE(fake.opened().size(), opens ? 1 : 0);
        // The view's source stays empty, so a click never navigates the view itself to the link.
        QCOMPARE(view.source(), QUrl());
    }

    // One text block per heading, paragraph and item, with the sizes and
    // spacing of its kind; no character of the note becomes markup.
    void viewLaysOutBlocks()
    {
        NoteMarkdownView view(
            QStringLiteral("# A\n- x\n* <b>y</b>\n\ntext **bold**\n1. item\n### C"), TTheme(false), 14.5);
        QTextDocument *doc = view.document();
        // Five blocks: the h2 "A", two bullet items, one paragraph that joins "text **bold**" with
        // "1. item", and the h3 "C".
        QCOMPARE(doc->blockCount(), 5);
        QStringList texts;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            texts << b.text();
        // Bullet blocks start with "•" and a tab, and the "<b>y</b>" of the note stays literal
        // text.
        QCOMPARE(texts,
            (QStringList {
                "A", QStringLiteral("\u2022\tx"), QStringLiteral("\u2022\t<b>y</b>"), "text bold 1. item", "C" }));
        // A cursor's charFormat is that of the character before its position, so position + offset
        // + 1 reads the character at offset.
        auto fontAt = [&](int block, int offset) {
            QTextCursor c(doc->findBlockByNumber(block));
            c.setPosition(c.block().position() + offset + 1);
            return c.charFormat().font();
        };
        // The h2 uses 15 points, the h3 13.5, and the body the 14.5 passed to the view.
        QCOMPARE(fontAt(0, 0).pointSizeF(), TFont::display(15).pointSizeF());
        QCOMPARE(fontAt(4, 0).pointSizeF(), TFont::display(13.5).pointSizeF());
        QCOMPARE(fontAt(3, 0).pointSizeF(), TFont::display(14.5).pointSizeF());
        // In "text bold 1. item", offset 6 falls inside "bold" and offset 0 is in plain "text".
        QVERIFY(fontAt(3, 6).bold());
        QVERIFY(!fontAt(3, 0).bold());
        // Top margins: 11 for the first item after the heading, 6 between items, 15 before the h3.
        QCOMPARE(doc->findBlockByNumber(1).blockFormat().topMargin(), 11.0);
        QCOMPARE(doc->findBlockByNumber(2).blockFormat().topMargin(), 6.0);
        QCOMPARE(doc->findBlockByNumber(4).blockFormat().topMargin(), 15.0);
        QVERIFY(doc->findBlockByNumber(2).blockFormat().leftMargin() > 8);
        const int wide = view.heightForWidth(400);
        // heightForWidth rounds the document's height up to a whole pixel.
        QCOMPARE(wide, qCeil(doc->size().height()));
        // A narrower width wraps into more lines, so the view is taller.
        QVERIFY(view.heightForWidth(120) > view.heightForWidth(400));
    }
};

TALVONA_TEST_MAIN(NoteMarkdownTest)
#include "NoteMarkdownTest.moc"
