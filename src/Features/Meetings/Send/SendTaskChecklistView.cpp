/*
 * Builds the checklist widget from a SendTaskChecklist: a scroll area holding a headed section of
 * confident tasks, then a headed section of possible tasks with a hint, one checkbox row per task.
 * Each row records its task, checkbox and labels. A toggle writes the tick to the model, and
 * syncChecks then copies the model's ticks back to every box, so rows that share an id move
 * together. applyTheme recolours only the labels and boxes recorded during construction, so the
 * owning sheet calls it after building the view and again when the appearance changes.
 */
#include "Features/Meetings/Send/SendTaskChecklistView.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The scroll area grows with its rows up to this height; taller content scrolls.
constexpr int kMaxHeight = 190;

QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // backend text is never markup
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// QLabel draws its text in the WindowText role, so recolouring means changing that palette entry.
void paintText(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

SendTaskChecklistView::SendTaskChecklistView(SendTaskChecklist *model, bool withQuotes, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the content at the viewport's width, which lets the title labels
    // wrap instead of widening the list.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kMaxHeight);
    // The sheet's own colour shows through the list.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("checklistContent"));
    // The object-name selector matches only the container, so the child labels and checkboxes keep
    // their own styling.
    content->setStyleSheet(QStringLiteral("QWidget#checklistContent { background: transparent; }"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // Room on the right for the scroll bar, so wrapped lines never run under it.
    column->setContentsMargins(0, 2, scroll->verticalScrollBar()->sizeHint().width() + 2, 2);
    column->setSpacing(8);

    // Both sections are read once, in the meeting's order, when the view is built; later model
    // changes do not add or remove rows.
    const QList<MeetingTask> confident = model->confidentTasks();
    const QList<MeetingTask> maybe = model->maybeTasks();
    const QFont headingFont = TFont::kerned(TFont::display(10.5, QFont::DemiBold), 0.5);
    if (!confident.isEmpty()) {
        auto *heading = textLabel(
            SendTaskChecklist::sectionHeading(QStringLiteral("Задачи"), int(confident.size())), headingFont, content);
        // Headings and the hint are recorded so applyTheme can give them the muted colour.
        m_mutedLabels << heading;
        column->addWidget(heading);
        for (const MeetingTask &t : confident)
            addRow(t, content, withQuotes);
    }
    if (!maybe.isEmpty()) {
        auto *heading
            = textLabel(SendTaskChecklist::sectionHeading(QStringLiteral("Возможно задачи"), int(maybe.size())),
                headingFont, content);
        // The extra top gap appears only when a confident section sits above, separating the two
        // sections.
        if (!confident.isEmpty())
            heading->setContentsMargins(0, 4, 0, 0);
        auto *hint = textLabel(QStringLiteral("Сказаны вскользь или вопросом — отметьте те, что отправить."),
            TFont::display(10.5), content);
        m_mutedLabels << heading << hint;
        column->addWidget(heading);
        column->addWidget(hint);
        for (const MeetingTask &t : maybe)
            addRow(t, content, withQuotes);
    }
    // The stretch keeps the rows at the top when they are shorter than the scroll area.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Boxes are created unchecked, so this first sync shows whatever the model already has ticked.
    syncChecks();
}

void SendTaskChecklistView::addRow(const MeetingTask &task, QWidget *into, bool withQuotes)
{
    Row row;
    row.task = task;
    auto *line = new QWidget(into);
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    row.box = new QCheckBox(line);
    // The checkbox has no text of its own, so the task title is its accessible name.
    row.box->setAccessibleName(task.title);
    // Top alignment keeps the box beside the first line when the title wraps.
    h->addWidget(row.box, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    row.title = textLabel(task.title, TFont::display(12.5, QFont::Medium), line);
    texts->addWidget(row.title);
    if (const QString meta = SendTaskChecklist::metaLine(task); !meta.isEmpty()) {
        auto *label = textLabel(meta, TFont::display(11), line);
        row.muted << label;
        texts->addWidget(label);
    }
    // The quote line appears only when the view was built withQuotes and the task has a non-empty
    // quote.
    if (const QString quote = SendTaskChecklist::quoteLine(task); withQuotes && !quote.isEmpty()) {
        QFont italic = TFont::display(11);
        italic.setItalic(true);
        auto *label = textLabel(quote, italic, line);
        row.muted << label;
        texts->addWidget(label);
    }
    h->addLayout(texts, 1);
    // into's layout is the content column, so rows follow their heading in the order addRow is
    // called.
    into->layout()->addWidget(line);
    QCheckBox *box = row.box;
    // The task is captured by value, so the handler does not depend on the row struct, which is
    // copied into m_rows afterwards.
    connect(box, &QCheckBox::toggled, this, [this, task](bool on) {
        // A toggle that already matches the model changes nothing and emits nothing.
        if (m_model->isSelected(task) == on)
            return;
        m_model->setSelected(task, on);
        syncChecks(); // a twin task follows
        Q_EMIT selectionChanged();
    });
    m_rows << row;
}

void SendTaskChecklistView::syncChecks()
{
    for (const Row &row : std::as_const(m_rows)) {
        const bool on = m_model->isSelected(row.task);
        if (row.box->isChecked() != on) {
            // Blocking signals keeps this programmatic change from reaching the toggled handler,
            // so syncing neither writes to the model nor emits selectionChanged.
            QSignalBlocker block(row.box);
            row.box->setChecked(on);
        }
    }
}

void SendTaskChecklistView::applyTheme(bool dark)
{
    // The theme comes from the flag passed in, not from the system appearance.
    const TTheme t(dark);
    for (QLabel *label : std::as_const(m_mutedLabels))
        paintText(label, t.textMuted());
    for (const Row &row : std::as_const(m_rows)) {
        paintText(row.title, t.text());
        for (QLabel *label : row.muted)
            paintText(label, t.textMuted());
        // Opaque stand-ins for the translucent roles: the style draws the box itself.
        QPalette pal = row.box->palette();
        pal.setColor(QPalette::Base, dark ? QColor(0x26, 0x2B, 0x2E) : QColor(Qt::white));
        pal.setColor(QPalette::Window, dark ? QColor(0x16, 0x1A, 0x1C) : QColor(0xF2, 0xF3, 0xF3));
        // Text and WindowText both take the theme's text colour, so whichever role the style uses
        // for the box looks the same.
        pal.setColor(QPalette::Text, t.text());
        pal.setColor(QPalette::WindowText, t.text());
        row.box->setPalette(pal);
    }
}
