/*
 * Shows one dictation in full. A header holds the app's badge, the date, length and word count,
 * and a close button. Below it, the raw and cleaned texts sit side by side in cards, followed by
 * the action bar. The constructor builds these parts in order and wires the bar's buttons: two
 * copy a text to the clipboard, and delete removes the item from the store and then closes.
 * Closing is always left to the onClose callback from the owner. Colours come from a TTheme for
 * m_dark: the text widgets get theirs when they are built, and the labels get theirs in restyle().
 */
#include "UI/History/ExpandedHistoryItem.h"

#include "Core/Paste/TextInjector.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/ExpandedActionBar.h"
#include "UI/History/HistoryFormat.h"
#include "UI/History/TagBadge.h"
#include "UI/History/TagStyle.h"
#include "UI/Shell/MainWindowStyle.h"
#include "UI/Shell/ScrollIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace E = MainWindowStyle::Expanded;

namespace {
// A small filled circle, the raw block's marker.
class Dot : public QWidget
{
public:
    Dot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        // The marker is a fixed square, and the circle fills it.
        setFixedSize(int(E::labelDot), int(E::labelDot));
    }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// Lays the tint of the clean block behind its card.
class TintedSlot : public QWidget
{
public:
    // The card fills the slot edge to edge with no margins, so the tint is painted directly behind
    // it.
    TintedSlot(bool dark, QWidget *child, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        TTheme::followAccent(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = TTheme::accentColor();
        // Dark and light themes use different tint strengths over the same accent colour.
        tint.setAlphaF(float(m_dark ? E::tintAlphaDark : E::tintAlphaLight));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), E::tintRadius, E::tintRadius);
        p.fillPath(path, tint);
    }

private:
    bool m_dark;
};

QTextEdit *makeText(
    const QString &text, const QFont &font, qreal lineSpacing, const QColor &color, bool dark, QWidget *parent)
{
    auto *edit = new QTextEdit(parent);
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setFont(font);
    // Long text scrolls vertically inside the card; the horizontal bar is always off.
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text can be selected for copying parts of it, but it cannot be edited.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setCursorWidth(0); // nothing to type here
    ScrollIndicator::apply(edit, dark);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The viewport and the base colour are transparent, so the card behind shows through the text.
    edit->viewport()->setAutoFillBackground(false);
    edit->document()->setDocumentMargin(0);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, color);
    edit->setPalette(pal);
    // Plain text: the dictation is shown as spoken, never read as markup.
    edit->setPlainText(text);
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // LineDistanceHeight adds lineSpacing as extra distance between lines instead of setting a
    // total line height. Merging it over the whole document applies it to every paragraph.
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    return edit;
}

QLabel *makeLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // The plain text format keeps dates and app names from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void colour(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
}
} // namespace

ExpandedHistoryItem::ExpandedHistoryItem(
    const HistoryItem &item, bool dark, HistoryStore *store, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_dark(dark)
    , m_store(store)
    , m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addSpacing(E::headerPadBottom);
    // Stretch 1 gives the text blocks all the height left over after the header, the spacings and
    // the bar.
    column->addWidget(buildBlocks(), 1);
    column->addSpacing(E::blocksPadBottom);

    m_bar = new ExpandedActionBar(dark, this);
    // The button actions hold a guarded pointer, so a click that comes after this item is gone
    // does nothing.
    QPointer<ExpandedHistoryItem> self(this);
    m_bar->cleanButton()->action = [self] {
        if (self)
            TextInjector::copyToClipboard(self->m_item.cleanedText);
    };
    m_bar->rawButton()->action = [self] {
        if (self)
            TextInjector::copyToClipboard(self->m_item.rawText);
    };
    m_bar->deleteButton()->action = [self] {
        if (!self)
            return;
        // Without a store, delete only closes the view.
        if (self->m_store)
            self->m_store->remove(self->m_item.id);
        // self is tested again after remove(), so onClose is called only if this item still
        // exists.
        if (self && self->m_onClose)
            self->m_onClose();
    };
    column->addWidget(m_bar);
    // The labels are created without colours of their own; restyle() sets them now that all of
    // them exist.
    restyle();
}

QString ExpandedHistoryItem::dateLabel(const QDateTime &date)
{
    // The label is formatted against the time of the call.
    return HistoryFormat::dateLabel(date, QDateTime::currentDateTime());
}

