/*
 * Fills a scrollable column with the meeting protocol: a heading, a box with a regenerate button
 * when the summary failed, the summary text, the key points, and a tasks section. The tasks
 * section holds Asana, Slack and Bitrix24 send controls and then either task cards or plain action
 * items. show() rebuilds only when the state differs. rebuild() assembles a fresh canvas from
 * m_state, swaps it into the scroll area and restores the previous scroll offset. The helper
 * builders read m_state and wire buttons to the actions callbacks, most of them checking the
 * callback at click time.
 */
#include "Features/Meetings/Library/Detail/MeetingSummaryPane.h"

#include "DesignSystem/Brand/AsanaBrandButton.h"
#include "DesignSystem/Brand/Bitrix24BrandButton.h"
#include "DesignSystem/Brand/SlackBrandButton.h"
#include "DesignSystem/Controls/TFlowLayout.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/Detail/MeetingDetailWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Fixed chip colours for the "Возможно" and "Важная" chips, the same in both themes.
const QColor kPossible(0xC9, 0xA2, 0x27);
const QColor kImportant(0xE5, 0x67, 0x5C);

// A rounded box behind a group of children.
class RoundedBox : public QWidget
{
public:
    // Passing an invalid QColor as the border draws the box with no outline.
    RoundedBox(const QColor &fill, const QColor &border, qreal radius, QWidget *parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_fill);
        if (m_border.isValid())
            p.setPen(QPen(m_border, 0.5));
        else
            p.setPen(Qt::NoPen);
        // The 0.5 px pen straddles the path by 0.25 px on each side, so insetting by 0.25 keeps
        // the whole stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
};

// Installs a new QVBoxLayout on owner; the margins default to zero.
QVBoxLayout *column(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

DetailTextBlock *textBlock(
    const QString &text, const QFont &font, const QColor &color, QWidget *parent, const QString &name = {})
{
    auto *block = new DetailTextBlock(text, font, color, parent);
    // An empty name leaves the object name unset.
    if (!name.isEmpty())
        block->setObjectName(name);
    return block;
}

QWidget *bulletRow(const QString &text, const TTheme &t, QWidget *parent, const QString &name)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The bullet is top-aligned so it stays beside the first line when the text wraps. The text
    // takes stretch 1 and all the remaining width.
    line->addWidget(
        DetailStyle::plainLabel(QStringLiteral("•"), TFont::display(12.5, QFont::Normal), t.textMuted(), row), 0,
        Qt::AlignTop);
    line->addWidget(
        textBlock(text, TFont::display(12.5, QFont::Normal), t.text(), row, QStringLiteral("bulletText")), 1);
    return row;
}

QWidget *sentLine(const QString &text, const TTheme &t, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("sentLine"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // A green check, top-aligned beside a bold line, marks something already sent.
    line->addWidget(new TIconView(TIcon::check, 13, t.green(), row), 0, Qt::AlignTop);
    line->addWidget(textBlock(text, TFont::display(12, QFont::DemiBold), t.text(), row, QStringLiteral("sentText")), 1);
    return row;
}

} // namespace

MeetingSummaryPane::MeetingSummaryPane(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("summaryPane"));
    setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the canvas follow the viewport width, so the text blocks wrap to it
    // and never need the disabled horizontal bar. The viewport is not filled, so the background
    // behind the pane shows through.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setMinimumWidth(280);
}

void MeetingSummaryPane::show(const State &state)
{
    // The first call always builds, even when the given state equals the default.
    if (m_built && state == m_state)
        return;
    m_state = state;
    m_built = true;
    rebuild();
}

