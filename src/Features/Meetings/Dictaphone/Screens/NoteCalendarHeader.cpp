/*
 * Draws the calendar card: a title row with arrows, a month-title mode button and a today button,
 * a row of weekday labels, and a seven-column grid of day cells. All behaviour lives in m_state
 * (NoteCalendarState). Each click handler changes that state, calls rebuild() to recreate the
 * cells and title from it, and then reports filter changes through onSelect. The week/month choice
 * is shared with other cards through NoteCalendarPreference's signal. Note days and today's date
 * come from outside and only affect how the cells look.
 */
#include "Features/Meetings/Dictaphone/Screens/NoteCalendarHeader.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Day cells and blank placeholders share this height, so partly empty month rows line up with full
// ones.
constexpr int kCellHeight = 32;

// A painted control of the card; it draws with the card's appearance.
class CalendarControl : public QAbstractButton
{
public:
    // No keyboard focus: these controls respond to clicks only, and the card keeps no focus ring
    // to draw.
    explicit CalendarControl(bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setDark(bool dark)
    {
        m_dark = dark;
        update();
    }

protected:
    TTheme theme() const { return TTheme(m_dark); }
    bool m_dark;
};

enum class Chevron { left, right, up, down };

// Sizes scale with `size`. At 10 the half-span is 3.2, the depth is 1.8 and the pen is 1.7 wide,
// so the stroke fits well inside the 22-pixel arrow.
void drawChevron(QPainter &p, const QPointF &centre, qreal size, Chevron dir, const QColor &color)
{
    const qreal h = size * 0.32; // half the chevron's span
    const qreal d = size * 0.18; // its depth either side of the centre
    QPainterPath path;
    switch (dir) {
    case Chevron::left:
        path.moveTo(centre + QPointF(d, -h));
        path.lineTo(centre + QPointF(-d, 0));
        path.lineTo(centre + QPointF(d, h));
        break;
    case Chevron::right:
        path.moveTo(centre + QPointF(-d, -h));
        path.lineTo(centre + QPointF(d, 0));
        path.lineTo(centre + QPointF(-d, h));
        break;
    case Chevron::up:
        path.moveTo(centre + QPointF(-h, d));
        path.lineTo(centre + QPointF(0, -d));
        path.lineTo(centre + QPointF(h, d));
        break;
    case Chevron::down:
        path.moveTo(centre + QPointF(-h, -d));
        path.lineTo(centre + QPointF(0, d));
        path.lineTo(centre + QPointF(h, -d));
        break;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Round caps and joins stop the two short strokes from showing square corners at this small
    // size.
    p.setPen(QPen(color, size * 0.17, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

class NavArrow : public CalendarControl
{
public:
    NavArrow(Chevron dir, bool dark, QWidget *parent)
        : CalendarControl(dark, parent)
        , m_dir(dir)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawChevron(p, QRectF(rect()).center(), 10, m_dir, theme().textMuted());
    }

private:
    Chevron m_dir;
};

// The month title with the chevron of the mode.
class ModeButton : public CalendarControl
{
public:
    using CalendarControl::CalendarControl;
    // updateGeometry() is needed because sizeHint() depends on the title, and month names differ
    // in width.
    void set(const QString &title, bool monthMode)
    {
        m_title = title;
        m_monthMode = monthMode;
        setToolTip(monthMode ? QStringLiteral("Свернуть до недели") : QStringLiteral("Показать весь месяц"));
        updateGeometry();
        update();
    }
    QString title() const { return m_title; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(TFont::display(13, QFont::DemiBold));
        // Width is the title's advance plus a 5-pixel gap plus the 9-pixel chevron. Height is at
        // least 16, so the chevron fits even with a small font.
        return { qCeil(fm.horizontalAdvance(m_title) + 5 + 9), qCeil(qMax<qreal>(fm.height(), 16)) };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const TTheme t = theme();
        const QFont font = TFont::display(13, QFont::DemiBold);
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(t.text());
        const qreal w = fm.horizontalAdvance(m_title);
        p.drawText(QRectF(0, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        // The chevron's centre sits after the gap by half its 9-pixel size: w + 5 + 4.5. Up means
        // the month grid is showing, and a click collapses it.
        drawChevron(
            p, QPointF(w + 5 + 4.5, height() / 2.0), 9, m_monthMode ? Chevron::up : Chevron::down, t.textMuted());
    }

private:
    QString m_title;
    bool m_monthMode = false;
};

class TodayButton : public CalendarControl
{
public:
    using CalendarControl::CalendarControl;
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(TFont::display(11, QFont::DemiBold));
        // Adds 18 pixels of horizontal and 6 of vertical padding around the text. paintEvent
        // rounds the ends by half the height, which makes a pill shape.
        return { qCeil(fm.horizontalAdvance(text()) + 18), qCeil(fm.height() + 6) };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TTheme t = theme();
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(TFont::display(11, QFont::DemiBold));
        p.setPen(t.text());
        p.drawText(r, Qt::AlignCenter, text());
    }
};

class DayCell : public CalendarControl
{
public:
    DayCell(QDate day, bool dark, QWidget *parent)
        : CalendarControl(dark, parent)
        , m_day(day)
    {
        setMinimumWidth(10);
        setFixedHeight(kCellHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The ISO date as the accessible name gives each cell a distinct, locale-free label.
        setAccessibleName(day.toString(Qt::ISODate));
    }
    void setLook(bool today, bool selected, bool hasDot, bool past)
    {
        m_today = today;
        m_selected = selected;
        m_hasDot = hasDot;
        m_past = past;
        update();
    }
    QDate day() const { return m_day; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TTheme t = theme();
        // A half-pixel inset keeps the one-pixel today border on whole pixels instead of blurring
        // it across two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Selection wins over today: a selected today cell gets the filled accent, not the
        // outline.
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent());
            p.drawRoundedRect(r, 8, 8);
        } else if (m_today) {
            QColor border = t.accent();
            border.setAlphaF(0.7);
            p.setPen(QPen(border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 8, 8);
        }
        const QFont font = TFont::display(12, (m_today || m_selected) ? QFont::Bold : QFont::Medium);
        const QFontMetricsF fm(font);
        const qreal textH = fm.height();
        // Centres the number, a 2-pixel gap and a 4-pixel dot as one block. With text 16 pixels
        // high, top is (32 − 22) / 2 = 5.
        const qreal top = (height() - (textH + 2 + 4)) / 2;
        p.setFont(font);
        p.setPen(m_selected ? TTheme::onAccent() : t.text());
        p.drawText(QRectF(0, top, width(), textH), Qt::AlignCenter, QString::number(m_day.day()));
        // The dot is drawn even without a note, in transparent, so numbers sit at the same height
        // in every cell.
        QColor dot = Qt::transparent;
        if (m_hasDot) {
            if (m_selected) {
                dot = TTheme::onAccent();
                dot.setAlphaF(0.8);
            } else {
                // Past note days get a dimmer dot than today's and future ones.
                dot = m_past ? t.textDim() : t.accent();
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(width() / 2.0 - 2, top + textH + 2, 4, 4));
    }

private:
    QDate m_day;
    bool m_today = false;
    bool m_selected = false;
    bool m_hasDot = false;
    bool m_past = false;
};

// Equal stretch and a 10-pixel minimum give the weekday row and the day grid the same seven column
// widths, so labels stand above their days.
QGridLayout *sevenColumns(QWidget *parent)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    for (int c = 0; c < 7; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    Q_UNUSED(parent);
    return grid;
}

} // namespace

NoteCalendarHeader::NoteCalendarHeader(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("noteCalendar"));
    // Mode comes from the stored preference, and the card opens on the current week or month.
    m_state.expanded = NoteCalendarPreference::shared().expanded();
    m_state.anchor = today();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(6);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_prev = new NavArrow(Chevron::left, dark, this);
    m_prev->setObjectName(QStringLiteral("calendarPrev"));
    m_mode = new ModeButton(dark, this);
    m_mode->setObjectName(QStringLiteral("calendarMode"));
    m_next = new NavArrow(Chevron::right, dark, this);
    m_next->setObjectName(QStringLiteral("calendarNext"));
    auto *todayButton = new TodayButton(dark, this);
    todayButton->setText(QStringLiteral("Сегодня"));
    todayButton->setObjectName(QStringLiteral("calendarToday"));
    m_todayButton = todayButton;
    titleRow->addWidget(m_prev);
    titleRow->addWidget(m_mode);
    titleRow->addWidget(m_next);
    titleRow->addStretch(1);
    titleRow->addWidget(m_todayButton);
    root->addLayout(titleRow);

    auto *weekdays = sevenColumns(this);
    const QStringList names { QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
        QStringLiteral("Пт"), QStringLiteral("Сб"), QStringLiteral("Вс") };
    for (int c = 0; c < 7; ++c) {
        auto *label = new QLabel(names[c], this);
        label->setFont(TFont::display(9.5, QFont::DemiBold));
        label->setAlignment(Qt::AlignCenter);
        m_weekdayLabels.append(label);
        weekdays->addWidget(label, 0, c);
    }
    root->addLayout(weekdays);

    m_grid = sevenColumns(this);
    root->addLayout(m_grid);

    connect(m_prev, &QAbstractButton::clicked, this, [this] { clickArrow(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { clickArrow(1); });
    connect(m_mode, &QAbstractButton::clicked, this, [this] { clickModeButton(); });
    connect(m_todayButton, &QAbstractButton::clicked, this, [this] { clickToday(); });
    // The card that pressed the mode button has already set m_state.expanded, so it returns here
    // and rebuilds only once. Other cards copy the flag but keep their own autoCollapsed.
    connect(&NoteCalendarPreference::shared(), &NoteCalendarPreference::expandedChanged, this, [this](bool expanded) {
        if (expanded == m_state.expanded)
            return;
        m_state.expanded = expanded;
        rebuild();
    });
    // Colours the labels and title-row controls. Day cells take m_dark when rebuild() creates
    // them.
    setDark(dark);
    rebuild();
}

// Re-anchors on the new today, so an injected date shows its own week or month at once.
void NoteCalendarHeader::setTodayProvider(std::function<QDate()> today)
{
    m_today = std::move(today);
    m_state.anchor = this->today();
    rebuild();
}

QDate NoteCalendarHeader::today() const { return m_today ? m_today() : QDate::currentDate(); }

// An equal set skips the rebuild, so re-sending the same note days costs nothing.
void NoteCalendarHeader::setNoteDays(QSet<QDate> days)
{
    if (days == m_noteDays)
        return;
    m_noteDays = std::move(days);
    rebuild();
}

void NoteCalendarHeader::setSelectedDay(std::optional<QDate> day)
{
    // Setting the filter the card already holds does nothing. Otherwise filterChanged moves the
    // anchor to the day, or undoes an auto-fold when cleared. onSelect is not called, since the
    // change came from outside.
    if (day == m_state.selected)
        return;
    m_state.filterChanged(day);
    rebuild();
}

void NoteCalendarHeader::setDark(bool dark)
{
    m_dark = dark;
    const TTheme t(dark);
    for (QLabel *label : std::as_const(m_weekdayLabels)) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, t.textDim());
        label->setPalette(pal);
    }
    // Every button child the card creates is a CalendarControl subclass, which this static_cast
    // relies on.
    for (auto *control : findChildren<QAbstractButton *>())
        static_cast<CalendarControl *>(control)->setDark(dark);
    update();
}

void NoteCalendarHeader::clickDay(QDate day)
{
    // Rebuilds before calling onSelect, which gets nullopt when the tap cleared the filter.
    const std::optional<QDate> filter = m_state.tap(day);
    rebuild();
    if (onSelect)
        onSelect(filter);
}

void NoteCalendarHeader::clickModeButton()
{
    m_state.toggleMode();
    NoteCalendarPreference::shared().setExpanded(m_state.expanded);
    rebuild();
}

void NoteCalendarHeader::clickArrow(int step)
{
    m_state.shift(step);
    rebuild();
}

void NoteCalendarHeader::clickToday()
{
    const bool hadFilter = m_state.selected.has_value();
    const std::optional<QDate> filter = m_state.goToday(today());
    rebuild();
    // goToday leaves an absent filter absent, so onSelect runs only when there was a filter to
    // move to today.
    if (hadFilter && onSelect)
        onSelect(filter);
}

// Read-only views of what is drawn, answered from widget state rather than m_state.
bool NoteCalendarHeader::todayButtonShown() const { return !m_todayButton->isHidden(); }
QString NoteCalendarHeader::titleText() const { return static_cast<ModeButton *>(m_mode)->title(); }
QString NoteCalendarHeader::modeToolTip() const { return m_mode->toolTip(); }
QList<QDate> NoteCalendarHeader::shownDays() const { return m_shownDays; }

// Recreates every cell on each change instead of updating them, so the look, click targets and
// m_shownDays always match m_state.
void NoteCalendarHeader::rebuild()
{
    const QDate now = today();
    static_cast<ModeButton *>(m_mode)->set(TalvonaCalendar::monthTitle(m_state.anchor), m_state.monthMode());
    // Reads `now` once, so the today button and each cell's today and past flags agree within one
    // rebuild.
    m_todayButton->setVisible(m_state.todayButtonVisible(now));

    // Later: a tap on a cell gets here from inside that cell's click.
    for (QWidget *cell : std::as_const(m_cells)) {
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    m_shownDays.clear();

    QList<std::optional<QDate>> cells;
    // Month mode gives up to six leading blanks plus every day. Week mode gives exactly seven days
    // with no blanks.
    if (m_state.monthMode()) {
        cells = TalvonaCalendar::monthCells(m_state.anchor);
    } else {
        for (const QDate &d : TalvonaCalendar::weekDays(m_state.anchor))
            cells.append(d);
    }
    for (int i = 0; i < cells.size(); ++i) {
        QWidget *w = nullptr;
        if (cells[i]) {
            const QDate day = *cells[i];
            auto *cell = new DayCell(day, m_dark, this);
            // Past means before today, so today itself and later days get the accent dot.
            cell->setLook(day == now, m_state.selected == day, m_noteDays.contains(day), day < now);
            // Captures the day by value, since each rebuild creates new cells and connections.
            connect(cell, &QAbstractButton::clicked, this, [this, day] { clickDay(day); });
            m_shownDays.append(day);
            w = cell;
        } else {
            w = new QWidget(this);
            w->setFixedHeight(kCellHeight);
            w->setMinimumWidth(10);
        }
        // Cell i goes to row i / 7 and column i % 7: index 9 lands in row 1, column 2.
        m_grid->addWidget(w, i / 7, i % 7);
        m_cells.append(w);
    }
}

void NoteCalendarHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TTheme t(m_dark);
    // A quarter-pixel inset keeps the half-pixel hairline inside the widget instead of clipping it
    // at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setBrush(t.cardBg());
    p.setPen(QPen(t.hairline(), 0.5));
    p.drawRoundedRect(r, 12, 12);
}
