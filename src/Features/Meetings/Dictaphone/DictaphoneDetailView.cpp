/*
 * Shows one recorded note in full: a header with the title, subtitle, copy and close buttons, and
 * below it one pane chosen from the record's content. That pane is a status screen while
 * processing or after failure or expiry, an empty screen when no speech was found, or the
 * scrolling note. The view keeps a snapshot of the record but reads the store's current copy on
 * each meetingsChanged signal. It rebuilds the header and pane only when the derived
 * DictaphoneNoteContent differs. A theme change restyles the buttons and rebuilds the pane, and
 * onClose is called by the close button and by Escape.
 */
#include "Features/Meetings/Dictaphone/DictaphoneDetailView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownColumn.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"
#include "Features/Meetings/Dictaphone/Notes/WrappingLabel.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Platform/Windows/Clipboard.h"

#include "DesignSystem/Icons/TIconView.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
constexpr int kColumnMaxWidth = 680;
constexpr qreal kNoteBodySize = 14.5;

// Sets both WindowText and Text, so the colour holds for labels and for widgets that paint with
// the text role.
void setColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps titles and messages from being read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setColor(label, color);
    return label;
}

// Backend text, escaped, wrapping, with extra space between its lines.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, qreal lineSpacing, QWidget *parent)
{
    NoteMarkdown::HtmlStyle style;
    style.lineSpacing = lineSpacing;
    NoteMarkdown::InlineRun run;
    run.text = text;
    auto *label = new WrappingLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(NoteMarkdown::toHtml({ run }, style));
    label->setFont(font);
    // Selectable with the mouse so part of the backend text can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setColor(label, color);
    return label;
}

QLabel *sectionHeading(const QString &text, const TTheme &t, QWidget *parent)
{
    return plainLabel(text, TFont::display(11.5, QFont::DemiBold), t.textMuted(), parent);
}