void MeetingSummaryPane::rebuild()
{
    // Saved before swapping, because the new canvas would otherwise start at the top.
    const int scrolled = verticalScrollBar()->value();
    const TTheme t(m_state.dark);
    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("summaryCanvas"));
    canvas->setAutoFillBackground(false);
    QVBoxLayout *col = column(canvas, 16, QMargins(18, 14, 18, 14));

    col->addWidget(
        DetailStyle::plainLabel(QStringLiteral("Протокол"), TFont::display(15, QFont::Bold), t.text(), canvas));

    if (m_state.summaryFailed) {
        QColor fill = t.accentSoft();
        // The accent tint at half its alpha, with no border, so the failure box stays soft.
        fill.setAlphaF(fill.alphaF() * 0.5);
        auto *box = new RoundedBox(fill, QColor(), 10, canvas);
        box->setObjectName(QStringLiteral("summaryFailedBox"));
        QVBoxLayout *inner = column(box, 9, QMargins(12, 12, 12, 12));
        inner->addWidget(textBlock(
            QStringLiteral("Сводка не собралась — на момент обработки ИИ был недоступен. Транскрипт сохранён."),
            TFont::display(12, QFont::Normal), t.textMuted(), box));
        auto *rebuildButton
            = new DetailPillButton(QStringLiteral("Пересобрать сводку"), QStringLiteral("Собираем…"), t.dark(), box);
        rebuildButton->setObjectName(QStringLiteral("regenerateSummary"));
        rebuildButton->setBusy(m_state.isResummarizing);
        connect(rebuildButton, &QAbstractButton::clicked, this, [this] {
            // Checked at click time, so the callback can be set after the build.
            if (actions.regenerate)
                actions.regenerate();
        });
        inner->addWidget(rebuildButton, 0, Qt::AlignLeft);
        if (m_state.resummarizeError)
            inner->addWidget(textBlock(*m_state.resummarizeError, TFont::display(11, QFont::Normal), t.red(), box,
                QStringLiteral("resummarizeError")));
        col->addWidget(box);
    }

    // With no summary at all, only the explanatory note follows the heading; the failure box above
    // may still appear.
    if (!m_state.summary) {
        col->addWidget(textBlock(QStringLiteral("Протокол не сформирован — возможно, расшифровка пустая или OpenAI "
                                                "временно недоступен."),
            TFont::display(12, QFont::Normal), t.textMuted(), canvas, QStringLiteral("noSummary")));
    } else {
        const MeetingSummary &summary = *m_state.summary;
        // Empty summary text adds no block rather than an empty one.
        if (!summary.text.isEmpty()) {
            DetailTextBlock *text = textBlock(
                summary.text, TFont::display(13, QFont::Normal), t.text(), canvas, QStringLiteral("summaryText"));
            text->setLineSpacing(2);
            col->addWidget(text);
        }
        if (!summary.keyPoints.isEmpty()) {
            auto *block = new QWidget(canvas);
            block->setObjectName(QStringLiteral("keyPoints"));
            QVBoxLayout *points = column(block, 6);
            points->addWidget(DetailStyle::plainLabel(
                QStringLiteral("Ключевые пункты"), TFont::display(11.5, QFont::DemiBold), t.textMuted(), block));
            for (const QString &point : summary.keyPoints)
                points->addWidget(bulletRow(point, t, block, QStringLiteral("keyPoint")));
            col->addWidget(block);
        }
        // The section appears when there are structured tasks or, failing those, plain action
        // items.
        const bool hasTasks = summary.tasks && !summary.tasks->isEmpty();
        if (hasTasks || !summary.actionItems.isEmpty())
            col->addWidget(tasksSection(summary, canvas));
    }
    // The trailing stretch keeps content at the top when it is shorter than the viewport.
    col->addStretch(1);

    // takeWidget detaches the old canvas so setWidget does not destroy it at once. deleteLater
    // lets a button inside it finish the click that led to this rebuild.
    QWidget *old = takeWidget();
    setWidget(canvas);
    m_canvas = canvas;
    if (old)
        old->deleteLater();
    // QScrollBar clamps the value to its current range, so a shorter canvas cannot get an offset
    // past its end.
    verticalScrollBar()->setValue(scrolled);
}

