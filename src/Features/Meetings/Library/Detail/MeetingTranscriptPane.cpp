/*
 * Builds the transcript column: a speakers panel made of widgets, an optional low-quality banner,
 * a hairline and a list view backed by MeetingDialogueModel and painted by
 * MeetingDialogueDelegate. show() is the single entry point. It pushes theme changes into the
 * divider and delegate, and it rebuilds the speakers panel and banner only when the data they are
 * built from has changed. It always hands the record to the model. Renaming is driven from
 * outside: the pane reports starts, draft edits, saves and cancels through the on* callbacks, then
 * draws whatever renaming id and draft the next show() passes in.
 */
#include "Features/Meetings/Library/Detail/MeetingTranscriptPane.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"
#include "Features/Meetings/Library/Detail/MeetingDetailWidgets.h"
#include "Features/Meetings/Library/Detail/MeetingDialogueDelegate.h"
#include "Features/Meetings/Library/Detail/MeetingDialogueModel.h"
#include "Platform/Windows/Clipboard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Amber shared by the banner's triangle and its tinted box; each use applies its own alpha.
const QColor kWarning(0xE5, 0xA0, 0x2D);

// Fixed 10×10 filled circle that marks a speaker row. Its colour is set at construction, so a
// theme change needs a new dot, which rebuildSpeakers supplies because the theme flag is part of
// Shown.
class SpeakerDot : public QWidget
{
public:
    SpeakerDot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(0, 0, 10, 10));
    }

private:
    QColor m_color;
};

// The warning triangle, drawn: the emoji font may be missing.
class WarningMark : public QWidget
{
public:
    explicit WarningMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(15, 17);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tri;
        // The apex is at the horizontal centre (7.5 of 15). The fill is stroked in the same amber
        // with round joins, which softens its corners.
        tri.moveTo(7.5, 2.5);
        tri.lineTo(14.5, 15);
        tri.lineTo(0.5, 15);
        tri.closeSubpath();
        p.setPen(QPen(kWarning, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kWarning);
        p.drawPath(tri);
        // White exclamation mark on the amber fill: a stroke from y 6.8 to 10.6 and a dot at y 13,
        // all on the centre line.
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 6.8), QPointF(7.5, 10.6));
        p.drawPoint(QPointF(7.5, 13));
    }
};

class WarningBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fill at 10% and outline at 45% of the warning colour, so the box reads as a tint of
        // whatever background lies beneath it.
        QColor fill = kWarning;
        fill.setAlphaF(0.1);
        QColor line = kWarning;
        line.setAlphaF(0.45);
        p.setBrush(fill);
        p.setPen(QPen(line, 0.5));
        // The rect is inset by 0.25, half the 0.5 px pen width, so the outline stays inside the
        // widget and is not clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    }
};

// The dialogue list sends the standard Copy shortcut to the pane and lets Escape pass up to the
// parent. The 8 px top and bottom viewport margins keep the first and last rows off the edges.
class DialogueList : public QListView
{
public:
    DialogueList() { setViewportMargins(0, 8, 0, 8); }

    std::function<void()> copy;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Handled only when a copy callback is set; otherwise the shortcut falls through to
        // QListView's own handling.
        if (event == QKeySequence::Copy && copy) {
            copy();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            event->ignore(); // the screen's Escape closes it
            return;
        }
        QListView::keyPressEvent(event);
    }
};