QWidget *ExpandedHistoryItem::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(E::headerSpacing);

    // The tag taken from the recording app's bundle id drives both the badge and the app name in
    // the date line.
    const TagStyle tag = tagForBundle(m_item.appBundleId);
    m_badge = new TagBadge(tag, E::badgeSize, E::badgeRadius, E::badgeIconSize, header);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(E::lineSpacing);
    lines->setContentsMargins(0, 0, 0, 0);
    m_dateLine = makeLabel(dateLabel(m_item.date) + QStringLiteral(" · ") + tag.name,
        TFont::display(E::headerFontSize, QFont::Normal), header);
    // The second line shows the duration, then the word count of the cleaned text (not the raw
    // text), in the monospaced font.
    m_figures = makeLabel(HistoryFormat::detailLength(m_item.durationSec) + QStringLiteral(" · ")
            + QString::number(HistoryFormat::wordCount(m_item.cleanedText)) + QStringLiteral(" слов"),
        TFont::mono(E::headerFontSize), header);
    lines->addWidget(m_dateLine);
    lines->addWidget(m_figures);
    row->addLayout(lines);
    row->addStretch(1);

    TIconBtn::Options close;
    close.icon = TIcon::xMark;
    close.dark = m_dark;
    close.tooltip = QStringLiteral("Закрыть");
    QPointer<ExpandedHistoryItem> self(this);
    close.action = [self] {
        if (self && self->m_onClose)
            self->m_onClose();
    };
    m_close = new TIconBtn(close, header);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    return header;
}

QWidget *ExpandedHistoryItem::buildBlocks()
{
    const TTheme t(m_dark);
    auto *blocks = new QWidget(this);
    auto *row = new QHBoxLayout(blocks);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(E::blocksSpacing);
    blocks->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Raw block.
    auto *raw = new QWidget;
    raw->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *rawColumn = new QVBoxLayout(raw);
    rawColumn->setContentsMargins(0, 0, 0, 0);
    rawColumn->setSpacing(E::blockSpacing);
    auto *rawLabelRow = new QHBoxLayout;
    rawLabelRow->setSpacing(E::labelSpacing);
    // The raw block is marked by a muted dot, and the clean block below by an accent sparkle.
    rawLabelRow->addWidget(new Dot(t.textMuted(), raw), 0, Qt::AlignVCenter);
    m_rawLabel = makeLabel(QStringLiteral("WHISPER · RAW"),
        TFont::kerned(TFont::display(E::labelFontSize, QFont::DemiBold), E::labelKerning), raw);
    rawLabelRow->addWidget(m_rawLabel, 0, Qt::AlignVCenter);
    rawLabelRow->addStretch(1);
    rawColumn->addLayout(rawLabelRow);
    // Raw text uses the monospaced font with its own line spacing; the clean text below uses the
    // display font.
    m_rawText = makeText(m_item.rawText, TFont::mono(E::rawFontSize), E::rawLineSpacing, t.text(), m_dark, raw);
    rawColumn->addWidget(m_rawText, 1);
    m_rawCard = new TCard(m_dark, E::cardPadding, raw, blocks);
    row->addWidget(m_rawCard, 1);

    // Clean block.
    auto *clean = new QWidget;
    clean->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *cleanColumn = new QVBoxLayout(clean);
    cleanColumn->setContentsMargins(0, 0, 0, 0);
    cleanColumn->setSpacing(E::blockSpacing);
    auto *cleanLabelRow = new QHBoxLayout;
    cleanLabelRow->setSpacing(E::labelSpacing);
    cleanLabelRow->addWidget(new TIconView(TIcon::sparkle, E::starsSize, t.accent(), clean), 0, Qt::AlignVCenter);
    m_cleanLabel = makeLabel(QStringLiteral("GPT · CLEAN"),
        TFont::kerned(TFont::display(E::labelFontSize, QFont::Bold), E::labelKerning), clean);
    cleanLabelRow->addWidget(m_cleanLabel, 0, Qt::AlignVCenter);
    cleanLabelRow->addStretch(1);
    cleanColumn->addLayout(cleanLabelRow);
    m_cleanText = makeText(m_item.cleanedText, TFont::display(E::cleanFontSize, QFont::Normal), E::cleanLineSpacing,
        t.text(), m_dark, clean);
    cleanColumn->addWidget(m_cleanText, 1);
    // The clean card has no parent yet; TintedSlot adds it to its layout, and that makes it a
    // child of the slot.
    m_cleanCard = new TCard(m_dark, E::cardPadding, clean);
    // Both blocks get stretch 1, so they share the row's width equally.
    row->addWidget(new TintedSlot(m_dark, m_cleanCard, blocks), 1);
    return blocks;
}

void ExpandedHistoryItem::restyle()
{
    const TTheme t(m_dark);
    colour(m_dateLine, QPalette::WindowText, t.textMuted());
    colour(m_figures, QPalette::WindowText, t.textDim());
    colour(m_rawLabel, QPalette::WindowText, t.textMuted());
    // The clean label takes the accent to match its sparkle, while the other lines are muted or
    // dim.
    colour(m_cleanLabel, QPalette::WindowText, t.accent());
}
