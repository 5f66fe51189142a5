/*
 * Parses note text written in a small Markdown subset. parse splits the text line by line into
 * headings, bullet lists and paragraphs. parseInline turns one string into runs of styled text,
 * and toHtml writes those runs as a single Qt rich-text paragraph. Inline parsing first builds
 * indexes over the whole string (backtick runs by length, the next whitespace, the next angle
 * stop, the matching parenthesis). It then scans left to right into pieces backed by a text pool
 * and a linked delimiter stack, resolves emphasis whenever a link closes and again at the end, and
 * finally walks the pieces to build runs.
 */
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <vector>

namespace NoteMarkdown {

namespace {

    // Tab and the Unicode space separators; line breaks are not trimmed.
    bool isTrimmedSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

    // Walks inward from both ends; a line made only of tabs and spaces comes back empty, which
    // parse treats as a blank line.
    QString trimSpaces(const QString &s)
    {
        qsizetype begin = 0;
        qsizetype end = s.size();
        while (begin < end && isTrimmedSpace(s.at(begin)))
            ++begin;
        while (end > begin && isTrimmedSpace(s.at(end - 1)))
            --end;
        return s.mid(begin, end - begin);
    }

    // A prefix counts only when it ends on a character boundary as the reader
    // sees it: "- " followed by a combining accent is not a bullet.
    bool hasPrefix(const QString &line, QStringView prefix)
    {
        if (!line.startsWith(prefix))
            return false;
        if (line.size() == prefix.size())
            return true;
        // Only a short window after the prefix goes to the boundary finder, so the check's cost
        // does not grow with the line's length.
        const QString head = line.left(prefix.size() + 16);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
        finder.setPosition(prefix.size());
        return finder.isAtBoundary();
    }

    // Every marker is one character followed by a space, so removing the prefix's size leaves just
    // the item text.
    const std::array<QStringView, 5> kBulletPrefixes = { u"- ", u"* ", u"\u2022 ", u"\u2013 ", u"\u2014 " };

} // namespace

// Consecutive plain lines are joined with a space, and blank lines and headings end both open
// blocks. For example, "a\nb\n- c\n- d\ne" gives the paragraph "a b", the bullets [c, d] and the
// paragraph "e".
QList<Block> parse(const QString &text)
{
    QList<Block> blocks;
    QStringList paragraph;
    QStringList items;

    // Joins with spaces and trims; an empty result adds no block.
    auto flushParagraph = [&] {
        const QString joined = trimSpaces(paragraph.join(u' '));
        if (!joined.isEmpty())
            blocks.append(Block::paragraph(joined));
        paragraph.clear();
    };
    // An empty list adds no block.
    auto flushBullets = [&] {
        if (!items.isEmpty())
            blocks.append(Block::bullets(items));
        items.clear();
    };

    QString normalized = text;
    // CRLF pairs become plain line feeds; a lone carriage return stays in the text.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = trimSpaces(raw);
        if (line.isEmpty()) {
            flushParagraph();
            flushBullets();
            continue;
        }
        if (hasPrefix(line, u"### ")) {
            flushParagraph();
            flushBullets();
            blocks.append(Block::heading(3, line.mid(4)));
            continue;
        }
        if (hasPrefix(line, u"## ")) {
            flushParagraph();
            flushBullets();
            blocks.append(Block::heading(2, line.mid(3)));
            continue;
        }
        // A single hash also gives level 2, so "# x" and "## x" produce the same heading.
        if (hasPrefix(line, u"# ")) {
            flushParagraph();
            flushBullets();
            blocks.append(Block::heading(2, line.mid(2)));
            continue;
        }
        // The first marker that matches on a grapheme boundary wins.
        const auto bullet = std::find_if(kBulletPrefixes.begin(), kBulletPrefixes.end(),
            [&](QStringView prefix) { return hasPrefix(line, prefix); });
        if (bullet != kBulletPrefixes.end()) {
            // A bullet ends a pending paragraph but joins the current list; a following plain line
            // ends the list instead.
            flushParagraph();
            items.append(line.mid(bullet->size()));
            continue;
        }
        flushBullets();
        paragraph.append(line);
    }
    // Whatever is still open when the text ends is flushed, paragraph first.
    flushParagraph();
    flushBullets();
    return blocks;
}

