/*
 * Builds the chat window for one meeting: a header, a scrolling thread of bubbles and an input
 * bar, and it runs one question at a time through MeetingChatClient. send() appends a question
 * bubble and an empty answer bubble, takes the history, bumps m_generation and starts runStream().
 * runStream is a coroutine that applies each streamed event to the answer bubble found by its id,
 * then settles that bubble as filled, dropped or failed. m_messages and m_bubbleViews are kept
 * index for index. refresh() and applyTheme() push m_isStreaming and the system theme into every
 * control, and scrollToEnd() merges scroll requests into one queued pass.
 */
#include "Features/Meetings/Chat/MeetingChatSheet.h"

#include "Core/Net/BackendError.h"
#include "Core/Net/TransportError.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Chat/MeetingChatBubbleView.h"
#include "Features/Meetings/Chat/MeetingChatError.h"
#include "Platform/System/SystemAppearance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shown in an answer bubble whose stream ended cleanly without any text (reconcileEmpty).
const QString kEmptyAnswer = QStringLiteral("Пустой ответ. Попробуйте ещё раз.");
// The bubble text for transport and unexpected failures, where the error's own text is not shown.
const QString kNoAnswer = QStringLiteral("Не удалось получить ответ");

constexpr int kSideMargin = 18, kBarMarginY = 13;
constexpr int kScrollMs = 200;
constexpr int kFieldPadX = 12, kFieldPadY = 9, kFieldMaxLines = 5;
constexpr qreal kFieldRadius = 11;
constexpr int kRoundButton = 34;

// The system appearance is read at call time; applyTheme() re-runs on darkChanged to repaint
// everything.
bool isDark() { return SystemAppearance::shared().isDark(); }

// Integer channels, alpha included: opaque white becomes rgba(255,255,255,255).
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // PlainText keeps titles and prompts from being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setText(text);
    return l;
}

// One line, cut with an ellipsis when it does not fit; never widens its row.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // A zero minimum width lets the layout shrink the label below its text, and paintEvent then
    // elides.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // Line breaks would be drawn as nothing; one line is what fits here.
        QString line = text();
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Elided to the label's width, so a title longer than the row ends in an ellipsis.
        const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, width());
        p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
};

// Two overlapping speech bubbles, filled with the accent.
class ChatGlyph : public QWidget
{
public:
    explicit ChatGlyph(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(20, 18);
        TTheme::followAccent(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = TTheme::accentColor();
        QColor back = accent;
        back.setAlphaF(0.55f);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        // The back bubble is drawn first at 55% opacity so the solid front bubble overlaps it.
        p.drawPath(bubble(QRectF(7, 1, 12, 9.5), true));
        p.setBrush(accent);
        p.drawPath(bubble(QRectF(1, 5, 13, 10), false));
    }

private:
    static QPainterPath bubble(const QRectF &r, bool tailRight)
    {
        QPainterPath path;
        path.addRoundedRect(r, 4, 4);
        QPainterPath tail;
        // The tail sits 3.5 px in from the chosen side; dir mirrors the x offsets so the tail
        // points outward.
        const qreal x = tailRight ? r.right() - 3.5 : r.left() + 3.5;
        const qreal dir = tailRight ? 1 : -1;
        tail.moveTo(x - 2.5 * dir, r.bottom() - 1);
        tail.lineTo(x + 1.5 * dir, r.bottom() + 2.5);
        tail.lineTo(x + 1.0 * dir, r.bottom() - 1);
        tail.closeSubpath();
        return path.united(tail);
    }
};

// The round button at the end of the input bar: send (an arrow up) while
// idle, stop (a square) while an answer streams.
class RoundButton : public QAbstractButton
{
public:
    explicit RoundButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kRoundButton, kRoundButton);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        TTheme::followAccent(this);
    }

    void setLook(bool streaming, bool canSend, bool dark)
    {
        m_streaming = streaming;
        m_canSend = canSend;
        m_dark = dark;
        setToolTip(streaming ? QStringLiteral("Остановить ответ") : QStringLiteral("Отправить"));
        setAccessibleName(toolTip());
        // Stop stays clickable while streaming even with an empty field; send needs sendable text.
        setEnabled(streaming || canSend);
        update();
    }

    bool streaming() const { return m_streaming; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TTheme t(m_dark);
        // A quarter-pixel inset keeps the antialiased circle edge inside the button.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const QPointF c = r.center();
        if (m_streaming) {
            p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
            p.setBrush(t.surface());
            p.drawEllipse(r);
            p.setPen(Qt::NoPen);
            p.setBrush(t.text());
            // A 10 px rounded square centred in the button is the stop mark.
            p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 5, 10, 10), 2, 2);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_canSend ? t.accent() : t.surface());
        p.drawEllipse(r);
        QPen pen(m_canSend ? QColor(Qt::white) : t.textMuted(), 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // A 12 px shaft plus a chevron make the up arrow; it is white on the accent when sending
        // is possible and muted otherwise.
        p.drawLine(QPointF(c.x(), c.y() + 6), QPointF(c.x(), c.y() - 6));
        p.drawPolyline(QList<QPointF> { { c.x() - 5, c.y() - 1 }, { c.x(), c.y() - 6 }, { c.x() + 5, c.y() - 1 } });
    }

