#pragma once

#include "Features/Meetings/Library/MeetingLibraryFormat.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QStringList>

// What one call card says, taken from its record once.
struct MeetingCardContent
{
    QString meetingId;
    QString title;
    MeetingLibraryFormat::Badge badge;
    QString time;
    QStringList meta;
    MeetingLibraryFormat::ThirdLine third;

    static MeetingCardContent of(const MeetingRecord &record, const QDateTime &now);
};

// Where everything of a card goes for one width, in the card's own
// coordinates (its top-left corner at 0, 0). Texts are laid out as plain text:
// nothing in a title or a summary is read as markup.
struct MeetingCardLayout
{
    // Sizes in points (logical pixels).
    static constexpr qreal padding = 14;
    static constexpr qreal lineGap = 8;
    static constexpr qreal rowGap = 8;
    static constexpr qreal metaGap = 6;
    static constexpr qreal timeTrailing = 36;
    static constexpr qreal radius = 12;
    static constexpr qreal deleteSide = 28;
    static constexpr qreal deleteTop = 8;
    static constexpr qreal deleteTrailing = 10;
    // A long title wraps onto this many lines at most; the last one ends in "…".
    static constexpr int titleMaxLines = 3;
    static constexpr int summaryMaxLines = 2;

    static QFont titleFont();
    static QFont badgeFont();
    static QFont timeFont();
    static QFont metaFont();
    static QFont summaryFont();
    static QFont noteFont();

    qreal width = 0;
    qreal height = 0;
    QStringList titleLines;
    QRectF titleRect;
    QRectF badgeRect;
    QRectF timeRect;
    QString timeText; // elided when the card is very narrow
    qreal metaTop = 0;
    qreal metaHeight = 0;
    QStringList thirdLines;
    QRectF thirdRect;
    QRectF deleteButton;

    static MeetingCardLayout compute(const MeetingCardContent &content, qreal width);

    // Wraps a text at word boundaries (anywhere when a word is too long) onto
    // at most maxLines lines of the width; the last line is elided when text
    // is left over. Line breaks and tabs count as spaces.
    static QStringList wrap(const QString &text, const QFont &font, qreal width, int maxLines);
};