// ---------------------------------------------------------------------------
// Inline styling: a left-to-right scan into pieces, then emphasis resolved on
// a delimiter stack (the usual CommonMark procedure, with its bound on how far
// back a closer looks, so that unmatched marks cost no quadratic time).

namespace {

    enum class Tag { strong, emphasis, strike, link };

    struct TagEvent
    {
        Tag tag;
        bool open;
    };

    // Kept small: a line of a megabyte makes a million of them.
    struct Piece
    {
        enum class Kind : quint8 { text, delimiter, code, bracket, linkEnd };
        Kind kind = Kind::text;
        // Set by the flanking rules in scanDelimiter; a delimiter can be able to do both.
        bool canOpen = false;
        bool canClose = false;
        bool inStack = false;
        // Set on a bracket only once its "](...)" has been found, and on every autolink opener;
        // any other bracket renders as a literal "[".
        bool isLink = false;
        char16_t ch = 0;
        int count = 0; // delimiter: marks still unused
        // The run length as scanned; processEmphasis uses it for the multiple-of-3 rule and for
        // picking the closer's bottom slot, while count drops as marks are used.
        int original = 0;
        int prev = -1; // delimiter stack links (piece indices); a bracket keeps the stack top here
        int next = -1;
        qsizetype start = 0; // text and code: in the text pool; link: its destination in the source
        qsizetype length = 0;
        int tags = -1; // delimiter: index of its tag lists, once matched
    };

    // Emitted around a delimiter's literal.
    struct TagLists
    {
        // The closing events a closer emits before its leftover marks, and the opening events an
        // opener emits after its own.
        QList<TagEvent> before;
        QList<TagEvent> after;
    };

    // The four ranges cover every printable ASCII character except letters, digits and space.
    bool isAsciiPunct(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
            || (u >= 0x7B && u <= 0x7E);
    }

    bool isPunct(QChar c) { return isAsciiPunct(c) || c.isPunct(); }

    bool isSpaceLike(QChar c) { return c.isSpace() || c.category() == QChar::Separator_Space; }

    // The characters allowed after the first letter of an autolink scheme.
    bool isSchemeChar(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+'
            || c == u'.' || c == u'-';
    }

    // Keeps a reference to the source string, which must outlive the parser; parseInline keeps
    // that string alive for the parser's whole single use.
    class InlineParser
    {
    public:
        explicit InlineParser(const QString &s)
            : m_s(s)
            , m_n(s.size())
        {
        }

        QList<InlineRun> run()
        {
            prepare();
            qsizetype i = 0;
            while (i < m_n) {
                const QChar c = m_s.at(i);
                // A backslash before ASCII punctuation makes that character plain text, so "\*"
                // never becomes a delimiter; any other backslash falls through and stays as typed.
                if (c == u'\\' && i + 1 < m_n && isAsciiPunct(m_s.at(i + 1))) {
                    m_pool.append(m_s.at(i + 1));
                    i += 2;
                } else if (c == u'`') {
                    i = scanCode(i);
                } else if (c == u'*' || c == u'_' || c == u'~') {
                    i = scanDelimiter(i);
                } else if (c == u'[') {
                    flushText();
                    Piece p;
                    p.kind = Piece::Kind::bracket;
                    p.prev = m_delimTop; // the delimiter stack's top when the bracket opened
                    m_pieces.push_back(p);
                    // Stays active until some link closes while it is open.
                    m_brackets.push_back({ int(m_pieces.size()) - 1, true });
                    ++i;
                } else if (c == u']') {
                    i = scanBracketClose(i);
                } else if (c == u'<') {
                    i = scanAutolink(i);
                } else {
                    m_pool.append(c);
                    ++i;
                }
            }
            flushText();
            // Emphasis is resolved over the whole remaining stack after scanning, because a closer
            // may come late in the line.
            processEmphasis(-1);
            return render();
        }

