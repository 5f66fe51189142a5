/*
 * Builds a dictaphone screen for one source kind: a header with the title and a record button, a
 * calendar header, and a slot whose content refresh throws away and rebuilds from the store after
 * every store change, filter change or appearance change. The content is a spinner before the
 * store loads, an empty state, the cards grouped by note day, or, under a day filter, a filter bar
 * over that day's cards or an empty-day state. Opening a card, editing its date and confirming a
 * delete each use one window-modal dialog parented to the top-level window, tracked by a pointer
 * and closed by its own close function. Store, server delete, recording start, today and the
 * meeting detail factory can be injected, with shared defaults.
 */
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneDetailView.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheet.h"
#include "Features/Meetings/Dictaphone/Notes/WrappingLabel.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneCard.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListText.h"
#include "Features/Meetings/Dictaphone/Screens/NoteCalendarHeader.h"
#include "Features/Meetings/Dictaphone/Screens/NoteDateEditSheet.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using namespace DictaphoneListText;

// Sets WindowText and Text, the roles these labels, which sit outside any button, draw with.
void setColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

// Plain text so record and day strings show exactly as given.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setColor(label, color);
    return label;
}

// The emoji, or the design system's icon where no installed font draws it.
QWidget *emojiMark(const QString &emoji, qreal size, TIcon fallback, const QColor &color, QWidget *parent)
{
    // Only the first code point is checked, and only against the system font at the requested
    // size; if it is missing, the design-system icon stands in.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    if (!QFontMetricsF(font).inFontUcs4(emoji.toUcs4().value(0)))
        return new TIconView(fallback, size, color, parent);
    auto *label = new QLabel(emoji, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    setColor(label, color);
    return label;
}

// The count of the filtered day on an accent capsule.
class CountChip : public QLabel
{
public:
    // The capsule uses the theme's soft accent; the number is drawn muted on top of it.
    CountChip(int count, const TTheme &t, QWidget *parent)
        : QLabel(QString::number(count), parent)
        , m_fill(t.accentSoft())
    {
        setFont(TFont::display(11, QFont::DemiBold));
        setContentsMargins(7, 2, 7, 2);
        setAlignment(Qt::AlignCenter);
        setColor(this, t.textMuted());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The painter ends before QLabel paints, since QLabel opens its own painter on the same
        // widget to draw the number over the capsule.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
};

// "× Все заметки": drops the day filter.
class ResetFilterButton : public QAbstractButton
{
public:
    ResetFilterButton(const QString &text, const QColor &color, QWidget *parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        setText(text);
        setFont(TFont::display(11.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Сбросить фильтр по дате"));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // A 9 px icon, a 4 px gap, the text and 2 px of slack across; the text height plus 4 down.
        return { 9 + 4 + fm.horizontalAdvance(text()) + 2, fm.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The icon is centred at x 4.5 so it spans 0 to 9; the text starts at 13, after the 4 px
        // gap.
        TIconPainter::paint(p, TIcon::xMark, 9, QPointF(4.5, height() / 2.0), m_color);
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(QRect(13, 0, width() - 13, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QColor m_color;
};

QString scrollBarStyle(const TTheme &t)
{
    const QColor c = t.textDim();
    // A 10 px wide bar with a 2 px margin and a rounded handle in the dim text colour with that
    // colour's own alpha; zero-height add and sub lines remove the arrow buttons.
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                          "QScrollBar::handle:vertical { background: rgba(%1,%2,%3,%4); border-radius: 3px;"
                          " min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// The local delete first; the backend copy only once the files are gone, so
// a record that stays on screen keeps its transcript and summary on the server.
QCoro::Task<void> deleteRecord(
    MeetingStore *store, std::function<QCoro::Task<void>(QString)> deleteOnServer, QString id, QPointer<QWidget> owner)
{
    // Store errors arrive as exceptions from the awaited task; the message box is shown only when
    // the view still exists, as the QPointer checks, and it opens window-modal without blocking
    // and deletes itself on close.
    try {
        QCoro::Task<void> removing = store->remove(id);
        co_await removing;
    } catch (const std::exception &e) {
        qWarning("[Talvona] DictaphoneListView: the record was not deleted: %s", e.what());
        if (owner) {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Не удалось удалить запись"),
                QStringLiteral("Файлы записи не удалось удалить с диска. Запись осталась в списке."), QMessageBox::Ok,
                owner->window());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        }
        // A failed local delete skips the server delete entirely.
        co_return;
    }
    QCoro::Task<void> server = deleteOnServer(id);
    co_await server;
}

DictaphoneListView::MeetingDetailFactory &sharedMeetingDetail()
{
    // One factory shared by all views; each view copies it when constructed, so a later
    // setMeetingDetail reaches only views built after it.
    static DictaphoneListView::MeetingDetailFactory factory;
    return factory;
}

} // namespace

void DictaphoneListView::setMeetingDetail(MeetingDetailFactory factory) { sharedMeetingDetail() = std::move(factory); }

DictaphoneListView::DictaphoneListView(MeetingSource kind, bool dark, QWidget *parent)
    : DictaphoneListView(kind, dark, Dependencies(), parent)
{
}

DictaphoneListView::DictaphoneListView(MeetingSource kind, bool dark, Dependencies deps, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_dark(dark)
    , m_deps(std::move(deps))
    , m_store(m_deps.store ? m_deps.store : &MeetingStore::shared())
{
    // The object name tells the notes screen and the in-person screen apart for lookups.
    setObjectName(kind == MeetingSource::voiceNote ? QStringLiteral("notesList") : QStringLiteral("inPersonList"));
    // Each missing dependency is filled with a default: the shared detail factory, the poller's
    // server delete, and the shared coordinator for starting.
    if (!m_deps.meetingDetail)
        m_deps.meetingDetail = sharedMeetingDetail();
    if (!m_deps.deleteOnServer)
        m_deps.deleteOnServer = [](QString id) { return MeetingPoller::deleteServerSide(std::move(id)); };
    if (!m_deps.start) {
        m_deps.start = [](MeetingSource source, std::optional<QString> onDate) {
            DictaphoneCoordinator &coordinator = DictaphoneCoordinator::shared();
            // In-person starts an in-person recording; any other kind starts a voice note, with
            // onDate passed on unchanged.
            if (source == MeetingSource::inPerson)
                coordinator.startInPerson(onDate);
            else
                coordinator.startVoiceNote(onDate);
        };
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 18, 0, 18);
    // No colour here; restyleHeader sets it from the theme, now and on each appearance change.
    m_title = plainLabel(kind == MeetingSource::voiceNote ? QStringLiteral("Заметки") : QStringLiteral("Встречи"),
        TFont::display(20, QFont::Bold), {}, this);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    TButton::Options o;
    o.title
        = kind == MeetingSource::voiceNote ? QStringLiteral("Записать заметку") : QStringLiteral("Записать встречу");
    o.icon = kind == MeetingSource::voiceNote ? TIcon::waveform : TIcon::micFill;
    o.primary = true;
    o.dark = dark;
    o.size = TButton::TButtonSize::md;
    o.action = [this] {
        // The filter goes even when the coordinator then refuses.
        setSelectedDay(std::nullopt);
        startRecording(std::nullopt);
    };
    m_record = new TButton(o, this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    header->addWidget(m_record, 0, Qt::AlignVCenter);
    root->addLayout(header);

    m_calendar = new NoteCalendarHeader(dark, this);
    // The calendar keeps its own today unless a provider was injected.
    if (m_deps.today)
        m_calendar->setTodayProvider(m_deps.today);
    m_calendar->onSelect = [this](std::optional<QDate> day) { setSelectedDay(day); };
    root->addWidget(m_calendar);

    // The swap slot, with stretch 1: refresh removes the content widget from here and adds the new
    // one.
    m_contentHost = new QVBoxLayout;
    m_contentHost->setContentsMargins(0, 0, 0, 0);
    root->addLayout(m_contentHost, 1);

    // Both a change to the meetings and the store's first load rebuild the content.
    connect(m_store, &MeetingStore::meetingsChanged, this, &DictaphoneListView::refresh);
    connect(m_store, &MeetingStore::loaded, this, &DictaphoneListView::refresh);
    restyleHeader();
    // The first build shows the spinner if the store has not loaded yet.
    refresh();
}

DictaphoneListView::~DictaphoneListView()
{
    // The sheets are windows of their own.
    delete m_detail;
    delete m_dateDialog;
    delete m_alert;
}

// An injected clock lets a caller fix the date; otherwise the system's local date is used.
QDate DictaphoneListView::today() const { return m_deps.today ? m_deps.today() : QDate::currentDate(); }

void DictaphoneListView::setDark(bool dark)
{
    // An unchanged flag does nothing; otherwise the header, calendar and any open date or detail
    // sheet are restyled in place, and the content is rebuilt so the cards, which fix their
    // colours at construction, pick up the new theme.
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_record->setDark(dark);
    m_calendar->setDark(dark);
    if (m_dateDialog) {
        if (auto *sheet = m_dateDialog->findChild<NoteDateEditSheet *>())
            sheet->setDark(dark);
    }
    if (m_detail) {
        if (auto *detail = m_detail->findChild<DictaphoneDetailView *>())
            detail->setDark(dark);
    }
    restyleHeader();
    refresh();
}

void DictaphoneListView::restyleHeader() { setColor(m_title, TTheme(m_dark).text()); }

void DictaphoneListView::setSelectedDay(std::optional<QDate> day)
{
    // An equal day returns early so a repeated pick rebuilds nothing; the calendar is updated here
    // so picks from it, the reset button and the record button all keep it in step.
    if (day == m_selectedDay)
        return;
    m_selectedDay = day;
    m_calendar->setSelectedDay(day);
    refresh();
}

void DictaphoneListView::startRecording(std::optional<QString> onDate) { m_deps.start(m_kind, std::move(onDate)); }

void DictaphoneListView::refresh()
{
    // The calendar marks every day that has a record of this kind, whatever the filter.
    const QList<MeetingRecord> records = recordsOf(m_store->meetings(), m_kind);
    QSet<QDate> days;
    for (const MeetingRecord &r : records)
        days.insert(r.noteDay().date());
    m_calendar->setNoteDays(days);

    // -1 means no position to keep; only a bare scroll area, which is the unfiltered list, gives
    // one, since the day view wraps its list in a box.
    int scroll = -1;
    if (auto *area = qobject_cast<QScrollArea *>(m_content))
        scroll = area->verticalScrollBar()->value();
    if (m_content) {
        // Later: the click that got here may come from inside it. Out of the
        // tree at once, so nothing finds the old cards meanwhile.
        m_contentHost->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = buildContent();
    m_contentHost->addWidget(m_content, 1);
    // The new canvas is sized first so the scroll range reflects the full list before the old
    // value is set, as setValue clamps to the current range; a position of 0 needs no restore.
    if (auto *area = qobject_cast<QScrollArea *>(m_content); area && scroll > 0) {
        area->widget()->adjustSize();
        area->verticalScrollBar()->setValue(scroll);
    }
}

QWidget *DictaphoneListView::buildContent()
{
    const TTheme t(m_dark);
    // Before the store's first load, only a centred spinner shows.
    if (!m_store->didLoad()) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("loading"));
        auto *col = new QVBoxLayout(box);
        col->addStretch(1);
        col->addWidget(new TSpinner(24, t.textMuted(), box), 0, Qt::AlignHCenter);
        col->addStretch(1);
        return box;
    }
    const QList<MeetingRecord> records = recordsOf(m_store->meetings(), m_kind);
    // Unfiltered: the empty state, or one titled section per note day, latest day first.
    if (!m_selectedDay) {
        if (records.isEmpty())
            return emptyState();
        QList<QPair<std::optional<QDate>, QList<MeetingRecord>>> sections;
        for (const DayGroup &g : groupByNoteDay(records))
            sections.append({ g.day, g.items });
        return list(sections);
    }
    // Filtered: the filter bar, then the day's cards in the store's order under no title, or the
    // empty-day state.
    const QList<MeetingRecord> day = recordsOn(records, *m_selectedDay);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("dayContent"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(0);
    col->addWidget(dayFilterBar(*m_selectedDay, int(day.size())));
    if (day.isEmpty())
        col->addWidget(emptyDayState(*m_selectedDay), 1);
    else
        col->addWidget(list({ { std::nullopt, day } }), 1);
    return box;
}

QWidget *DictaphoneListView::list(const QList<QPair<std::optional<QDate>, QList<MeetingRecord>>> &sections)
{
    const TTheme t(m_dark);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("recordList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the canvas track the viewport width, and with no horizontal bar the
    // cards fit that width instead of scrolling sideways; unfilled backgrounds let the window
    // colour show through.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(scrollBarStyle(t));

    // Created without a parent; setWidget below takes it over.
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(canvas);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(10);
    const QDate now = today();
    // A section without a day gets no title, as in the filtered view.
    for (const auto &[day, items] : sections) {
        if (day) {
            QLabel *title = plainLabel(dayTitle(*day, now), TFont::display(12, QFont::DemiBold), t.textMuted(), canvas);
            title->setObjectName(QStringLiteral("dayTitle"));
            title->setContentsMargins(0, 6, 0, 0);
            col->addWidget(title);
        }
        for (const MeetingRecord &record : items) {
            auto *card = new DictaphoneCard(record, m_dark, canvas);
            // Each callback holds its own copy of the record, or only the id for delete, so it
            // does not refer into the list that the next refresh replaces.
            card->onOpen = [this, record] { open(record); };
            card->onEditDate = [this, record] { editDate(record); };
            card->onDelete = [this, id = record.meetingId] { askDelete(id); };
            col->addWidget(card);
        }
    }
    // The trailing stretch keeps a few cards at the top instead of spreading them over the height.
    col->addStretch(1);
    scroll->setWidget(canvas);
    return scroll;
}

QWidget *DictaphoneListView::emptyState()
{
    const TTheme t(m_dark);
    const bool notes = m_kind == MeetingSource::voiceNote;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("emptyState"));
    auto *col = new QVBoxLayout(box);
    col->setSpacing(14);
    col->addStretch(1);
    // A 44-point mark for the kind, with that kind's design-system icon where the emoji cannot be
    // drawn.
    col->addWidget(emojiMark(notes ? QStringLiteral("🎙️") : QStringLiteral("🎤"), 44,
                       notes ? TIcon::waveform : TIcon::micFill, t.textMuted(), box),
        0, Qt::AlignHCenter);
    col->addWidget(plainLabel(notes ? QStringLiteral("Заметок пока нет") : QStringLiteral("Встреч пока нет"),
                       TFont::display(15, QFont::DemiBold), t.text(), box),
        0, Qt::AlignHCenter);
    auto *description = new WrappingLabel(box);
    description->setTextFormat(Qt::PlainText);
    description->setText(notes
            ? QStringLiteral("«Записать заметку» — наговорите мысли или задачи в одиночку. Мы расшифруем и вытащим "
                             "задачи.")
            : QStringLiteral("«Записать встречу» — расшифровка очной планёрки с разделением по спикерам. Аудио "
                             "останется у вас на компьютере."));
    description->setFont(TFont::display(12.5, QFont::Normal));
    setColor(description, t.textMuted());
    description->setObjectName(QStringLiteral("emptyDescription"));
    description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Fixed at 400 px so the text wraps at a known width, the one the height below is measured
    // against.
    description->setFixedWidth(400);
    // Centred in its column, the label gets no height-for-width pass: give it
    // the height its wrapped lines take.
    description->setFixedHeight(
        QFontMetrics(description->font())
            .boundingRect(QRect(0, 0, 400, 10000), Qt::TextWordWrap | Qt::AlignHCenter, description->text())
            .height()
        + 2);
    col->addWidget(description, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return box;
}

QWidget *DictaphoneListView::emptyDayState(QDate day)
{
    const TTheme t(m_dark);
    const bool notes = m_kind == MeetingSource::voiceNote;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("emptyDayState"));
    auto *col = new QVBoxLayout(box);
    col->setSpacing(14);
    col->addStretch(1);
    col->addWidget(emojiMark(QStringLiteral("📅"), 40, TIcon::calendar, t.textMuted(), box), 0, Qt::AlignHCenter);
    col->addWidget(
        plainLabel(notes ? QStringLiteral("Заметок на этот день нет") : QStringLiteral("Встреч на этот день нет"),
            TFont::display(14, QFont::DemiBold), t.text(), box),
        0, Qt::AlignHCenter);
    TButton::Options o;
    // For today this reads "… на сегодня"; for a day in another year the title carries the year.
    o.title = (notes ? QStringLiteral("Записать заметку на ") : QStringLiteral("Записать встречу на "))
        + dayPhrase(day, today());
    o.icon = notes ? TIcon::waveform : TIcon::micFill;
    o.primary = true;
    o.dark = m_dark;
    o.size = TButton::TButtonSize::md;
    // Records onto the chosen day, passed as the date string of its start; unlike the header
    // button, this keeps the filter.
    o.action = [this, day] { startRecording(MeetingRecord::noteDateString(day.startOfDay())); };
    auto *button = new TButton(o, box);
    button->setObjectName(QStringLiteral("recordOnDay"));
    col->addWidget(button, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return box;
}

QWidget *DictaphoneListView::dayFilterBar(QDate day, int count)
{
    const TTheme t(m_dark);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("dayFilterBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel *title = plainLabel(dayTitle(day, today()), TFont::display(14, QFont::Bold), t.text(), bar);
    title->setObjectName(QStringLiteral("filterTitle"));
    row->addWidget(title, 0, Qt::AlignVCenter);
    // No chip for zero; the empty-day state shows below instead.
    if (count != 0) {
        auto *chip = new CountChip(count, t, bar);
        chip->setObjectName(QStringLiteral("filterCount"));
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    auto *reset = new ResetFilterButton(
        m_kind == MeetingSource::voiceNote ? QStringLiteral("Все заметки") : QStringLiteral("Все встречи"),
        t.textMuted(), bar);
    reset->setObjectName(QStringLiteral("resetFilter"));
    // Clears the filter through setSelectedDay, which also updates the calendar and rebuilds the
    // content.
    connect(reset, &QAbstractButton::clicked, this, [this] { setSelectedDay(std::nullopt); });
    row->addWidget(reset, 0, Qt::AlignVCenter);
    return bar;
}

QDialog *DictaphoneListView::sheet(QWidget *content, const QString &name)
{
    // Parented to the top-level window and modal to it only; the destructor or a close function
    // deletes it.
    auto *dialog = new QDialog(window());
    dialog->setObjectName(name);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog->setWindowTitle(QStringLiteral("Talvona"));
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, DictaphoneSheet::background(m_dark));
    dialog->setPalette(pal);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // A fixed size makes the dialog take its content's size; open() relaxes this for the detail
    // sheet.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The dialog takes over the content, so the content is deleted together with the dialog.
    content->setParent(dialog);
    layout->addWidget(content);
    return dialog;
}

std::optional<QString> DictaphoneListView::selectedId() const
{
    // The id of the record whose detail sheet is open, if any; dateEditId below does the same for
    // the date sheet.
    return m_selected ? std::optional<QString>(m_selected->meetingId) : std::nullopt;
}

std::optional<QString> DictaphoneListView::dateEditId() const
{
    return m_dateEditRecord ? std::optional<QString>(m_dateEditRecord->meetingId) : std::nullopt;
}

void DictaphoneListView::open(const MeetingRecord &record)
{
    // Any open detail closes first, so at most one detail sheet exists.
    closeDetail();
    m_selected = record;
    auto onClose = [this] { closeDetail(); };
    QWidget *content = nullptr;
    // Voice notes, or any record when no factory was set, get DictaphoneDetailView; other kinds
    // come from the meeting detail factory.
    if (record.sourceKind() == MeetingSource::voiceNote || !m_deps.meetingDetail) {
        auto *detail = new DictaphoneDetailView(record, *m_store, m_dark);
        detail->onClose = onClose;
        content = detail;
    } else {
        content = m_deps.meetingDetail(record, m_dark, onClose);
    }
    m_detail = sheet(content, QStringLiteral("detailSheet"));
    // The detail sheet can be resized: its starting size is the content's hint, grown to at least
    // its minimum.
    m_detail->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    m_detail->resize(content->sizeHint().expandedTo(content->minimumSize()));
    // Closing the dialog by any path ends in closeDetail.
    connect(m_detail, &QDialog::finished, this, [this] { closeDetail(); });
    m_detail->open();
}

void DictaphoneListView::closeDetail()
{
    m_selected.reset();
    // The pointer is cleared before anything else so a nested call finds no dialog; disconnecting
    // keeps the dying dialog's signals away from the view, and deleteLater lets this run from
    // inside the dialog's own signal or its content's close callback.
    if (QDialog *dialog = m_detail) {
        m_detail = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void DictaphoneListView::editDate(const MeetingRecord &record)
{
    // Only one date sheet: the old one is closed for its own record before the new record is
    // stored.
    if (m_dateDialog)
        closeDateEdit(m_dateEditRecord ? m_dateEditRecord->meetingId : QString());
    m_dateEditRecord = record;
    auto *content = new NoteDateEditSheet(record, *m_store, m_dark, m_deps.patchNoteDate);
    // A save that finishes after its sheet was replaced closes nothing else.
    content->onClose = [this, id = record.meetingId] { closeDateEdit(id); };
    m_dateDialog = sheet(content, QStringLiteral("dateSheet"));
    // Closing the dialog and the sheet's own close both go through closeDateEdit with this
    // record's id.
    connect(m_dateDialog, &QDialog::finished, this, [this, id = record.meetingId] { closeDateEdit(id); });
    m_dateDialog->open();
}

void DictaphoneListView::closeDateEdit(const QString &meetingId)
{
    // A stale id returns here: after sheet A for record a is replaced by sheet B for record b, A's
    // late close call with a finds b stored and closes nothing.
    if (!m_dateEditRecord || m_dateEditRecord->meetingId != meetingId)
        return;
    m_dateEditRecord.reset();
    if (QDialog *dialog = m_dateDialog) {
        m_dateDialog = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void DictaphoneListView::askDelete(const QString &meetingId)
{
    // The id is stored before the check, so a second request while the alert is open replaces the
    // record that confirming will delete.
    m_pendingDeleteId = meetingId;
    if (m_alert)
        return;
    auto *alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Удалить запись?"),
        QStringLiteral("Будут удалены аудио, транскрипт и протокол. Действие необратимо."), QMessageBox::NoButton,
        window());
    alert->setObjectName(QStringLiteral("deleteAlert"));
    alert->setWindowModality(Qt::WindowModal);
    QPushButton *remove = alert->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton *cancel = alert->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    // Cancel is both the default and the Escape button, so neither Return nor Escape deletes.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Cancel, Escape and the window's close button all leave the record.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (alert->clickedButton() == remove)
            confirmDelete();
        else
            cancelDelete();
    });
    m_alert = alert;
    alert->open();
}

void DictaphoneListView::confirmDelete()
{
    // The exchange takes the id and clears it at once, so the delete starts at most once; the
    // deleteRecord task is not awaited here, and the QPointer to the view guards its error
    // message.
    if (const std::optional<QString> id = std::exchange(m_pendingDeleteId, std::nullopt))
        deleteRecord(m_store, m_deps.deleteOnServer, *id, QPointer<QWidget>(this));
    // Then the alert is closed the same way a cancel closes it.
    cancelDelete();
}

void DictaphoneListView::cancelDelete()
{
    // The pending id goes first, then the alert is hidden and deleted later, since this runs from
    // inside its finished signal.
    m_pendingDeleteId.reset();
    if (QMessageBox *alert = m_alert) {
        m_alert = nullptr;
        alert->disconnect(this);
        alert->hide();
        alert->deleteLater();
    }
}