private:
    bool m_streaming = false;
    bool m_canSend = false;
    bool m_dark = false;
};

// One suggested question: a full-width row with a small star, no system chrome.
class SuggestionButton : public QAbstractButton
{
public:
    SuggestionButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setFont(TFont::display(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setDark(bool dark)
    {
        m_dark = dark;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // 12 px padding on each side, a 14 px icon slot and an 8 px gap around the text; the
        // height is one line plus 9 px above and below.
        return QSize(2 * 12 + 14 + 8 + fm.horizontalAdvance(text()), fm.height() + 2 * 9);
    }
    // It can shrink to 80 px; paintEvent elides the text to whatever width it gets.
    QSize minimumSizeHint() const override { return QSize(80, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.5);
        const TTheme t(m_dark);
        const qreal inset = TStyle::borderWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
        // Hover is read only here, so enterEvent and leaveEvent just repaint.
        p.fillPath(path, underMouse() && isEnabled() ? t.hairline() : t.surface());
        p.setPen(QPen(t.hairline(), TStyle::borderWidth));
        p.drawPath(path);
        const qreal iconSide = TIconPainter::frameSide(11);
        const QRectF icon(12, (height() - iconSide) / 2, iconSide, iconSide);
        TIconPainter::paintInFrame(p, TIcon::sparkle, icon, t.text());
        p.setPen(t.text());
        p.setFont(font());
        const QRectF textRect(icon.right() + 8, 0, width() - icon.right() - 8 - 12, height());
        p.drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
            fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    bool m_dark = false;
};

// The question field's frame: a rounded input fill with a fine border.
class FieldFrame : public QWidget
{
public:
    explicit FieldFrame(QWidget *parent)
        : QWidget(parent)
    {
    }
    void setDark(bool dark)
    {
        m_dark = dark;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TTheme t(m_dark);
        const qreal inset = TStyle::borderWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFieldRadius, kFieldRadius);
        p.fillPath(path, t.inputBg());
        p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
        p.drawPath(path);
    }

private:
    bool m_dark = false;
};

// The question field: its own menu speaks Russian.
class QuestionField : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        const bool selection = textCursor().hasSelection();
        // Cut needs a selection and an enabled field; paste follows canPaste().
        menu.addAction(QStringLiteral("Вырезать"), this, &QPlainTextEdit::cut)->setEnabled(selection && isEnabled());
        menu.addAction(QStringLiteral("Копировать"), this, &QPlainTextEdit::copy)->setEnabled(selection);
        menu.addAction(QStringLiteral("Вставить"), this, &QPlainTextEdit::paste)->setEnabled(canPaste());
        menu.addSeparator();
        menu.addAction(QStringLiteral("Выделить всё"), this, &QPlainTextEdit::selectAll);
        menu.exec(event->globalPos());
    }
};