    private:
        struct Bracket
        {
            int piece;
            bool active;
        };

        // Run once before scanning, so later lookups need no rescan of the line.
        void prepare()
        {
            // Backtick runs by length, for finding a code span's closer.
            for (qsizetype i = 0; i < m_n;) {
                if (m_s.at(i) != u'`') {
                    ++i;
                    continue;
                }
                qsizetype j = i;
                while (j < m_n && m_s.at(j) == u'`')
                    ++j;
                const qsizetype len = j - i;
                if (len >= qsizetype(m_ticks.size()))
                    m_ticks.resize(len + 1);
                // Runs are found left to right, so each list is sorted by position, which
                // scanCode's lower_bound relies on.
                m_ticks[len].push_back(i);
                i = j;
            }
            // Next whitespace or control character at or after each position.
            m_nextSpace.assign(m_n + 1, m_n);
            // The arrays hold m_n + 1 entries, so looking up one past the last character gives
            // m_n, meaning none.
            for (qsizetype i = m_n - 1; i >= 0; --i) {
                const QChar c = m_s.at(i);
                m_nextSpace[i] = (isSpaceLike(c) || c.unicode() < 0x20) ? i : m_nextSpace[i + 1];
            }
            m_nextAngleStop.assign(m_n + 1, m_n);
            // Stops at either angle bracket, whitespace or a control character; scanAutolink only
            // accepts a stop that is ">".
            for (qsizetype i = m_n - 1; i >= 0; --i) {
                const QChar c = m_s.at(i);
                m_nextAngleStop[i]
                    = (c == u'<' || c == u'>' || isSpaceLike(c) || c.unicode() < 0x20) ? i : m_nextAngleStop[i + 1];
            }
            // Paren depth before each position, and where it first drops below
            // that: the balanced ")" that closes a destination starting there.
            std::vector<int> depth(m_n + 1, 0);
            for (qsizetype i = 0; i < m_n; ++i)
                depth[i + 1] = depth[i] + (m_s.at(i) == u'(' ? 1 : m_s.at(i) == u')' ? -1 : 0);
            m_closeParen.assign(m_n + 1, -1);
            std::vector<qsizetype> stack;
            // A right-to-left monotonic stack finds, for each k, the nearest later position whose
            // depth is lower. For "(a))", depth is [0,1,1,0,-1], so closeParen[0] is 3, which
            // skips the balanced pair. A value of -1 means the depth never drops.
            for (qsizetype k = m_n; k >= 0; --k) {
                while (!stack.empty() && depth[stack.back()] >= depth[k])
                    stack.pop_back();
                m_closeParen[k] = stack.empty() ? -1 : stack.back() - 1;
                stack.push_back(k);
            }
        }

        void flushText()
        {
            // Adds no empty text pieces.
            if (m_pool.size() == m_bufferStart)
                return;
            Piece p;
            p.start = m_bufferStart;
            p.length = m_pool.size() - m_bufferStart;
            m_pieces.push_back(p);
            m_bufferStart = m_pool.size();
        }

        // A piece of its own for `text`, after what is pending.
        void pushText(Piece::Kind kind, QStringView text)
        {
            flushText();
            Piece p;
            p.kind = kind;
            p.start = m_pool.size();
            p.length = text.size();
            m_pool.append(text);
            m_bufferStart = m_pool.size();
            m_pieces.push_back(p);
        }

