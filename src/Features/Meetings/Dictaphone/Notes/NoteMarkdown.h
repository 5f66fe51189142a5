#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The small Markdown dialect of note texts, in two steps that know nothing of
// each other:
//
// - parse() cuts the text into blocks by lines: "# " and "## " headings (both
//   level 2), "### " headings (level 3), bullet lines ("- ", "* ", "• ", "– ",
//   "— ") and paragraphs of plain lines. Nothing else is block syntax: "1."
//   and ">" lines, code fences, tables and rules stay plain paragraph text.
// - parseInline() styles the text of one block: *emphasis*, **strong**,
//   ~~strike~~, `code`, [links](https://...) and <https://...>, backslash
//   escapes. Unmatched marks stay as they are typed; it never fails, and its
//   work grows linearly with the text.
//
// toHtml() turns styled runs into Qt rich text with every character of the
// note escaped, so a note cannot smuggle markup into a label. Pure functions
// of QtCore; any thread.
namespace NoteMarkdown {

struct Block
{
    enum class Kind { heading, bullets, paragraph };

    Kind kind = Kind::paragraph;
    int level = 0; // headings: 2 or 3
    QString text; // heading and paragraph text
    QStringList items; // bullet items, never empty for bullets

    static Block heading(int level, const QString &text) { return { Kind::heading, level, text, {} }; }
    static Block bullets(const QStringList &items) { return { Kind::bullets, 0, {}, items }; }
    static Block paragraph(const QString &text) { return { Kind::paragraph, 0, text, {} }; }
    bool operator==(const Block &) const = default;
};

QList<Block> parse(const QString &text);

// One stretch of text with one style.
struct InlineRun
{
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool strike = false;
    bool code = false;
    QString link; // the destination as written; empty when not a link

    bool operator==(const InlineRun &) const = default;
};

// Adjacent runs of the same style are merged; no run is empty.
QList<InlineRun> parseInline(const QString &text);

struct HtmlStyle
{
    QString codeFamily; // font family of code spans; empty keeps the label's font
    QColor linkColor; // invalid keeps the palette's link colour
    qreal lineSpacing = 0; // extra space between wrapped lines, in pixels
};

// Rich text for a QLabel: whitespace kept as typed, C0 control characters
// shown as U+FFFD.
QString toHtml(const QList<InlineRun> &runs, const HtmlStyle &style);

// Escapes &, <, >, " and ' and replaces control characters but the tab.
QString escapeHtml(const QString &text);

} // namespace NoteMarkdown