QWidget *MeetingSummaryPane::tasksSection(const MeetingSummary &summary, QWidget *parent)
{
    const TTheme t(m_state.dark);
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("tasksSection"));
    QVBoxLayout *col = column(section, 10);
    col->addWidget(DetailStyle::plainLabel(
        QStringLiteral("Задачи"), TFont::display(11.5, QFont::DemiBold), t.textMuted(), section));
    // The Asana control always comes first. The Slack and Bitrix24 controls follow only while
    // those integrations are connected.
    col->addWidget(asanaControl(section));
    if (m_state.slackConnected) {
        // Once a Slack note exists, it replaces the send button. It is never shown as a failure,
        // unlike the Bitrix24 note.
        if (m_state.slackNote) {
            col->addWidget(
                noteControl(*m_state.slackNote, false, QStringLiteral("slackControl"), actions.sendSlack, section));
        } else {
            TBrandButton::Options o;
            o.title = QStringLiteral("Отправить в Slack");
            o.dark = t.dark();
            o.prominent = true;
            o.action = [this] {
                if (actions.sendSlack)
                    actions.sendSlack();
            };
            auto *button = new SlackBrandButton(o, section);
            button->setObjectName(QStringLiteral("slackControl"));
            col->addWidget(button, 0, Qt::AlignLeft);
        }
    }
    if (m_state.bitrixConnected) {
        if (m_state.bitrixNote) {
            // The Bitrix24 note carries its own failed flag, which switches noteControl to red
            // text.
            col->addWidget(noteControl(m_state.bitrixNote->text, m_state.bitrixNote->failed,
                QStringLiteral("bitrixControl"), actions.sendBitrix, section));
        } else {
            TBrandButton::Options o;
            o.title = QStringLiteral("Отправить в Bitrix24");
            o.dark = t.dark();
            o.prominent = true;
            o.action = [this] {
                if (actions.sendBitrix)
                    actions.sendBitrix();
            };
            auto *button = new Bitrix24BrandButton(o, section);
            button->setObjectName(QStringLiteral("bitrixControl"));
            col->addWidget(button, 0, Qt::AlignLeft);
        }
    }
    // Structured tasks take precedence. The plain action items are listed only when there are no
    // tasks.
    if (summary.tasks && !summary.tasks->isEmpty()) {
        for (const MeetingTask &task : *summary.tasks)
            col->addWidget(taskCard(task, section));
    } else {
        for (const QString &item : summary.actionItems)
            col->addWidget(bulletRow(item, t, section, QStringLiteral("actionItem")));
    }
    return section;
}

QWidget *MeetingSummaryPane::asanaControl(QWidget *parent)
{
    const TTheme t(m_state.dark);
    auto *control = new QWidget(parent);
    control->setObjectName(QStringLiteral("asanaControl"));
    QVBoxLayout *col = column(control, 6);
    // After a sync, the control shows a sent line with links instead of the send button.
    if (m_state.asanaSyncedAt) {
        QString label = QStringLiteral("Отправлено в Asana");
        // The project name is appended only when it is present and non-empty, giving "Отправлено в
        // Asana · " followed by the name.
        if (m_state.asanaProjectName && !m_state.asanaProjectName->isEmpty())
            label += QStringLiteral(" · ") + *m_state.asanaProjectName;
        col->addWidget(sentLine(label, t, control));
        // This row has no parent yet; addLayout below puts it under the control's column.
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        // The "open" link appears only when a project URL is known; "send again" is always there.
        if (m_state.asanaProjectUrl) {
            auto *open = new DetailLinkButton(
                QStringLiteral("Открыть в Asana"), TFont::display(11.5, QFont::DemiBold), t.accent(), control);
            open->setObjectName(QStringLiteral("openAsana"));
            connect(open, &QAbstractButton::clicked, this, [this] {
                if (actions.openAsana)
                    actions.openAsana();
            });
            row->addWidget(open);
        }
        auto *again = new DetailLinkButton(
            QStringLiteral("Отправить заново"), TFont::display(11.5, QFont::DemiBold), t.textMuted(), control);
        again->setObjectName(QStringLiteral("resendAsana"));
        connect(again, &QAbstractButton::clicked, this, [this] {
            if (actions.resendAsana)
                actions.resendAsana();
        });
        row->addWidget(again);
        row->addStretch(1);
        col->addLayout(row);
    } else {
        TBrandButton::Options o;
        o.title = QStringLiteral("Отправить в Asana");
        o.dark = t.dark();
        o.prominent = true;
        o.action = [this] {
            if (actions.sendAsana)
                actions.sendAsana();
        };
        auto *button = new AsanaBrandButton(o, control);
        button->setObjectName(QStringLiteral("sendAsana"));
        col->addWidget(button, 0, Qt::AlignLeft);
        // The expired-access note appears only in the unsent branch, under the send button.
        if (m_state.asana == IntegrationState::reauthRequired)
            col->addWidget(
                textBlock(QStringLiteral("Доступ к Asana истёк — переподключите в «Настройки → Интеграции»."),
                    TFont::display(11, QFont::Normal), t.textMuted(), control, QStringLiteral("asanaReauthNote")));
    }
    // A send error shows in red in both branches.
    if (m_state.sendError)
        col->addWidget(textBlock(
            *m_state.sendError, TFont::display(11, QFont::Normal), t.red(), control, QStringLiteral("sendError")));
    return control;
}