// The sheet's own window: Escape and the window's close button go through
// the sheet, which aborts a streaming answer first.
class ChatDialog : public QDialog
{
public:
    explicit ChatDialog(QWidget *parent)
        : QDialog(parent)
    {
    }
    MeetingChatSheet *sheet = nullptr;

    // Hides (and so deletes) the dialog without asking the sheet again.
    void dismiss() { QDialog::reject(); }

    // Escape and the window's close button arrive here. With a sheet attached the sheet decides,
    // and its onClose comes back through dismiss().
    void reject() override
    {
        if (sheet)
            sheet->closeSheet();
        else
            QDialog::reject();
    }
};

} // namespace

const QStringList &MeetingChatSheet::suggestions()
{
    static const QStringList list { QStringLiteral("Какие у меня задачи по этой встрече?"),
        QStringLiteral("Краткие итоги созвона"), QStringLiteral("Какие договорённости и сроки?") };
    return list;
}

QString MeetingChatSheet::roleName(ChatRole role)
{
    // Wire names for the client; any role other than user is sent as assistant.
    return role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

// Built top to bottom as header, divider, stretching thread, divider and input bar. applyTheme()
// and refresh() run last because they touch widgets those builders create.
MeetingChatSheet::MeetingChatSheet(Inputs inputs, MeetingChatClient &client, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_client(client)
{
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kIdealWidth, kIdealHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    m_dividers << new THairline(isDark(), this);
    column->addWidget(m_dividers.last());
    column->addWidget(threadArea(), 1);
    m_dividers << new THairline(isDark(), this);
    column->addWidget(m_dividers.last());
    column->addWidget(inputBar());

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Fires while focus is anywhere inside the sheet, the field included.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MeetingChatSheet::closeSheet);

    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, [this] { applyTheme(); });
    TTheme::followAccent(this);
    applyTheme();
    refresh();
}

// Stops a live answer; the coroutine then finds its QPointer null and returns without touching the
// sheet.
MeetingChatSheet::~MeetingChatSheet() { cancelStream(); }

QDialog *MeetingChatSheet::open(const QString &meetingId, const QString &meetingTitle, const QString &transcript,
    const std::optional<QString> &summary, QWidget *parent)
{
    // The dialog deletes itself on close. The sheet reaches it only through the guarded onClose,
    // which does nothing once the dialog is gone.
    auto *dialog = new ChatDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Чат по созвону"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal over a parent, free-standing without one.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    QPointer<ChatDialog> guard(dialog);
    auto *sheet = new MeetingChatSheet({ meetingId, meetingTitle, transcript, summary,
                                           [guard] {
                                               if (guard)
                                                   guard->dismiss();
                                           } },
        MeetingChatClient::shared(), dialog);
    dialog->sheet = sheet;
    auto *box = new QVBoxLayout(dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(sheet);
    dialog->setMinimumSize(kMinWidth, kMinHeight);
    dialog->resize(kIdealWidth, kIdealHeight);
    if (parent) {
        const QRect over = parent->window()->geometry();
        // Centres the ideal size over the parent's window.
        dialog->move(over.center() - QPoint(kIdealWidth / 2, kIdealHeight / 2));
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    sheet->m_field->setFocus();
    return dialog;
}

// ---- regions -------------------------------------------------------------

QWidget *MeetingChatSheet::header()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kSideMargin, kBarMarginY, kSideMargin, kBarMarginY);
    row->setSpacing(10);
    m_glyph = new ChatGlyph(bar);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_heading = plainLabel(QStringLiteral("Чат по созвону"), TFont::display(15, QFont::DemiBold), bar);
    titles->addWidget(m_heading);
    m_titleLabel = new ElidedLabel(bar);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(TFont::display(11, QFont::Normal));
    m_titleLabel->setText(m_in.meetingTitle);
    // Ignored horizontally so a long title never widens the header; ElidedLabel cuts it instead.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_titleLabel);
    row->addLayout(titles, 1);
    m_closeButton = new QPushButton(QStringLiteral("Закрыть"), bar);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    connect(m_closeButton, &QPushButton::clicked, this, &MeetingChatSheet::closeSheet);
    row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    return bar;
}