// The name field: Escape leaves edit mode instead of closing the screen.
class NameField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // Called on Escape in place of the base handling; when it is unset, Escape falls through to
    // QLineEdit.
    std::function<void()> cancel;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && cancel) {
            cancel();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

MeetingTranscriptPane::MeetingTranscriptPane(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("transcriptPane"));
    setMinimumWidth(380);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 14, 0, 0);
    root->setSpacing(14);

    // The speakers and the banner each get their own container, so either can be emptied and
    // refilled without touching the rest of the column.
    m_speakersBox = new QWidget(this);
    m_speakers = new QVBoxLayout(m_speakersBox);
    m_speakers->setContentsMargins(18, 0, 18, 0);
    m_speakers->setSpacing(8);
    root->addWidget(m_speakersBox);

    // The banner row is kept even when empty. rebuildBanner hides it so the root layout's 14 px
    // spacing leaves no gap.
    auto *bannerRow = new QWidget(this);
    m_bannerHost = new QVBoxLayout(bannerRow);
    m_bannerHost->setContentsMargins(18, 0, 18, 0);
    root->addWidget(bannerRow);

    m_divider = new THairline(dark, this);
    root->addWidget(m_divider);

    // The list is created as the concrete type so the copy hook can be set, then parented to the
    // pane and stored as a plain QListView.
    auto *list = new DialogueList;
    list->copy = [this] { copySelection(); };
    m_list = list;
    m_list->setParent(this);
    m_list->setObjectName(QStringLiteral("dialogue"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per-pixel scrolling with 24 px steps, because rows differ in height (uniform sizes are off)
    // and item-step scrolling would jump by whole utterances.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(24);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only a double click opens an item's editor; every other edit trigger is off.
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_list->setUniformItemSizes(false);
    // Batched layout lays out 60 items per pass through the event loop, so a transcript with
    // thousands of utterances does not block the first paint.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(60);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both background fills are off so the pane's own background shows through the list.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_model = new MeetingDialogueModel(this);
    m_delegate = new MeetingDialogueDelegate(m_list, dark);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Every model reset calls the delegate's invalidate(), so nothing it holds for the old rows
    // carries over to the new record.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->invalidate(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu appears only over a non-empty selection; a right click with nothing selected
        // does nothing.
        if (m_list->selectionModel()->selectedIndexes().isEmpty())
            return;
        // The menu lives on the stack: exec() blocks until an action is chosen or the menu is
        // dismissed, and the menu is destroyed on return.
        QMenu menu(this);
        menu.addAction(QStringLiteral("Скопировать"), this, [this] { copySelection(); });
        menu.exec(m_list->viewport()->mapToGlobal(pos));
    });
    root->addWidget(m_list, 1);
}

void MeetingTranscriptPane::show(
    const MeetingRecord &record, const std::optional<QString> &renamingSpeakerId, const QString &draft, bool dark)
{
    // The divider and the delegate each keep their own theme flag, so they are updated here. The
    // viewport is repainted at the end because list rows are painted by the delegate, not drawn as
    // child widgets.
    const bool darkChanged = dark != m_dark;
    m_dark = dark;
    if (darkChanged) {
        m_divider->setDark(dark);
        m_delegate->setDark(dark);
    }
    // Snapshot of everything the speakers panel and banner depend on. The draft is not part of it,
    // so each keystroke in the rename field, which comes back through show(), does not rebuild the
    // row and destroy the field being typed in.
    Shown next { record.transcript ? record.transcript->speakers : QList<MeetingSpeaker>(), record.speakerNames,
        renamingSpeakerId, MeetingDetailTexts::lowQualityReasons(record), dark };
    // The first call always builds. Later calls rebuild only on a difference, e.g. a newly stored
    // speaker name or a change of renaming id.
    if (!m_shown || !(*m_shown == next)) {
        rebuildSpeakers(record, renamingSpeakerId, draft);
        rebuildBanner(record);
        m_shown = std::move(next);
    }
    // The model gets the record and the accent colour on every call, even when the panels above
    // were left alone.
    m_model->setRecord(record, TTheme(dark).accent());
    if (darkChanged)
        m_list->viewport()->update();
}