QWidget *MeetingSummaryPane::noteControl(
    const QString &note, bool failed, const QString &name, std::function<void()> resend, QWidget *parent)
{
    const TTheme t(m_state.dark);
    auto *control = new QWidget(parent);
    control->setObjectName(name);
    QVBoxLayout *col = column(control, 6);
    // A failure is said in red, never under the green check of a send that worked.
    if (failed)
        col->addWidget(
            textBlock(note, TFont::display(12, QFont::DemiBold), t.red(), control, QStringLiteral("failedNote")));
    else
        col->addWidget(sentLine(note, t, control));
    auto *again = new DetailLinkButton(
        QStringLiteral("Отправить заново"), TFont::display(11.5, QFont::DemiBold), t.textMuted(), control);
    again->setObjectName(QStringLiteral("resend"));
    // resend is captured by value, so the button keeps the action as it was when built. A later
    // reassignment of the actions member reaches it only after the next rebuild, unlike the other
    // buttons, which read actions at click time.
    connect(again, &QAbstractButton::clicked, this, [resend] {
        if (resend)
            resend();
    });
    col->addWidget(again, 0, Qt::AlignLeft);
    return control;
}

QWidget *MeetingSummaryPane::taskCard(const MeetingTask &task, QWidget *parent)
{
    const TTheme t(m_state.dark);
    // Cards use the card background with a hairline outline and 10 px corners.
    auto *card = new RoundedBox(t.cardBg(), t.hairline(), 10, parent);
    card->setObjectName(QStringLiteral("taskCard"));
    QVBoxLayout *col = column(card, 6, QMargins(10, 10, 10, 10));
    col->addWidget(
        textBlock(task.title, TFont::display(13, QFont::DemiBold), t.text(), card, QStringLiteral("taskTitle")));
    if (task.description && !task.description->isEmpty())
        col->addWidget(textBlock(*task.description, TFont::display(12, QFont::Normal), t.textMuted(), card,
            QStringLiteral("taskDescription")));
    // The quote is shown in italics between « and ».
    if (task.quote && !task.quote->isEmpty()) {
        QFont italic = TFont::display(11.5, QFont::Normal);
        italic.setItalic(true);
        col->addWidget(textBlock(QStringLiteral("«") + *task.quote + QStringLiteral("»"), italic, t.textDim(), card,
            QStringLiteral("taskQuote")));
    }
    // The chips are added in a fixed order: confidence, importance, owner, then due date.
    QList<QWidget *> chips;
    if (!task.isConfident())
        chips << new DetailChip(QStringLiteral("Возможно"), kPossible, card);
    // Only "high" and "low" give an importance chip; any other value gives none.
    if (task.importance == QLatin1String("high"))
        chips << new DetailChip(QStringLiteral("Важная"), kImportant, card);
    else if (task.importance == QLatin1String("low"))
        chips << new DetailChip(QStringLiteral("Мелкая"), t.textDim(), card);
    if (task.ownerHint && !task.ownerHint->isEmpty())
        chips << new DetailChip(TIcon::person, *task.ownerHint, t.textMuted(), t.surface(), t.hairline(), card);
    // A due date that formats as an ISO date wins over the free-text due hint.
    if (const auto day = MeetingDetailTexts::formatISODate(task.dueOn))
        chips << new DetailChip(TIcon::calendar, *day, t.textMuted(), t.surface(), t.hairline(), card);
    else if (task.dueHint && !task.dueHint->isEmpty())
        chips << new DetailChip(TIcon::calendar, *task.dueHint, t.textMuted(), t.surface(), t.hairline(), card);
    if (!chips.isEmpty()) {
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("chipsRow"));
        // Chips that do not fit the card's width go on to the next line.
        auto *flow = new TFlowLayout(6, 6, row);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *chip : chips) {
            // The chips were created under the card and are moved into the row before the flow
            // layout takes them.
            chip->setParent(row);
            chip->setObjectName(QStringLiteral("chip"));
            flow->addWidget(chip);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The row is marked height-for-width so the card's column asks its height for the actual
        // width instead of one fixed preferred height.
        policy.setHeightForWidth(true);
        row->setSizePolicy(policy);
        col->addWidget(row);
    }
    return card;
}