// The emoji, or the design system's icon when the system font has no glyph
// for it (no colour-emoji font installed would show an empty box).
QWidget *emojiMark(const QString &emoji, qreal size, TIcon fallback, const QColor &color, QWidget *parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    // Only the first code point is tested, so a trailing modifier never sends the emoji to the
    // icon; an empty string yields 0 from value(0).
    if (!QFontMetricsF(font).inFontUcs4(emoji.toUcs4().value(0)))
        return new TIconView(fallback, size, color, parent);
    auto *label = new QLabel(emoji, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    setColor(label, color);
    return label;
}

void setButtonEnabled(TButton *button, bool enabled)
{
    button->setEnabled(enabled);
    // The opacity effect is created on first use and reused afterwards, so repeated toggling never
    // stacks effects; a disabled button is drawn at 40%.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.4);
}

// The accent dot in front of a key thought.
class Dot : public QWidget
{
public:
    Dot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(5, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // The 5-pixel dot fills the bottom of the 12-pixel-high widget, 7 pixels below the top of
        // the row it is top-aligned in.
        p.drawEllipse(QRectF(0, 7, 5, 5));
    }

private:
    QColor m_color;
};

// The rounded surface under the full transcript.
class SurfaceBox : public QWidget
{
public:
    SurfaceBox(const TTheme &t, QWidget *parent)
        : QWidget(parent)
        , m_fill(t.surface())
        , m_border(t.hairline())
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 0.25, half of the 0.5-pixel pen, so the whole border stroke lands inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setBrush(m_fill);
        p.setPen(QPen(m_border, 0.5));
        p.drawRoundedRect(r, 10, 10);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// A margin-free vertical layout, used for the header's title stack and for each section of the
// note.
QVBoxLayout *column(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

DictaphoneDetailView::DictaphoneDetailView(MeetingRecord record, MeetingStore &store, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_snapshot(std::move(record))
    , m_store(store)
    , m_dark(dark)
{
    setMinimumSize(kMinWidth, kMinHeight);
    // Auto-fill paints the Window colour that restyleHeader sets from the theme.
    setAutoFillBackground(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(18, 14, 18, 14);
    header->setSpacing(12);
    auto *titles = column(2);
    // The title's text comes from fitTitle and its colour from restyleHeader.
    m_title = plainLabel({}, TFont::display(15, QFont::DemiBold), {}, m_header);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    // A long title gives way to the buttons and ends in an ellipsis.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The event filter refits the elided title whenever the label is resized (see eventFilter).
    m_title->installEventFilter(this);
    m_subtitle = plainLabel({}, TFont::display(11, QFont::Normal), {}, m_header);
    m_subtitle->setObjectName(QStringLiteral("detailSubtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);

    // Builds a small header button whose action calls the given member. A null member gives a
    // button that does nothing until its action is replaced.
    auto button = [this](const QString &title, std::optional<TIcon> icon, const QString &tip,
                      void (DictaphoneDetailView::*slot)()) {
        TButton::Options o;
        o.title = title;
        o.icon = icon;
        o.dark = m_dark;
        o.size = TButton::TButtonSize::sm;
        o.action = [this, slot] {
            if (slot)
                (this->*slot)();
        };
        auto *b = new TButton(o, m_header);
        b->setToolTip(tip);
        return b;
    };
    m_copyNote = button(QStringLiteral("Заметка"), TIcon::copy, QStringLiteral("Скопировать текст заметки"),
        &DictaphoneDetailView::copyNote);
    m_copyNote->setObjectName(QStringLiteral("copyNote"));
    m_copyTranscript = button(QStringLiteral("Расшифровка"), TIcon::copy,
        QStringLiteral("Скопировать дословную расшифровку"), &DictaphoneDetailView::copyTranscript);
    m_copyTranscript->setObjectName(QStringLiteral("copyTranscript"));
    m_close = button(QStringLiteral("Закрыть"), std::nullopt, {}, nullptr);
    m_close->setObjectName(QStringLiteral("close"));
    // The close action is replaced so that it calls onClose. onClose is read at click time, so the
    // owner may set it after construction; while it is unset, the button does nothing.
    m_close->action = [this] {
        if (onClose)
            onClose();
    };
    header->addWidget(m_copyNote);
    header->addWidget(m_copyTranscript);
    header->addWidget(m_close);
    root->addWidget(m_header);

    m_divider = new THairline(m_dark, this);
    root->addWidget(m_divider);

    // The pane host takes the stretch, so the pane fills whatever space the header and divider
    // leave.
    m_paneHost = new QVBoxLayout;
    m_paneHost->setContentsMargins(0, 0, 0, 0);
    root->addLayout(m_paneHost, 1);

    // Any store change triggers refresh(), which compares the content before doing work, so
    // updates to other meetings leave the view as it is.
    connect(&m_store, &MeetingStore::meetingsChanged, this, &DictaphoneDetailView::refresh);
    // Content must exist before restyleHeader and rebuildPane, which both read m_content.
    m_content = DictaphoneNoteContent::from(liveRecord());
    restyleHeader();
    rebuildPane();
}

void DictaphoneDetailView::keyPressEvent(QKeyEvent *event)
{
    // Escape anywhere in the view (keys its children leave unused come here).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onClose)
            onClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DictaphoneDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // Only resize events of the title are handled, and every event still passes to the base
    // filter, so none is consumed here.
    if (watched == m_title && event->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

void DictaphoneDetailView::fitTitle()
{
    const int width = m_title->width();
    // Until the label has a real size (zero width or never resized), the full title is shown
    // rather than one elided to a meaningless width.
    const QString shown = width > 0 && m_title->testAttribute(Qt::WA_Resized)
        ? m_title->fontMetrics().elidedText(m_content.title, Qt::ElideRight, width)
        : m_content.title;
    if (m_title->text() != shown)
        m_title->setText(shown);
    // The tooltip carries the full title only when the shown one was cut short; otherwise it is
    // cleared.
    m_title->setToolTip(shown == m_content.title ? QString() : m_content.title);
}

MeetingRecord DictaphoneDetailView::liveRecord() const
{
    // The store's current record wins. The snapshot given at construction is the fallback once the
    // store no longer has this meeting, so the view keeps showing it.
    return m_store.record(m_snapshot.meetingId).value_or(m_snapshot);
}

void DictaphoneDetailView::refresh()
{
    DictaphoneNoteContent content = DictaphoneNoteContent::from(liveRecord());
    // Equal content means nothing visible changed, so the pane is not rebuilt. A rebuild would
    // reset the scroll position and recreate every label.
    if (content == m_content)
        return;
    m_content = std::move(content);
    restyleHeader();
    rebuildPane();
}

void DictaphoneDetailView::setDark(bool dark)
{
    // The same theme returns early, which skips a needless pane rebuild.
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_copyNote->setDark(dark);
    m_copyTranscript->setDark(dark);
    m_close->setDark(dark);
    // m_divider was created as a THairline in the constructor, which makes this downcast valid.
    static_cast<THairline *>(m_divider)->setDark(dark);
    restyleHeader();
    rebuildPane();
}

void DictaphoneDetailView::restyleHeader()
{
    const TTheme t(m_dark);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.windowBg());
    setPalette(pal);
    fitTitle();
    setColor(m_title, t.text());
    m_subtitle->setText(m_content.subtitle);
    setColor(m_subtitle, t.textMuted());
    // Copy buttons are greyed out, not hidden, when their text is empty; copyNote and
    // copyTranscript check again before writing to the clipboard.
    setButtonEnabled(m_copyNote, !m_content.noteText().isEmpty());
    setButtonEnabled(m_copyTranscript, !m_content.transcript.isEmpty());
}

void DictaphoneDetailView::rebuildPane()
{
    if (m_pane) {
        // The old pane leaves the layout at once and is hidden so it does not paint in the
        // meantime. deleteLater defers its deletion to the event loop, which keeps it valid if
        // this runs from inside one of its own handlers.
        m_paneHost->removeWidget(m_pane);
        m_pane->deleteLater();
        m_pane->hide();
    }
    // These point into the old pane. Only notePane sets them again, and only when there is a
    // transcript, so toggleTranscript must test them.
    m_reveal = nullptr;
    m_transcriptBox = nullptr;
    switch (m_content.pane()) {
    case DictaphoneNoteContent::Pane::status:
        m_pane = statusPane();
        break;
    case DictaphoneNoteContent::Pane::empty:
        m_pane = emptyPane();
        break;
    case DictaphoneNoteContent::Pane::note:
        m_pane = notePane();
        break;
    }
    m_paneHost->addWidget(m_pane);
}

QWidget *DictaphoneDetailView::statusPane()
{
    const TTheme t(m_dark);
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("statusPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(14);
    layout->addStretch(1);
    // FAILED shows the stored failure text when there is one, and EXPIRED has its own screen.
    // Every other status counts as still in progress and gets a spinner.
    switch (m_content.status) {
    case MeetingStatus::FAILED: {
        layout->addWidget(emojiMark(QStringLiteral("⚠️"), 40, TIcon::info, t.text(), pane), 0, Qt::AlignHCenter);
        layout->addWidget(
            plainLabel(QStringLiteral("Обработка не удалась"), TFont::display(15, QFont::DemiBold), t.text(), pane), 0,
            Qt::AlignHCenter);
        if (m_content.failureMessage) {
            QLabel *message = plainLabel(*m_content.failureMessage, TFont::display(12, QFont::Normal), t.red(), pane);
            message->setObjectName(QStringLiteral("failureMessage"));
            message->setWordWrap(true);
            message->setAlignment(Qt::AlignCenter);
            layout->addWidget(message);
        }
        break;
    }
    case MeetingStatus::EXPIRED:
        layout->addWidget(emojiMark(QStringLiteral("⌛"), 40, TIcon::history, t.text(), pane), 0, Qt::AlignHCenter);
        layout->addWidget(
            plainLabel(QStringLiteral("Сессия истекла"), TFont::display(14, QFont::DemiBold), t.text(), pane), 0,
            Qt::AlignHCenter);
        break;
    default:
        layout->addWidget(new TSpinner(32, t.textMuted(), pane), 0, Qt::AlignHCenter);
        layout->addWidget(
            plainLabel(QStringLiteral("Идёт обработка…"), TFont::display(13, QFont::Medium), t.text(), pane), 0,
            Qt::AlignHCenter);
        break;
    }
    layout->addStretch(1);
    return pane;
}

QWidget *DictaphoneDetailView::emptyPane()
{
    const TTheme t(m_dark);
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("emptyPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(emojiMark(QStringLiteral("🎙"), 36, TIcon::micFill, t.textMuted(), pane), 0, Qt::AlignHCenter);
    layout->addWidget(
        plainLabel(QStringLiteral("Речь не распознана"), TFont::display(14, QFont::DemiBold), t.text(), pane), 0,
        Qt::AlignHCenter);
    QLabel *hint = plainLabel(QStringLiteral("В этой заметке не нашлось распознаваемой речи."),
        TFont::display(12, QFont::Normal), t.textMuted(), pane);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    layout->addStretch(1);
    return pane;
}

QWidget *DictaphoneDetailView::notePane()
{
    const TTheme t(m_dark);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notePane"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Formats a colour as the rgba() form used in the style sheet, with every channel, alpha
    // included, as a 0–255 integer.
    auto rgba = [](const QColor &c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // Restyles the scroll bar as a thin rounded handle in the theme's dim text colour on a
    // transparent track, with no arrow buttons.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(rgba(t.textDim())));

    // The canvas centres a column capped at kColumnMaxWidth between two stretches, so wide windows
    // get side margins instead of long lines.
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *columnWidget = new QWidget(canvas);
    columnWidget->setMaximumWidth(kColumnMaxWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *col = new QVBoxLayout(columnWidget);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(22);
    row->addStretch(0);
    row->addWidget(columnWidget, 1);
    row->addStretch(0);

    // When the content reports no AI output, the transcript is shown alone, always visible and
    // with no reveal button.
    if (!m_content.hasAIContent()) {
        auto *section = column(10);
        section->addWidget(sectionHeading(QStringLiteral("Расшифровка"), t, columnWidget));
        QLabel *text = textLabel(m_content.transcript, TFont::display(14, QFont::Normal), t.text(), 4, columnWidget);
        text->setObjectName(QStringLiteral("transcriptOnly"));
        section->addWidget(text);
        col->addLayout(section);
    } else {
        // A summary that is present but empty counts as missing, which also decides whether the
        // note body gets its divider.
        const bool hasSummary = m_content.summaryText && !m_content.summaryText->isEmpty();
        if (hasSummary) {
            auto *section = column(10);
            section->addWidget(sectionHeading(QStringLiteral("Суть"), t, columnWidget));
            auto *summary = new NoteMarkdownView(*m_content.summaryText, t, 14, columnWidget);
            summary->setObjectName(QStringLiteral("summary"));
            section->addWidget(summary);
            col->addLayout(section);
        }
        if (!m_content.keyPoints.isEmpty()) {
            auto *section = column(10);
            section->addWidget(sectionHeading(QStringLiteral("Ключевые мысли"), t, columnWidget));
            auto *rows = column(8);
            for (const QString &point : m_content.keyPoints) {
                auto *line = new QHBoxLayout;
                line->setSpacing(10);
                line->addWidget(new Dot(t.accent(), columnWidget), 0, Qt::AlignTop);
                QLabel *text = textLabel(point, TFont::display(13.5, QFont::Normal), t.text(), 3, columnWidget);
                text->setObjectName(QStringLiteral("keyPoint"));
                line->addWidget(text, 1);
                rows->addLayout(line);
            }
            section->addLayout(rows);
            col->addLayout(section);
        }
        if (m_content.noteBody) {
            // The divider only separates the body from sections above it; with no summary and no
            // key points, the body starts the column.
            if (hasSummary || !m_content.keyPoints.isEmpty()) {
                auto *divider = new THairline(m_dark, columnWidget);
                divider->setObjectName(QStringLiteral("bodyDivider"));
                col->addWidget(divider);
            }
            // Notes run to tens of thousands of words: laid out as they scroll into view.
            auto *body = new NoteMarkdownColumn(*m_content.noteBody, t, kNoteBodySize, columnWidget);
            body->setObjectName(QStringLiteral("noteBody"));
            col->addWidget(body);
        }
        // The transcript is folded behind a toggle. m_showTranscript outlives rebuilds, so a
        // refresh keeps the transcript open or closed as the user left it.
        if (!m_content.transcript.isEmpty()) {
            auto *section = column(12);
            section->addWidget(new THairline(m_dark, columnWidget));
            TButton::Options o;
            o.dark = m_dark;
            o.size = TButton::TButtonSize::sm;
            o.action = [this] { toggleTranscript(); };
            m_reveal = new TButton(o, columnWidget);
            m_reveal->setObjectName(QStringLiteral("revealTranscript"));
            section->addWidget(m_reveal, 0, Qt::AlignLeft);

            m_transcriptBox = new SurfaceBox(t, columnWidget);
            m_transcriptBox->setObjectName(QStringLiteral("transcriptBox"));
            auto *box = new QVBoxLayout(m_transcriptBox);
            box->setContentsMargins(14, 14, 14, 14);
            box->setSpacing(8);
            box->addWidget(plainLabel(QStringLiteral("Дословная расшифровка"), TFont::display(11, QFont::DemiBold),
                t.textMuted(), m_transcriptBox));
            box->addWidget(
                textLabel(m_content.transcript, TFont::display(13, QFont::Normal), t.textMuted(), 4, m_transcriptBox));
            section->addWidget(m_transcriptBox);
            col->addLayout(section);
            m_reveal->setTitle(
                m_showTranscript ? QStringLiteral("Скрыть расшифровку") : QStringLiteral("Показать расшифровку"));
            // Visibility is applied after the box is built, so a rebuilt pane starts in the
            // remembered state.
            m_transcriptBox->setVisible(m_showTranscript);
        }
    }
    // The final stretch keeps a short note at the top of the scroll area instead of spread over
    // its height.
    col->addStretch(1);
    scroll->setWidget(canvas);
    return scroll;
}

void DictaphoneDetailView::toggleTranscript()
{
    // Only the state and the box's visibility change; the pane is not rebuilt, so the scroll
    // position and laid-out text stay as they are.
    m_showTranscript = !m_showTranscript;
    if (m_reveal)
        m_reveal->setTitle(
            m_showTranscript ? QStringLiteral("Скрыть расшифровку") : QStringLiteral("Показать расшифровку"));
    if (m_transcriptBox)
        m_transcriptBox->setVisible(m_showTranscript);
}

void DictaphoneDetailView::copyNote()
{
    const QString text = m_content.noteText();
    // Empty text leaves the clipboard unchanged.
    if (!text.isEmpty())
        Clipboard::shared().setText(text);
}

void DictaphoneDetailView::copyTranscript()
{
    if (!m_content.transcript.isEmpty())
        Clipboard::shared().setText(m_content.transcript);
}
