/*
 * Builds one record's card: an outer widget whose only layout child is a painted, clickable
 * CardButton holding a column of a title row, a length and speaker row, and an optional preview.
 * The trash button is a child of the outer widget outside any layout, moved to the top-right
 * corner on each resize and raised over the card. Clicks, the trash button and the context menu
 * reach the owner only through the onOpen, onEditDate and onDelete callbacks, each checked before
 * it is called. Colours come from a TTheme made from the dark flag fixed at construction.
 */
#include "Features/Meetings/Dictaphone/Screens/DictaphoneCard.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListText.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Side of the round trash button, used both for its fixed size and for placing it from the card's
// right edge.
constexpr int kTrashSide = 28;

void setColor(QWidget *w, const QColor &color)
{
    // Inside the card, which is a button, labels draw in the button text role.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

// Qt::PlainText makes a title or count that contains markup characters show exactly as stored.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setColor(label, color);
    return label;
}

// One line of plain text cut with an ellipsis to the width it gets.
class ElidedLabel : public QWidget
{
public:
    // Height-for-width is switched on only for more than one line, so a one-line title keeps a
    // single fixed line height.
    ElidedLabel(QString text, const QFont &font, const QColor &color, int maxLines, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_color(color)
        , m_maxLines(maxLines)
    {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(maxLines > 1);
        setSizePolicy(policy);
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Hints the text's natural width capped at 400, and for several lines the height they take
        // at that 400 px width.
        return { qMin(fm.horizontalAdvance(m_text), 400), m_maxLines > 1 ? heightForWidth(400) : fm.height() };
    }
    // A minimum width of 20 lets the label shrink to almost nothing in a crowded row, while the
    // height still covers every line at the current width.
    QSize minimumSizeHint() const override { return { 20, m_maxLines > 1 ? heightForWidth(width()) : fm().height() }; }
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    // Height is the line count times the line spacing: two lines at a spacing of 17 give 34.
    int heightForWidth(int w) const override { return lines(w).size() * fm().lineSpacing(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        int y = 0;
        // Each line is drawn in its own band one line spacing tall, vertically centred, from the
        // top down.
        for (const QString &line : lines(width())) {
            p.drawText(QRect(0, y, width(), fm().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm().lineSpacing();
        }
    }

private:
    QFontMetrics fm() const { return QFontMetrics(font()); }
    // The text wrapped at `width` into at most m_maxLines lines, the last cut
    // with an ellipsis when more would follow.
    QStringList lines(int width) const
    {
        QStringList out;
        // With no width yet or no text, one line is reported, so the height is never zero lines.
        if (width <= 0 || m_text.isEmpty())
            return { m_text.isEmpty() ? QString() : m_text.left(1) };
        // The card shows text on one column: line breaks of the source are spaces.
        QString flat = m_text;
        flat.replace(u'\n', u' ').replace(u'\r', u' ');
        QTextLayout layout(flat, font());
        layout.beginLayout();
        // QTextLayout finds the break points at the given width; the loop stops at m_maxLines
        // lines or when the text runs out.
        while (out.size() < m_maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            const bool last = out.size() == m_maxLines - 1;
            // Lines before the last are trimmed of the spaces they break on; the last takes all
            // remaining text from its start, so elidedText ends it with an ellipsis when more
            // would follow. With m_maxLines 1 the first line is the last, so the whole text is
            // elided to one line.
            const QString piece = flat.mid(line.textStart(), last ? -1 : line.textLength());
            out.append(last ? fm().elidedText(piece, Qt::ElideRight, width) : piece.trimmed());
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
    QColor m_color;
    int m_maxLines;
};

// The status label on a tinted rounded background.
class StatusBadge : public QWidget
{
public:
    StatusBadge(const DictaphoneListText::Badge &badge, QWidget *parent)
        : QWidget(parent)
        , m_badge(badge)
    {
        setFont(TFont::display(10, QFont::DemiBold));
        // A fixed size policy keeps the badge at its text width, so the title label takes the rest
        // of the row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(badge.label);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Pads the text by 12 px across, 6 on each side once centred, and by 4 px in height.
        return { fm.horizontalAdvance(m_badge.label) + 12, fm.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_badge.color;
        // The fill is the badge colour at 15% opacity, under the label drawn in the full colour.
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setPen(m_badge.color);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, m_badge.label);
    }

private:
    DictaphoneListText::Badge m_badge;
};

class CardButton : public QAbstractButton
{
public:
    // A QAbstractButton has no content of its own: its size hints and height for width all come
    // from the column layout DictaphoneCard installs on it.
    CardButton(bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }
    // Set by DictaphoneCard to open its menu at the click's screen position.
    std::function<void(const QPoint &)> onMenu;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TTheme t(m_dark);
        p.setBrush(t.cardBg());
        p.setPen(QPen(t.hairline(), 0.5));
        // The 0.25 inset keeps the 0.5 px hairline inside the widget so no edge of the border is
        // clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (onMenu)
            onMenu(event->globalPos());
        // Accepted so the right click does not travel on to the parent widgets.
        event->accept();
    }

private:
    // Fixed at construction; the list rebuilds its cards when the appearance changes.
    bool m_dark;
};

class TrashButton : public QAbstractButton
{
public:
    TrashButton(bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_dark(dark)
    {
        setFixedSize(kTrashSide, kTrashSide);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Удалить запись"));
        setAccessibleName(QStringLiteral("Удалить запись"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TTheme t(m_dark);
        p.setBrush(t.cardBg());
        p.setPen(QPen(t.hairline(), 0.5));
        // Same inset as the card's border, drawn as a circle with the 11 px trash icon at its
        // centre.
        p.drawEllipse(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
        TIconPainter::paint(p, TIcon::trash, 11, QRectF(rect()).center(), t.textMuted());
    }

private:
    bool m_dark;
};

QIcon menuIcon(TIcon icon, const QColor &color)
{
    // 32 × 32 device pixels at ratio 2 make a 16 × 16 logical icon, with the 12-pixel glyph
    // centred at (8, 8).
    QPixmap pm(32, 32);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    TIconPainter::paint(p, icon, 12, QPointF(8, 8), color);
    return QIcon(pm);
}

} // namespace

DictaphoneCard::DictaphoneCard(const MeetingRecord &record, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_record(record)
    , m_dark(dark)
{
    // Named after the record's id so each card can be looked up by it.
    setObjectName(QStringLiteral("card-") + record.meetingId);
    const TTheme t(dark);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardButton(dark, this);
    m_card = card;
    // Zero margins let the card button fill the whole outer widget, which the trash button then
    // overlays.
    outer->addWidget(card);

    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The title gets stretch 1 and one elided line, so it gives way to the badge and the time.
    auto *title = new ElidedLabel(record.displayTitle(), TFont::display(14, QFont::DemiBold), t.text(), 1, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    titleRow->addWidget(title, 1);
    titleRow->addWidget(new StatusBadge(DictaphoneListText::statusBadge(record.status), card), 0, Qt::AlignVCenter);
    titleRow->addStretch(0);
    // Creation time converted to local time, as hours and minutes.
    QLabel *time = plainLabel(record.createdAt.toLocalTime().toString(QStringLiteral("HH:mm")),
        TFont::display(11.5, QFont::Normal), t.textDim(), card);
    time->setObjectName(QStringLiteral("cardTime"));
    time->setContentsMargins(0, 0, 36, 0); // room for the trash button
    // With the column's 14 px margin the time text ends 50 px from the card's right edge, and the
    // trash button, placed 10 + 28 px from that edge, starts 12 px to its right.
    titleRow->addWidget(time);
    col->addLayout(titleRow);

    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    QLabel *duration = plainLabel(DictaphoneListText::durationText(record.durationSeconds),
        TFont::display(11.5, QFont::Normal), t.textMuted(), card);
    duration->setObjectName(QStringLiteral("cardDuration"));
    meta->addWidget(duration);
    const QString speakers = DictaphoneListText::speakerText(record);
    // Only in-person records with a speaker count give text here, so the separator dot appears
    // only together with a count.
    if (!speakers.isEmpty()) {
        meta->addWidget(plainLabel(QStringLiteral("·"), TFont::display(11.5, QFont::Normal), t.textMuted(), card));
        QLabel *count = plainLabel(speakers, TFont::display(11.5, QFont::Normal), t.textMuted(), card);
        count->setObjectName(QStringLiteral("cardSpeakers"));
        meta->addWidget(count);
    }
    meta->addStretch(1);
    col->addLayout(meta);

    const DictaphoneListText::Preview preview = DictaphoneListText::preview(record);
    // A summary shows in two lines, a failure in one red line, and a preview of kind none adds no
    // row.
    if (preview.kind == DictaphoneListText::Preview::Kind::summary) {
        auto *text = new ElidedLabel(preview.text, TFont::display(12.5, QFont::Normal), t.text(), 2, card);
        text->setObjectName(QStringLiteral("cardSummary"));
        col->addWidget(text);
    } else if (preview.kind == DictaphoneListText::Preview::Kind::failure) {
        auto *text = new ElidedLabel(preview.text, TFont::display(12, QFont::Normal), t.red(), 1, card);
        text->setObjectName(QStringLiteral("cardFailure"));
        col->addWidget(text);
    }

    // Parented to the outer widget, not the card button, and kept out of the layouts: it is placed
    // by hand in resizeEvent and raised so it stays above the card and gets its own clicks.
    m_trash = new TrashButton(dark, this);
    m_trash->setObjectName(QStringLiteral("cardTrash"));
    m_trash->raise();

    // The callbacks may be unset, so each is checked before it is called.
    connect(m_card, &QAbstractButton::clicked, this, [this] {
        if (onOpen)
            onOpen();
    });
    connect(m_trash, &QAbstractButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    card->onMenu = [this](const QPoint &pos) { showMenu(pos); };
}

void DictaphoneCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With no layout to place it, the button moves on each resize to 10 px from the right edge and
    // 8 px from the top.
    m_trash->move(width() - 10 - kTrashSide, 8);
}

void DictaphoneCard::showMenu(const QPoint &globalPos)
{
    const TTheme t(m_dark);
    // A new menu each time, deleted when it closes; popup returns at once, and its actions run the
    // same checked callbacks as the card.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(menuIcon(TIcon::calendar, t.textMuted()), QStringLiteral("Изменить дату"), this, [this] {
        if (onEditDate)
            onEditDate();
    });
    QAction *remove = menu->addAction(menuIcon(TIcon::trash, t.red()), QStringLiteral("Удалить"), this, [this] {
        if (onDelete)
            onDelete();
    });
    remove->setObjectName(QStringLiteral("deleteAction"));
    menu->popup(globalPos);
}