        qsizetype scanCode(qsizetype i)
        {
            qsizetype j = i;
            while (j < m_n && m_s.at(j) == u'`')
                ++j;
            const qsizetype len = j - i;
            // Only a run of exactly the same length closes a code span; since runs are maximal, a
            // longer or shorter run never matches.
            if (len < qsizetype(m_ticks.size())) {
                const std::vector<qsizetype> &runs = m_ticks[len];
                const auto closer = std::lower_bound(runs.begin(), runs.end(), j);
                if (closer != runs.end()) {
                    QString content = m_s.mid(j, *closer - j);
                    const bool allSpace
                        = std::all_of(content.begin(), content.end(), [](QChar c) { return c == u' '; });
                    // One space is stripped from each end only when both ends have one and the
                    // content is not all spaces: "`` `a` ``" gives "`a`".
                    if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') && !allSpace)
                        content = content.mid(1, content.size() - 2);
                    pushText(Piece::Kind::code, content);
                    return *closer + len;
                }
            }
            // With no closer, the backticks stay literal and scanning resumes right after them.
            m_pool.append(m_s.mid(i, len));
            return j;
        }

        qsizetype scanDelimiter(qsizetype i)
        {
            const QChar c = m_s.at(i);
            qsizetype j = i;
            while (j < m_n && m_s.at(j) == c)
                ++j;
            // The start and the end of the string count as space for the flanking tests.
            const QChar before = i > 0 ? m_s.at(i - 1) : QChar(u' ');
            const QChar after = j < m_n ? m_s.at(j) : QChar(u' ');
            const bool beforeSpace = isSpaceLike(before);
            const bool afterSpace = isSpaceLike(after);
            // A run can open only if it is not followed by space and, when followed by
            // punctuation, is preceded by space or punctuation; closing mirrors this.
            const bool left = !afterSpace && (!isPunct(after) || beforeSpace || isPunct(before));
            const bool right = !beforeSpace && (!isPunct(before) || afterSpace || isPunct(after));
            Piece p;
            p.kind = Piece::Kind::delimiter;
            p.ch = c.unicode();
            p.count = p.original = int(j - i);
            if (c == u'_') {
                // Underscores inside a word can neither open nor close: in "snake_case" both
                // flanks hold, so canOpen and canClose are both false. In "a*b*c", asterisks can
                // do both.
                p.canOpen = left && (!right || isPunct(before));
                p.canClose = right && (!left || isPunct(after));
            } else {
                p.canOpen = left;
                p.canClose = right;
            }
            // Pending text is flushed first, so it precedes the delimiter piece.
            flushText();
            m_pieces.push_back(p);
            pushDelimiter(int(m_pieces.size()) - 1);
            return j;
        }

        qsizetype scanBracketClose(qsizetype i)
        {
            // A "]" with no open bracket is plain text.
            if (m_brackets.empty()) {
                m_pool.append(u']');
                return i + 1;
            }
            const Bracket opener = m_brackets.back();
            // The opener is popped even on failure, so its bracket piece stays a literal "[".
            m_brackets.pop_back();
            const qsizetype destStart = i + 2;
            if (!opener.active || i + 1 >= m_n || m_s.at(i + 1) != u'(') {
                m_pool.append(u']');
                return i + 1;
            }
            const qsizetype close = m_closeParen[destStart];
            // Fails with no balanced ")", with an empty destination as in "[a]()", or when
            // whitespace or a control character comes before the closer.
            if (close < destStart + 1 || m_nextSpace[destStart] < close) {
                m_pool.append(u']');
                return i + 1;
            }
            flushText();
            // Emphasis inside the link text is resolved now, down to the stack top recorded when
            // the bracket opened, so no emphasis pairs across the link's edges.
            const int openerBottom = m_pieces[opener.piece].prev;
            processEmphasis(openerBottom);
            Piece &start = m_pieces[opener.piece];
            start.isLink = true;
            start.start = destStart;
            start.length = close - destStart;
            Piece end;
            end.kind = Piece::Kind::linkEnd;
            m_pieces.push_back(end);
            // No link inside a link.
            for (Bracket &b : m_brackets)
                b.active = false;
            // The destination itself is skipped and never becomes text.
            return close + 1;
        }