QWidget *MeetingChatSheet::threadArea()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport width, which is the width the bubbles' heightForWidth wraps
    // to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_threadContent = new QWidget(m_scroll);
    m_threadContent->setAutoFillBackground(false);
    m_threadColumn = new QVBoxLayout(m_threadContent);
    m_threadColumn->setContentsMargins(kSideMargin, 16, kSideMargin, 16);
    m_threadColumn->setSpacing(12);
    m_threadColumn->addWidget(emptyState());
    // The end of the thread, where following the answer scrolls to.
    auto *anchor = new QWidget(m_threadContent);
    anchor->setObjectName(QStringLiteral("bottom"));
    anchor->setFixedHeight(1);
    m_threadColumn->addWidget(anchor);
    // The trailing stretch keeps a short thread at the top.
    m_threadColumn->addStretch(1);
    m_scroll->setWidget(m_threadContent);
    // setWidget gives the content a background of its own; the sheet's shows through.
    m_threadContent->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // A range change means the content height changed, so a pending scroll is aimed at the new
    // bottom.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_pendingScroll != Scroll::none)
            applyScroll();
    });
    return m_scroll;
}

QWidget *MeetingChatSheet::emptyState()
{
    m_empty = new QWidget(m_threadContent);
    auto *column = new QVBoxLayout(m_empty);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(12);
    m_emptyText = plainLabel(QStringLiteral("Спросите что угодно по этому созвону — задачи, договорённости, кто что "
                                            "обещал. Ответ опирается только на запись встречи."),
        TFont::display(13, QFont::Normal), m_empty);
    m_emptyText->setWordWrap(true);
    column->addWidget(m_emptyText);
    auto *list = new QVBoxLayout;
    list->setContentsMargins(0, 2, 0, 0);
    list->setSpacing(8);
    for (const QString &s : suggestions()) {
        auto *b = new SuggestionButton(s, m_empty);
        // The suggestion is sent as it is, without passing through the field.
        connect(b, &QAbstractButton::clicked, this, [this, s] { send(s); });
        m_suggestionButtons << b;
        list->addWidget(b);
    }
    column->addLayout(list);
    return m_empty;
}

MeetingChatBubbleView *MeetingChatSheet::bubble(const ChatBubble &b)
{
    // The role picks the side: user bubbles are questions, on the right.
    auto *view = new MeetingChatBubbleView(b.role == ChatRole::user, isDark(), m_threadContent);
    view->setText(b.text, b.failed);
    return view;
}

QWidget *MeetingChatSheet::inputBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kSideMargin, kBarMarginY, kSideMargin, kBarMarginY);
    row->setSpacing(10);
    // Bottom alignment keeps the round button level with the field's last line as the field grows.
    row->setAlignment(Qt::AlignBottom);

    auto *frame = new FieldFrame(bar);
    auto *inside = new QVBoxLayout(frame);
    inside->setContentsMargins(kFieldPadX, kFieldPadY, kFieldPadX, kFieldPadY);
    m_field = new QuestionField(frame);
    m_field->setPlaceholderText(QStringLiteral("Спросите по созвону…"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setFont(TFont::display(13, QFont::Normal));
    m_field->document()->setDocumentMargin(0);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setTabChangesFocus(true);
    // eventFilter turns Return into send.
    m_field->installEventFilter(this);
    m_field->setAccessibleName(QStringLiteral("Вопрос"));
    inside->addWidget(m_field);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        fitField();
        refresh();
    });
    row->addWidget(frame, 1, Qt::AlignBottom);

    auto *button = new RoundButton(bar);
    // One button with two actions: stop while an answer streams, send otherwise.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_isStreaming)
            stop();
        else
            send(input());
    });
    m_sendButton = button;
    row->addWidget(button, 0, Qt::AlignBottom);
    fitField();
    return bar;
}

// ---- state ---------------------------------------------------------------

QString MeetingChatSheet::input() const { return m_field->toPlainText(); }

void MeetingChatSheet::setInput(const QString &text) { m_field->setPlainText(text); }

// Text of only spaces or newlines can't be sent, and nothing can be sent while an answer streams.
bool MeetingChatSheet::canSend() const { return !input().trimmed().isEmpty() && !m_isStreaming; }