void MeetingTranscriptPane::rebuildSpeakers(
    const MeetingRecord &record, const std::optional<QString> &renaming, const QString &draft)
{
    const TTheme t(m_dark);
    // Items are taken out of the layout and their widgets deleted with deleteLater, which
    // postpones deletion to the event loop. A button whose click led here is therefore not
    // destroyed while its own handler still runs.
    while (QLayoutItem *item = m_speakers->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared before the loop so the first row matching the renaming id creates the field. Any
    // later row with the same id falls back to the plain label.
    m_field = nullptr;
    m_speakers->addWidget(DetailStyle::plainLabel(
        QStringLiteral("Спикеры"), TFont::display(11, QFont::DemiBold), t.textMuted(), m_speakersBox));
    const QList<MeetingSpeaker> speakers = record.transcript ? record.transcript->speakers : QList<MeetingSpeaker>();
    for (const MeetingSpeaker &speaker : speakers) {
        const QString id = speaker.id;
        // A speaker whose channel hint is "user" gets a fully opaque accent dot, others 60%
        // opacity, and only such a speaker can show the "(вы)" mark.
        const bool own = speaker.channelHint == QLatin1String("user");
        const QString name = record.displayName(id);
        auto *row = new QWidget(m_speakersBox);
        row->setObjectName(QStringLiteral("speakerRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QColor dot = t.accent();
        dot.setAlphaF(own ? 1.0 : 0.6);
        line->addWidget(new SpeakerDot(dot, row));
        // Button factory for this row. It captures row and the theme flag by reference, so it is
        // used only within this iteration.
        auto smallButton = [&](const QString &title, bool primary, std::function<void()> action) {
            TButton::Options o;
            o.title = title;
            o.primary = primary;
            o.dark = m_dark;
            o.size = TButton::TButtonSize::sm;
            o.action = std::move(action);
            return new TButton(o, row);
        };
        if (renaming == id && !m_field) {
            auto *field = new NameField(row);
            field->cancel = [this] {
                if (onCancelRename)
                    onCancelRename();
            };
            m_field = field;
            m_field->setObjectName(QStringLiteral("renameField"));
            m_field->setPlaceholderText(QStringLiteral("Имя"));
            m_field->setMaximumWidth(160);
            // The draft is set before textChanged is connected, so filling the field does not echo
            // back through onDraftChanged.
            m_field->setText(draft);
            connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
                if (onDraftChanged)
                    onDraftChanged(text);
            });
            // Enter and the OK button both save, each with the captured speaker id.
            connect(m_field, &QLineEdit::returnPressed, this, [this, id] {
                if (onSaveRename)
                    onSaveRename(id);
            });
            line->addWidget(m_field);
            TButton *ok = smallButton(QStringLiteral("OK"), true, [this, id] {
                if (onSaveRename)
                    onSaveRename(id);
            });
            ok->setObjectName(QStringLiteral("renameOk"));
            line->addWidget(ok);
            TButton *cancel = smallButton(QStringLiteral("Отмена"), false, [this] {
                if (onCancelRename)
                    onCancelRename();
            });
            cancel->setObjectName(QStringLiteral("renameCancel"));
            line->addWidget(cancel);
            line->addStretch(1);
            // Focus returns to the field each time the row is rebuilt in edit mode.
            m_field->setFocus();
        } else {
            auto *label = new ElidingLabel(TFont::display(12.5, QFont::Medium), row);
            label->setObjectName(QStringLiteral("speakerName"));
            label->setText(name);
            label->setColor(t.text());
            label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            line->addWidget(label, 0);
            // "(вы)" is added only for the user's own channel, and only once a custom name is
            // stored for that id.
            if (own && !record.speakerNames.value(id).isEmpty())
                line->addWidget(DetailStyle::plainLabel(
                    QStringLiteral("(вы)"), TFont::display(11, QFont::Normal), t.textMuted(), row));
            line->addStretch(1);
            // The name shown right now is captured, so the rename starts from it.
            TButton *rename = smallButton(QStringLiteral("Переименовать"), false, [this, id, name] {
                if (onStartRename)
                    onStartRename(id, name);
            });
            rename->setObjectName(QStringLiteral("renameButton"));
            line->addWidget(rename);
        }
        m_speakers->addWidget(row);
    }
}

void MeetingTranscriptPane::rebuildBanner(const MeetingRecord &record)
{
    // The old banner is detached and deleted later. m_banner is cleared so banner() returns null
    // while there is nothing to show.
    if (m_banner) {
        m_bannerHost->removeWidget(m_banner);
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    const std::optional<QString> reasons = MeetingDetailTexts::lowQualityReasons(record);
    // With no reasons the whole banner row is hidden and nothing is built.
    m_bannerHost->parentWidget()->setVisible(reasons.has_value());
    if (!reasons)
        return;
    const TTheme t(m_dark);
    m_banner = new WarningBox(m_bannerHost->parentWidget());
    m_banner->setObjectName(QStringLiteral("lowQualityBanner"));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // The mark sits in its own column with a 2 px top offset and a stretch below it. This keeps it
    // at the top beside a body that may wrap to several lines.
    auto *markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, 2, 0, 0);
    markColumn->addWidget(new WarningMark(m_banner));
    markColumn->addStretch(1);
    row->addLayout(markColumn);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(DetailStyle::plainLabel(
        QStringLiteral("Качество диаризации низкое"), TFont::display(12.5, QFont::DemiBold), t.text(), m_banner));
    auto *body = new DetailTextBlock(MeetingDetailTexts::lowQualityExplanation(*reasons),
        TFont::display(11.5, QFont::Normal), t.textMuted(), m_banner);
    body->setObjectName(QStringLiteral("lowQualityText"));
    texts->addWidget(body);
    // The text column takes stretch 1, so the explanation fills all the width the mark leaves.
    row->addLayout(texts, 1);
    m_bannerHost->addWidget(m_banner);
}

void MeetingTranscriptPane::copySelection()
{
    // The model turns the selected indexes into text; an empty result leaves the clipboard as it
    // was.
    const QString text = m_model->copyText(m_list->selectionModel()->selectedIndexes());
    if (!text.isEmpty())
        Clipboard::shared().setText(text);
}