        qsizetype scanAutolink(qsizetype i)
        {
            // A "<" at the very end looks up index m_n, which gives m_n, so it falls through to a
            // literal "<".
            const qsizetype stop = m_nextAngleStop[i + 1];
            if (stop < m_n && m_s.at(stop) == u'>') {
                const QString inner = m_s.mid(i + 1, stop - i - 1);
                const qsizetype colon = inner.indexOf(u':');
                bool scheme = colon >= 2 && colon <= 32 && inner.at(0).isLetter() && inner.at(0).unicode() < 0x80;
                for (qsizetype k = 1; scheme && k < colon; ++k)
                    scheme = isSchemeChar(inner.at(k));
                if (scheme) {
                    flushText();
                    Piece open;
                    open.kind = Piece::Kind::bracket;
                    open.isLink = true;
                    open.start = i + 1;
                    open.length = inner.size();
                    m_pieces.push_back(open);
                    pushText(Piece::Kind::text, inner);
                    Piece end;
                    end.kind = Piece::Kind::linkEnd;
                    m_pieces.push_back(end);
                    return stop + 1;
                }
            }
            // Otherwise the "<" is literal and scanning resumes just after it.
            m_pool.append(u'<');
            return i + 1;
        }

        void pushDelimiter(int index)
        {
            Piece &p = m_pieces[index];
            // Pieces are pushed in text order, so the linked stack runs from left to right and
            // m_delimTop is the rightmost.
            p.prev = m_delimTop;
            p.next = -1;
            p.inStack = true;
            if (m_delimTop >= 0)
                m_pieces[m_delimTop].next = index;
            m_delimTop = index;
        }

        void removeDelimiter(int index)
        {
            Piece &p = m_pieces[index];
            // Returns early when the piece is already out of the stack, so removing it a second
            // time changes nothing.
            if (!p.inStack)
                return;
            if (p.prev >= 0)
                m_pieces[p.prev].next = p.next;
            if (p.next >= 0)
                m_pieces[p.next].prev = p.prev;
            else
                m_delimTop = p.prev;
            p.inStack = false;
        }

        static int charSlot(char16_t c) { return c == u'*' ? 0 : c == u'_' ? 1 : 2; }