// isHidden rather than isVisible, so the answer doesn't depend on whether the window itself is
// shown.
bool MeetingChatSheet::showsEmptyState() const { return m_empty && !m_empty->isHidden(); }

QList<MeetingChatClient::Message> MeetingChatSheet::history() const
{
    // A failed answer holds our own words about a failure (or the backend's
    // error text), not the assistant's answer: it stays out of the context.
    QList<MeetingChatClient::Message> out;
    for (const ChatBubble &b : m_messages) {
        if (!b.failed)
            out.append({ roleName(b.role), b.text });
    }
    return out;
}

// A linear search by id. Bubbles can be removed, which would shift a stored index, while an id
// stays valid.
std::optional<int> MeetingChatSheet::index(const QUuid &id) const
{
    for (int i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i].id == id)
            return i;
    }
    return std::nullopt;
}

void MeetingChatSheet::send(const QString &question)
{
    const QString trimmed = question.trimmed();
    if (trimmed.isEmpty() || m_isStreaming)
        return;
    // Clearing the field fires textChanged, which refits and refreshes before the bubbles are
    // added.
    m_field->clear();
    appendBubble({ QUuid::createUuid(), ChatRole::user, trimmed, false });
    // Read after the question bubble goes in and before the empty answer bubble, so the request
    // ends with the new question.
    const QList<MeetingChatClient::Message> sent = history();
    const QUuid target = QUuid::createUuid();
    appendBubble({ target, ChatRole::assistant, QString(), false });
    m_isStreaming = true;
    // Each send gets a new generation; runStream resets m_isStreaming only if no later send has
    // started meanwhile.
    const quint64 generation = ++m_generation;
    refresh();
    runStream(target, generation, sent);
}

void MeetingChatSheet::stop() { cancelStream(); }

void MeetingChatSheet::closeSheet()
{
    cancelStream();
    if (m_in.onClose)
        m_in.onClose();
}

void MeetingChatSheet::cancelStream()
{
    if (m_cancel)
        m_cancel();
}

// The history is taken by value because the coroutine outlives the caller's frame.
QCoro::Task<void> MeetingChatSheet::runStream(
    QUuid target, quint64 generation, QList<MeetingChatClient::Message> history)
{
    QPointer<MeetingChatSheet> self(this);
    MeetingChatStream stream = m_client.ask(m_in.meetingId, m_in.transcript, m_in.meetingTitle, m_in.summary, history);
    // m_cancel always points at the most recent stream's canceller.
    m_cancel = stream.canceller();
    enum class Ending { clean, cancelled, failed };
    Ending ending = Ending::clean;
    QString failure;
    try {
        QCoro::AsyncGenerator<MeetingChatEvent> &events = stream.events();
        auto it = co_await events.begin();
        // self is checked before each event. Once the sheet is gone, the loop stops and the stream
        // is dropped with the coroutine.
        while (self && it != events.end()) {
            apply(target, *it);
            co_await ++it;
        }
    } catch (const MeetingChatError &e) {
        ending = Ending::failed;
        failure = e.message;
    } catch (const BackendError &e) {
        ending = Ending::failed;
        failure = e.message;
    } catch (const TransportError &e) {
        // A cancelled transport error is kept apart from failures, so an empty answer is removed
        // rather than marked failed.
        ending = e.isCancelled() ? Ending::cancelled : Ending::failed;
        failure = kNoAnswer;
    } catch (...) {
        ending = Ending::failed;
        failure = kNoAnswer;
    }
    if (!self)
        co_return; // the sheet went; its destructor stopped the request
    // Settling the target: a clean end with no text gets kEmptyAnswer, a cancel with no text
    // removes the bubble, and a failure replaces the text with the message.
    switch (ending) {
    case Ending::clean:
        reconcileEmpty(target);
        break;
    case Ending::cancelled:
        dropIfEmpty(target);
        break;
    case Ending::failed:
        fail(target, failure);
        break;
    }
    if (generation == m_generation) {
        m_isStreaming = false;
        refresh();
        // Focus goes back to the field only if this window is active, so no other window loses it.
        if (isActiveWindow())
            m_field->setFocus();
    }
}

