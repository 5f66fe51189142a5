/*
 * Reads a record once into the texts of a card, then places those texts for one width. compute
 * works from the top down: a first row with the title, badge and time, then the meta row, then an
 * optional third line. It builds up y as it goes and uses the final y as the card's height. wrap
 * does all line breaking and eliding for the title and the third line. It first flattens the text
 * to one paragraph of at most 2000 characters.
 */
#include "Features/Meetings/Library/MeetingCardLayout.h"

#include "DesignSystem/Theme/TFont.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Longer texts cannot show anyway: a card shows a few lines at most.
constexpr int kMaxLaidOutChars = 2000;

// Keeps the first 2000 characters and turns line breaks, tabs and Unicode line or paragraph
// separators into spaces. QTextLayout then sees a single paragraph, and an elided line never
// carries a break.
QString singleParagraph(const QString &text)
{
    QString out = text.left(kMaxLaidOutChars);
    for (QChar &c : out) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return out;
}

} // namespace

MeetingCardContent MeetingCardContent::of(const MeetingRecord &record, const QDateTime &now)
{
    MeetingCardContent c;
    c.meetingId = record.meetingId;
    c.title = record.displayTitle();
    c.badge = MeetingLibraryFormat::badge(record);
    // The time text is formatted against the `now` the caller passes, not against a clock read
    // here.
    c.time = MeetingLibraryFormat::formatTime(record.createdAt, now);
    c.meta = MeetingLibraryFormat::metaParts(record);
    c.third = MeetingLibraryFormat::thirdLine(record);
    return c;
}

QFont MeetingCardLayout::titleFont() { return TFont::display(14, QFont::DemiBold); }
QFont MeetingCardLayout::badgeFont() { return TFont::display(10, QFont::DemiBold); }
QFont MeetingCardLayout::timeFont() { return TFont::display(11.5, QFont::Normal); }
QFont MeetingCardLayout::metaFont() { return TFont::display(11.5, QFont::Normal); }
QFont MeetingCardLayout::summaryFont() { return TFont::display(12.5, QFont::Normal); }
QFont MeetingCardLayout::noteFont() { return TFont::display(12, QFont::Normal); }

QStringList MeetingCardLayout::wrap(const QString &text, const QFont &font, qreal width, int maxLines)
{
    const QString flat = singleParagraph(text);
    const QFontMetricsF fm(font);
    // With room for one line, or no width at all, the result is a single elided line. A negative
    // width is clamped to 0 first.
    if (maxLines <= 1 || width <= 0)
        return { fm.elidedText(flat, Qt::ElideRight, std::max<qreal>(width, 0)) };

    QStringList lines;
    QTextLayout layout(flat, font);
    QTextOption option;
    // Words are kept whole where possible, and a word wider than the line is split anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines << fm.elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        // trimmed() drops the space the line broke at.
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Empty text yields no lines. One empty line is kept so that heights always count at least one
    // line.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

MeetingCardLayout MeetingCardLayout::compute(const MeetingCardContent &content, qreal width)
{
    MeetingCardLayout l;
    l.width = width;
    // The width inside the side padding, never negative.
    const qreal inner = std::max<qreal>(width - 2 * padding, 0);

    const QFontMetricsF titleFm(titleFont());
    const QFontMetricsF badgeFm(badgeFont());
    const QFontMetricsF timeFm(timeFont());

    // First row: title, badge, flexible space, time (which keeps its width).
    const qreal badgeW = badgeFm.horizontalAdvance(content.badge.text) + 12;
    const qreal badgeH = badgeFm.height() + 4;
    const qreal timeH = timeFm.height();
    qreal timeW = timeFm.horizontalAdvance(content.time);
    constexpr qreal minTitle = 40;
    const qreal fixed = badgeW + rowGap + rowGap + timeTrailing;
    // The time may take only what leaves 40 points for the title. For example, with inner 300 and
    // a badge 50 wide, fixed is 50 + 8 + 8 + 36 = 102, so the time is capped at 300 − 102 − 40 =
    // 158. On a card too narrow for that, the cap is 0.
    timeW = std::clamp<qreal>(timeW, 0, std::max<qreal>(inner - fixed - minTitle, 0));
    // Half a point of slack, so a time that fits its own measured width is not elided by rounding.
    l.timeText = timeFm.elidedText(content.time, Qt::ElideRight, timeW + 0.5);
    // The title gets whatever the badge, gaps and time leave, but never less than 40 points.
    const qreal titleRoom = std::max<qreal>(inner - fixed - timeW, minTitle);
    l.titleLines = wrap(content.title, titleFont(), titleRoom, titleMaxLines);
    qreal titleW = 0;
    for (const QString &line : std::as_const(l.titleLines))
        titleW = std::max(titleW, titleFm.horizontalAdvance(line));
    // The title rectangle is as wide as its widest line, rounded up and capped at the room. The
    // badge therefore sits right after the title text, not at the end of the room.
    titleW = std::min(std::ceil(titleW), titleRoom);
    const qreal titleH = titleFm.lineSpacing() * l.titleLines.size();
    // The row is as tall as its tallest item, and each item is centred vertically in it.
    const qreal rowH = std::max({ titleH, badgeH, timeH });

    qreal y = padding;
    l.titleRect = QRectF(padding, y + (rowH - titleH) / 2, titleW, titleH);
    l.badgeRect = QRectF(padding + titleW + rowGap, y + (rowH - badgeH) / 2, badgeW, badgeH);
    // The time ends padding + timeTrailing = 50 points from the right edge. The delete button
    // starts 38 points from it, so the two never meet.
    l.timeRect = QRectF(width - padding - timeTrailing - timeW, y + (rowH - timeH) / 2, timeW, timeH);
    y += rowH + lineGap;

    l.metaTop = y;
    l.metaHeight = QFontMetricsF(metaFont()).height();
    y += l.metaHeight;

    using Kind = MeetingLibraryFormat::ThirdLineKind;
    if (content.third.kind != Kind::none) {
        const bool summary = content.third.kind == Kind::summary;
        const QFont font = summary ? summaryFont() : noteFont();
        // A summary gets up to two lines in the summary font. A note or failure gets one line in
        // the note font.
        l.thirdLines = wrap(content.third.text, font, inner, summary ? summaryMaxLines : 1);
        const qreal h = QFontMetricsF(font).lineSpacing() * l.thirdLines.size();
        y += lineGap;
        l.thirdRect = QRectF(padding, y, inner, h);
        y += h;
    }
    // The height is rounded up to whole points, as sizeHint makes an int of it.
    l.height = std::ceil(y + padding);
    // The button sits at a fixed spot in the top-right corner, whatever the content: x = width −
    // 38, y = 8, a 28-point square.
    l.deleteButton = QRectF(width - deleteTrailing - deleteSide, deleteTop, deleteSide, deleteSide);
    return l;
}