        // Matches the delimiters above `bottom` (a piece index, -1 for the
        // whole stack) and removes them all from the stack.
        void processEmphasis(int bottom)
        {
            // Three characters, times whether the closer can open, times original % 3, give the 18
            // slots. A failed search raises its slot's floor, so later closers of that kind do not
            // walk the same openers again.
            std::array<int, 18> openersBottom;
            openersBottom.fill(bottom);
            auto slot = [](const Piece &closer) {
                return charSlot(closer.ch) * 6 + (closer.canOpen ? 3 : 0) + closer.original % 3;
            };
            int closer = firstAbove(bottom);
            while (closer >= 0) {
                Piece &c = m_pieces[closer];
                if (!c.canClose) {
                    closer = c.next;
                    continue;
                }
                int opener = c.prev;
                bool found = false;
                // Piece indices grow with position in the text, so comparing indices compares
                // places.
                while (opener > bottom && opener > openersBottom[slot(c)]) {
                    const Piece &o = m_pieces[opener];
                    if (o.ch == c.ch && o.canOpen) {
                        // Strikethrough pairs only runs of equal length, one or two marks each.
                        if (c.ch == u'~') {
                            found = o.count == c.count && c.count <= 2;
                        } else {
                            // When either side can both open and close, the lengths may not sum to
                            // a multiple of 3 unless the closer's length is one. For "*a**b*", the
                            // middle "**" cannot close the first "*" (1+2=3), so the result is
                            // emphasis around "a**b".
                            const bool odd = (c.canOpen || o.canClose) && c.original % 3 != 0
                                && (o.original + c.original) % 3 == 0;
                            found = !odd;
                        }
                        if (found)
                            break;
                    }
                    opener = o.prev;
                }
                if (!found) {
                    // The floor drops to just below this closer; a closer that cannot open is
                    // dropped, while one that can stays as a possible opener.
                    openersBottom[slot(c)] = c.prev;
                    const int next = c.next;
                    if (!c.canOpen)
                        removeDelimiter(closer);
                    closer = next;
                    continue;
                }
                Piece &o = m_pieces[opener];
                Tag tag = Tag::strike;
                int use = c.count;
                if (c.ch != u'~') {
                    // Both sides give up two marks only if both have two left; "**a*" uses one,
                    // leaving a literal "*" before the emphasis.
                    use = (c.count >= 2 && o.count >= 2) ? 2 : 1;
                    tag = use == 2 ? Tag::strong : Tag::emphasis;
                }
                o.count -= use;
                c.count -= use;
                // The opener prepends and the closer appends, so marks matched later, which are
                // outer, wrap the earlier ones.
                tagsOf(o).after.prepend({ tag, true });
                tagsOf(m_pieces[closer]).before.append({ tag, false });
                // Delimiters between a matched pair are taken off the stack and stay literal.
                for (int k = o.next; k >= 0 && k != closer;) {
                    const int next = m_pieces[k].next;
                    removeDelimiter(k);
                    k = next;
                }
                if (o.count == 0)
                    removeDelimiter(opener);
                // A closer with marks left stays current, and the loop tries to match them against
                // another opener.
                if (c.count == 0) {
                    const int next = c.next;
                    removeDelimiter(closer);
                    closer = next;
                }
            }
            // Whatever is left above the bottom stays literal.
            for (int k = firstAbove(bottom); k >= 0;) {
                const int next = m_pieces[k].next;
                removeDelimiter(k);
                k = next;
            }
        }

        TagLists &tagsOf(Piece &p)
        {
            // The returned reference points into m_tags, and emplace_back can move its elements,
            // so each reference must be used before the next call.
            if (p.tags < 0) {
                p.tags = int(m_tags.size());
                m_tags.emplace_back();
            }
            return m_tags[p.tags];
        }

        // The lowest delimiter on the stack above `bottom`; the stack holds
        // pieces in text order, so the walk costs what processing removes.
        int firstAbove(int bottom) const
        {
            int first = -1;
            for (int k = m_delimTop; k > bottom; k = m_pieces[k].prev)
                first = k;
            return first;
        }

        // Walks the pieces with the open tags as a style state.
        QList<InlineRun> render()
        {
            QList<InlineRun> runs;
            int strong = 0;
            int emphasis = 0;
            int strike = 0;
            QStringList links;
            // A run with the same style and link as the previous one is merged into it, and empty
            // text is dropped; a fully used delimiter gives an empty literal and so adds nothing.
            auto add = [&](const QString &text, bool code) {
                if (text.isEmpty())
                    return;
                InlineRun r;
                r.text = text;
                r.strong = strong > 0;
                r.emphasis = emphasis > 0;
                r.strike = strike > 0;
                r.code = code;
                // Only the innermost open link applies.
                r.link = links.isEmpty() ? QString() : links.last();
                if (!runs.isEmpty()) {
                    InlineRun &last = runs.last();
                    if (last.strong == r.strong && last.emphasis == r.emphasis && last.strike == r.strike
                        && last.code == r.code && last.link == r.link) {
                        last.text += text;
                        return;
                    }
                }
                runs.append(r);
            };
            auto apply = [&](const QList<TagEvent> &events) {
                for (const TagEvent &e : events) {
                    const int step = e.open ? 1 : -1;
                    switch (e.tag) {
                    case Tag::strong:
                        strong += step;
                        break;
                    case Tag::emphasis:
                        emphasis += step;
                        break;
                    case Tag::strike:
                        strike += step;
                        break;
                    // Links are tracked through bracket and linkEnd pieces instead, so this case
                    // changes no counter.
                    case Tag::link:
                        break;
                    }
                }
            };
            for (const Piece &p : m_pieces) {
                switch (p.kind) {
                case Piece::Kind::text:
                    add(m_pool.mid(p.start, p.length), false);
                    break;
                case Piece::Kind::code:
                    add(m_pool.mid(p.start, p.length), true);
                    break;
                // A delimiter's leftover marks stay literal between its closing events and its
                // opening events.
                case Piece::Kind::delimiter:
                    if (p.tags >= 0)
                        apply(m_tags[p.tags].before);
                    add(QString(p.count, QChar(p.ch)), false);
                    if (p.tags >= 0)
                        apply(m_tags[p.tags].after);
                    break;
                case Piece::Kind::bracket:
                    if (p.isLink)
                        links.append(m_s.mid(p.start, p.length));
                    else
                        add(QStringLiteral("["), false);
                    break;
                case Piece::Kind::linkEnd:
                    if (!links.isEmpty())
                        links.removeLast();
                    break;
                }
            }
            return runs;
        }