void MeetingChatSheet::apply(const QUuid &target, const MeetingChatEvent &event)
{
    // The bubble is looked up by id on every event, so events for a removed bubble are ignored.
    const std::optional<int> i = index(target);
    if (!i)
        return;
    ChatBubble &b = m_messages[*i];
    MeetingChatBubbleView *view = m_bubbleViews.value(*i);
    switch (event.kind) {
    case MeetingChatEvent::Kind::chunk:
        b.text += event.text;
        if (view)
            view->appendText(event.text);
        break;
    case MeetingChatEvent::Kind::done:
        // The pieces already shown win over the end's copy of the answer.
        if (!b.text.isEmpty() || event.text.isEmpty())
            return;
        // Reached only when no chunk arrived and done carries text: the whole answer shows at
        // once.
        b.text = event.text;
        if (view)
            view->setText(b.text, b.failed);
        break;
    case MeetingChatEvent::Kind::error:
        // An error event replaces whatever had streamed with the backend's message.
        b.text = event.text;
        b.failed = true;
        if (view)
            view->setText(b.text, true);
        break;
    }
    // Only the last bubble makes the thread follow, and it uses an instant scroll; a change in an
    // older bubble keeps the position.
    if (*i == m_messages.size() - 1)
        scrollToEnd(false);
    Q_EMIT stateChanged();
}

void MeetingChatSheet::fail(const QUuid &id, const QString &message)
{
    const std::optional<int> i = index(id);
    if (!i)
        return;
    // Overwrites any streamed text with the failure message.
    m_messages[*i].text = message;
    m_messages[*i].failed = true;
    showBubble(*i);
}

void MeetingChatSheet::reconcileEmpty(const QUuid &id)
{
    const std::optional<int> i = index(id);
    // A failed bubble is left alone even when empty; only a clean, empty answer gets the
    // empty-answer message.
    if (!i || !m_messages[*i].text.isEmpty() || m_messages[*i].failed)
        return;
    fail(id, kEmptyAnswer);
}

void MeetingChatSheet::dropIfEmpty(const QUuid &id)
{
    const std::optional<int> i = index(id);
    if (!i || !m_messages[*i].text.isEmpty())
        return;
    // m_messages and m_bubbleViews share indices, so both lose the same entry.
    m_messages.removeAt(*i);
    if (MeetingChatBubbleView *view = m_bubbleViews.takeAt(*i))
        view->deleteLater();
    scrollToEnd(true);
    Q_EMIT stateChanged();
}

void MeetingChatSheet::appendBubble(const ChatBubble &b)
{
    m_messages.append(b);
    MeetingChatBubbleView *view = bubble(b);
    // Before the anchor and the closing stretch.
    m_threadColumn->insertWidget(m_threadColumn->count() - 2, view);
    m_bubbleViews.append(view);
    // Nothing shows the empty state again, even if every bubble is later removed.
    m_empty->hide();
    scrollToEnd(true);
}

void MeetingChatSheet::showBubble(int i)
{
    if (MeetingChatBubbleView *view = m_bubbleViews.value(i))
        view->setText(m_messages[i].text, m_messages[i].failed);
    if (i == m_messages.size() - 1)
        scrollToEnd(false);
    Q_EMIT stateChanged();
}

void MeetingChatSheet::refresh()
{
    const bool dark = isDark();
    // m_sendButton is only ever the RoundButton made in inputBar().
    static_cast<RoundButton *>(m_sendButton)->setLook(m_isStreaming, canSend(), dark);
    // The field and the suggestions lock while streaming, so a second question can't start.
    m_field->setEnabled(!m_isStreaming);
    for (QAbstractButton *b : std::as_const(m_suggestionButtons))
        b->setEnabled(!m_isStreaming);
    Q_EMIT stateChanged();
}

