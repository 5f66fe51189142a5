/*
 * Paints each call card of a list view from the content and layout that the model keeps per row,
 * with the layout asked for at the width cardWidth() gives. sizeHint and paint ask for the layout
 * at the same width, so the space the view reserves matches what is drawn. paint moves the painter
 * to the card's own origin, so every rectangle in the layout is used as it is. The colours come
 * from a theme built from m_dark on every paint, so setDark takes effect on the next repaint.
 */
#include "Features/Meetings/Library/MeetingCardDelegate.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/CallListModel.h"
#include "Features/Meetings/Library/CallListView.h"

#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using MeetingLibraryFormat::ThirdLineKind;

MeetingCardDelegate::MeetingCardDelegate(const CallListModel *model, QListView *view, bool dark)
    : QStyledItemDelegate(view)
    , m_model(model)
    , m_view(view)
    , m_dark(dark)
{
}

// The viewport width, but never under 120: a view that is very narrow or not yet shown still gets
// cards laid out at a usable width, e.g. a viewport 80 wide yields 120.
qreal MeetingCardDelegate::cardWidth() const { return std::max(m_view->viewport()->width(), 120); }

QSize MeetingCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const MeetingCardLayout &l = m_model->layout(index.row(), cardWidth());
    // The full cardGap is added to the card's height, and paint moves down by half of it, so each
    // card gets half the gap above and half below.
    return QSize(int(cardWidth()), int(l.height) + CallListView::cardGap);
}

void MeetingCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const MeetingCardContent &c = m_model->content(row);
    const MeetingCardLayout &l = m_model->layout(row, cardWidth());
    const TTheme t(m_dark);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // From here on, (0, 0) is the card's top-left corner, as MeetingCardLayout expects.
    p->translate(option.rect.left(), option.rect.top() + CallListView::cardGap / 2);

    // Card: filled, with a half-point line just inside its edge.
    const QRectF card(0, 0, l.width, l.height);
    p->setPen(Qt::NoPen);
    p->setBrush(t.cardBg());
    p->drawRoundedRect(card, MeetingCardLayout::radius, MeetingCardLayout::radius);
    // The half-point stroke is centred 0.25 inside the edge, so all of it falls on the fill. The
    // corner radius shrinks by the same 0.25 so the two curves stay concentric.
    p->setPen(QPen(t.hairline(), 0.5));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(
        card.adjusted(0.25, 0.25, -0.25, -0.25), MeetingCardLayout::radius - 0.25, MeetingCardLayout::radius - 0.25);

    const int oneLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    // Title.
    p->setFont(MeetingCardLayout::titleFont());
    p->setPen(t.text());
    const qreal titleLine = QFontMetricsF(MeetingCardLayout::titleFont()).lineSpacing();
    for (int i = 0; i < l.titleLines.size(); ++i) {
        // Line i sits i line spacings below the top of titleRect. The extra point of width is
        // slack over the measured, rounded-up title width.
        const QRectF r(l.titleRect.left(), l.titleRect.top() + i * titleLine, l.titleRect.width() + 1, titleLine);
        p->drawText(r, oneLine, l.titleLines.at(i));
    }

    // Badge.
    const QColor tone = MeetingLibraryFormat::badgeColor(c.badge.tone, m_dark);
    QColor fill = tone;
    // The badge background is its tone at 15% opacity, and its text is the same tone at full
    // strength.
    fill.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(l.badgeRect, 4, 4);
    p->setFont(MeetingCardLayout::badgeFont());
    p->setPen(tone);
    p->drawText(l.badgeRect, Qt::AlignCenter | Qt::TextSingleLine, c.badge.text);

    // Time.
    p->setFont(MeetingCardLayout::timeFont());
    p->setPen(t.textDim());
    p->drawText(l.timeRect.adjusted(0, 0, 1, 0), oneLine, l.timeText);

    // Meta row: pieces 6 points apart, a dot between them; the last one that
    // does not fit is cut with "…".
    const QFont metaFont = MeetingCardLayout::metaFont();
    const QFontMetricsF metaFm(metaFont);
    p->setFont(metaFont);
    p->setPen(t.textMuted());
    qreal x = MeetingCardLayout::padding;
    const qreal right = l.width - MeetingCardLayout::padding;
    // The dots are pieces of their own. Meta {"a", "b", "c"} becomes "a", "·", "b", "·", "c", and
    // metaGap is added after every piece, dots included.
    QStringList pieces;
    for (int i = 0; i < c.meta.size(); ++i) {
        if (i > 0)
            pieces << QStringLiteral("·");
        pieces << c.meta.at(i);
    }
    for (const QString &piece : std::as_const(pieces)) {
        const qreal room = right - x;
        // Nothing more is drawn once the row has reached the right padding.
        if (room <= 0)
            break;
        // A piece that does not fit in the room left is cut with "…". That cut piece is drawn and
        // then the loop stops, so nothing follows a cut piece. The cut one may be a dot.
        const QString shown = metaFm.elidedText(piece, Qt::ElideRight, room);
        const qreal w = metaFm.horizontalAdvance(shown);
        p->drawText(QRectF(x, l.metaTop, w + 1, l.metaHeight), oneLine, shown);
        if (shown != piece)
            break;
        x += w + MeetingCardLayout::metaGap;
    }

    // Third line.
    if (!l.thirdLines.isEmpty()) {
        const bool summary = c.third.kind == ThirdLineKind::summary;
        const QFont font = summary ? MeetingCardLayout::summaryFont() : MeetingCardLayout::noteFont();
        p->setFont(font);
        // Summary text uses the normal text colour, a failure uses red, and any other kind uses
        // the muted colour.
        p->setPen(summary ? t.text() : c.third.kind == ThirdLineKind::failure ? t.red() : t.textMuted());
        const qreal lh = QFontMetricsF(font).lineSpacing();
        for (int i = 0; i < l.thirdLines.size(); ++i)
            p->drawText(QRectF(l.thirdRect.left(), l.thirdRect.top() + i * lh, l.thirdRect.width(), lh), oneLine,
                l.thirdLines.at(i));
    }

    // Corner delete button.
    const QRectF button = l.deleteButton;
    p->setPen(Qt::NoPen);
    // The button is drawn after the texts and filled with the card colour, so it covers whatever
    // text runs under the corner.
    p->setBrush(t.cardBg());
    p->drawEllipse(button);
    p->setPen(QPen(t.hairline(), 0.5));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(button.adjusted(0.25, 0.25, -0.25, -0.25));
    // An 11-point trash icon is drawn at the button's centre.
    TIconPainter::paint(*p, TIcon::trash, 11, button.center(), t.textMuted());

    // Keyboard focus: a ring in the accent colour, so the list can be used without a mouse.
    if (option.state & QStyle::State_HasFocus && m_view->hasFocus()) {
        p->setPen(QPen(t.accent(), 1.5));
        p->drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), MeetingCardLayout::radius - 0.75,
            MeetingCardLayout::radius - 0.75);
    }
    // The painter is restored, which undoes the translation and the pens for the next item.
    p->restore();
}