        const QString &m_s;
        const qsizetype m_n;
        std::vector<Piece> m_pieces;
        std::vector<Bracket> m_brackets;
        int m_delimTop = -1;
        QString m_pool; // the text of text and code pieces, in order
        qsizetype m_bufferStart = 0; // where the pending text starts in the pool
        std::vector<TagLists> m_tags;
        // Indexed by run length; each list holds run positions in ascending order.
        std::vector<std::vector<qsizetype>> m_ticks;
        std::vector<qsizetype> m_nextSpace;
        std::vector<qsizetype> m_nextAngleStop;
        std::vector<qsizetype> m_closeParen;
    };

} // namespace

// The temporary parser lives until the end of the full expression, so its reference to text stays
// valid throughout run().
QList<InlineRun> parseInline(const QString &text) { return InlineParser(text).run(); }

QString escapeHtml(const QString &text)
{
    QString out;
    // Reserves an extra eighth of the length for the entities.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            // Control characters other than tab, and DEL, become U+FFFD; line breaks are control
            // characters too, so they are replaced as well.
            if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

QString toHtml(const QList<InlineRun> &runs, const HtmlStyle &style)
{
    QString html = QStringLiteral("<p style=\"margin:0; white-space:pre-wrap;");
    // The line height uses Qt's rich-text property and is set only for a positive spacing.
    if (style.lineSpacing > 0)
        html += QStringLiteral(" -qt-line-height-type:line-distance; line-height:%1px;").arg(style.lineSpacing);
    html += QStringLiteral("\">");
    for (const InlineRun &r : runs) {
        QString open;
        QString close;
        if (!r.link.isEmpty()) {
            open += QStringLiteral("<a href=\"%1\"").arg(escapeHtml(r.link));
            if (style.linkColor.isValid())
                open += QStringLiteral(" style=\"color:%1;\"").arg(style.linkColor.name());
            open += u'>';
            // Closing tags are prepended, so they close in reverse order and each run's tags nest.
            close.prepend(QStringLiteral("</a>"));
        }
        if (r.strong) {
            open += QStringLiteral("<b>");
            close.prepend(QStringLiteral("</b>"));
        }
        if (r.emphasis) {
            open += QStringLiteral("<i>");
            close.prepend(QStringLiteral("</i>"));
        }
        if (r.strike) {
            open += QStringLiteral("<s>");
            close.prepend(QStringLiteral("</s>"));
        }
        // Code runs get their font only when a family is given; otherwise they look like plain
        // text.
        if (r.code && !style.codeFamily.isEmpty()) {
            open += QStringLiteral("<span style=\"font-family:'%1';\">").arg(escapeHtml(style.codeFamily));
            close.prepend(QStringLiteral("</span>"));
        }
        html += open + escapeHtml(r.text) + close;
    }
    html += QStringLiteral("</p>");
    return html;
}

} // namespace NoteMarkdown