void MeetingChatSheet::applyTheme()
{
    const bool dark = isDark();
    const TTheme t(dark);
    setTextColor(m_heading, t.text());
    setTextColor(m_titleLabel, t.textMuted());
    setTextColor(m_emptyText, t.textMuted());
    for (THairline *d : std::as_const(m_dividers))
        d->setDark(dark);
    for (QAbstractButton *b : std::as_const(m_suggestionButtons))
        static_cast<SuggestionButton *>(b)->setDark(dark);
    for (MeetingChatBubbleView *v : std::as_const(m_bubbleViews))
        v->setDark(dark);
    // The field's parent is the FieldFrame made in inputBar().
    static_cast<FieldFrame *>(m_field->parentWidget())->setDark(dark);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, t.text());
    pal.setColor(QPalette::PlaceholderText, t.textMuted());
    pal.setColor(QPalette::Highlight, t.accentSoft());
    pal.setColor(QPalette::HighlightedText, t.text());
    // Set per colour group, so the field disabled while streaming shows muted text rather than the
    // style's default.
    for (QPalette::ColorGroup g : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        pal.setColor(g, QPalette::Text, g == QPalette::Disabled ? t.textMuted() : t.text());
        pal.setColor(g, QPalette::PlaceholderText, t.textMuted());
    }
    m_field->setPalette(pal);
    const QColor handle = t.textDim();
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(rgba(handle)));
    // Hex background and hover colours per theme, with border and text taken from the theme.
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                       "border-radius: 6px; padding: 5px 14px; }"
                       "QPushButton:hover { background: %4; }")
            .arg(rgba(t.text()), dark ? QStringLiteral("#262B2E") : QStringLiteral("#FFFFFF"), rgba(t.hairlineStrong()),
                dark ? QStringLiteral("#30363A") : QStringLiteral("#F2F3F3")));
    static_cast<RoundButton *>(m_sendButton)->setLook(m_isStreaming, canSend(), dark);
    update();
}

void MeetingChatSheet::fitField()
{
    // One to five lines of wrapped text; beyond that the field scrolls.
    int lines = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(1, lines, kFieldMaxLines);
    const int height = lines * QFontMetrics(m_field->font()).lineSpacing() + 2;
    if (m_field->height() != height || m_field->minimumHeight() != height)
        m_field->setFixedHeight(height);
}

// ---- scrolling -----------------------------------------------------------

void MeetingChatSheet::scrollToEnd(bool animated)
{
    // Requests merge into one queued pass: animated wins, and a later instant request never
    // downgrades a pending animated one.
    if (animated)
        m_pendingScroll = Scroll::animated;
    else if (m_pendingScroll == Scroll::none)
        m_pendingScroll = Scroll::instant;
    if (m_scrollQueued)
        return;
    m_scrollQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollQueued = false;
        // Let the thread take its new height before looking at the range.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        applyScroll();
        // Cleared only after the pass, so a rangeChanged raised during it still sees the pending
        // request.
        m_pendingScroll = Scroll::none;
    });
}

void MeetingChatSheet::applyScroll()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int end = bar->maximum();
    // A running animation is only retargeted at the new bottom, so growing text doesn't restart
    // it.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        m_scrollAnimation->setEndValue(end);
        return;
    }
    // Animates only when visible and not already at the bottom; otherwise it jumps straight there.
    if (m_pendingScroll == Scroll::animated && bar->value() != end && isVisible()) {
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(end);
        m_scrollAnimation->start();
        return;
    }
    bar->setValue(end);
}

// ---- events --------------------------------------------------------------

bool MeetingChatSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both the main Return key and the keypad Enter key count.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return sends; Shift+Return starts a new line.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            send(input());
            return true;
        }
    }
    if (watched == m_field && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { fitField(); });
    return QWidget::eventFilter(watched, event);
}

void MeetingChatSheet::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, so only a hide by the program cancels the
    // answer.
    QWidget::hideEvent(event);
    // Minimising the window is not a dismissal.
    if (!event->spontaneous())
        cancelStream();
}

void MeetingChatSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TTheme t(isDark());
    // An opaque base first: the sheet colour is translucent.
    p.fillRect(rect(), t.dark() ? QColor(0x0E, 0x12, 0x14) : QColor(Qt::white));
    p.fillRect(rect(), t.windowBg());
}
