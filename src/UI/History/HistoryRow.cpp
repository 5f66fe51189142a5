/*
 * Paints one history row and handles the pointer over it. The text, the meta line and the badge
 * are painted from m_item on each paint. The copy and delete buttons are child widgets, made by
 * ensureButtons on the first hover and visible only while hovered. Hover also moves textRight
 * left, so the painted text stops before the buttons. Pressing and releasing the left button
 * inside the row calls onTap, and the buttons act through callbacks given when they are made.
 */
#include "UI/History/HistoryRow.h"

#include "Core/Paste/TextInjector.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/HistoryFormat.h"
#include "UI/History/TagBadge.h"
#include "UI/History/TagStyle.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace R = MainWindowStyle::Row;

namespace {
QFont textFont() { return TFont::display(R::textSize, QFont::Normal); }
QFont monoFont() { return TFont::mono(R::metaSize); }
QFont tagFont() { return TFont::display(R::metaSize, QFont::Normal); }

qreal textLineHeight() { return QFontMetricsF(textFont()).height(); }
// Time, length and tag share one line, so that line is as tall as the taller of their two fonts.
qreal metaLineHeight() { return std::max(QFontMetricsF(monoFont()).height(), QFontMetricsF(tagFont()).height()); }
} // namespace

HistoryRow::HistoryRow(const HistoryItem &item, bool dark, HistoryStore *store, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_dark(dark)
    , m_store(store)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hover is tracked by hand from the enter and leave events below.
    setAttribute(Qt::WA_Hover, false);
    TTheme::followAccent(this);
}

void HistoryRow::setItem(const HistoryItem &item)
{
    // An equal item returns without repainting, so setGroups can pass every kept row its item
    // freely.
    if (item == m_item)
        return;
    m_item = item;
    update();
}

void HistoryRow::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    if (m_copy)
        m_copy->setDark(dark);
    if (m_delete)
        m_delete->setDark(dark);
    update();
}

int HistoryRow::rowHeight()
{
    const qreal column = textLineHeight() + R::textSpacing + metaLineHeight();
    // The height is the taller of the badge and the two text lines, plus padY above and below,
    // rounded up. It does not depend on the item, which is why the day list lays rows out with
    // this one value.
    return int(std::ceil(std::max(R::badgeSize, column) + 2 * R::padY));
}

QSize HistoryRow::sizeHint() const { return QSize(320, rowHeight()); }

QRectF HistoryRow::badgeRect() const
{
    // The badge is centred vertically in the row.
    return QRectF(R::padX, (height() - R::badgeSize) / 2, R::badgeSize, R::badgeSize);
}

qreal HistoryRow::textRight() const
{
    qreal right = width() - R::padX;
    // While hovered, the text area gives up room for both buttons, their gap and spacerMin, so the
    // text never runs under them.
    if (m_hover)
        right -= 2 * TStyle::IconBtn::side + R::buttonSpacing + R::spacerMin;
    return right;
}

QString HistoryRow::shownText() const
{
    const qreal left = R::padX + R::badgeSize + R::spacing;
    // The available width never goes below zero in a very narrow row.
    const qreal available = std::max<qreal>(0, textRight() - left);
    // One line only: a text with line breaks shows its first line, marked as cut.
    const QString &text = m_item.cleanedText;
    // CR, LF and the Unicode line and paragraph separators all end the line. Example: "Hi\nthere"
    // becomes "Hi…", which is then elided further if it is still too wide.
    const qsizetype br = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]")));
    const QString line = br < 0 ? text : text.left(br) + QChar(0x2026);
    return QFontMetricsF(textFont()).elidedText(line, Qt::ElideRight, available);
}

QString HistoryRow::timeText() const { return HistoryFormat::clockTime(m_item.date); }
QString HistoryRow::lengthText() const { return HistoryFormat::rowLength(m_item.durationSec); }
QString HistoryRow::tagText() const { return tagForBundle(m_item.appBundleId).name; }

void HistoryRow::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (m_hover) {
        // Dark uses white at a low alpha; light uses the accent colour with its alpha replaced.
        QColor fill = m_dark ? QColor::fromRgbF(1, 1, 1, float(R::hoverAlphaDark)) : t.accent();
        if (!m_dark)
            fill.setAlphaF(float(R::hoverAlphaLight));
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), R::radius, R::radius);
        p.fillPath(back, fill);
    }

    const TagStyle tag = tagForBundle(m_item.appBundleId);
    TagBadge::paint(p, badgeRect(), R::badgeRadius, R::badgeIconSize, tag);

    const qreal left = R::padX + R::badgeSize + R::spacing;
    const qreal lineH = textLineHeight();
    const qreal metaH = metaLineHeight();
    // The two-line column is centred vertically in the row.
    const qreal top = (height() - (lineH + R::textSpacing + metaH)) / 2;

    p.setFont(textFont());
    p.setPen(t.text());
    p.drawText(QRectF(left, top, std::max<qreal>(0, textRight() - left), lineH), Qt::AlignLeft | Qt::AlignVCenter,
        shownText());

    const qreal metaTop = top + lineH + R::textSpacing;
    const QRectF metaRow(left, metaTop, std::max<qreal>(0, textRight() - left), metaH);
    p.save();
    // The clip cuts meta items that overflow at textRight; save and restore undo the clip, pen and
    // brush afterwards.
    p.setClipRect(metaRow);
    qreal x = left;
    // Each text, and each dot, moves x right by its own width plus metaSpacing, so the items flow
    // from left to right.
    const auto text = [&](const QString &s, const QFont &font) {
        p.setFont(font);
        p.setPen(t.textMuted());
        const qreal w = QFontMetricsF(font).horizontalAdvance(s);
        p.drawText(QRectF(x, metaTop, w + 1, metaH), Qt::AlignLeft | Qt::AlignVCenter, s);
        x += w + R::metaSpacing;
    };
    const auto dot = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(t.textDim());
        p.drawEllipse(QRectF(x, metaTop + (metaH - R::dot) / 2, R::dot, R::dot));
        x += R::dot + R::metaSpacing;
    };
    text(timeText(), monoFont());
    dot();
    text(lengthText(), monoFont());
    dot();
    text(tag.name, tagFont());
    p.restore();
}

void HistoryRow::ensureButtons()
{
    // Both buttons are made together, so m_copy alone shows whether they exist.
    if (m_copy)
        return;
    TIconBtn::Options copy;
    copy.icon = TIcon::copy;
    copy.dark = m_dark;
    copy.tooltip = QStringLiteral("Скопировать");
    copy.showSuccessFeedback = true;
    // The button callbacks check this guard and do nothing once the row is gone.
    QPointer<HistoryRow> self(this);
    copy.action = [self] {
        if (self)
            TextInjector::copyToClipboard(self->m_item.cleanedText);
    };
    m_copy = new TIconBtn(copy, this);

    TIconBtn::Options del;
    del.icon = TIcon::trash;
    del.dark = m_dark;
    del.danger = true;
    del.tooltip = QStringLiteral("Удалить");
    del.action = [self] {
        // Only the store is changed here; the row itself stays until its owner drops it.
        if (self && self->m_store)
            self->m_store->remove(self->m_item.id);
    };
    m_delete = new TIconBtn(del, this);
    // The buttons are placed at once, since no resize may come to place them.
    placeButtons();
}

void HistoryRow::placeButtons()
{
    if (!m_copy)
        return;
    const int side = int(TStyle::IconBtn::side);
    const int y = (height() - side) / 2;
    const int right = width() - R::padX;
    m_delete->setGeometry(right - side, y, side, side);
    // The delete button sits at the right padding, and copy sits one button plus buttonSpacing
    // further left.
    m_copy->setGeometry(right - 2 * side - R::buttonSpacing, y, side, side);
}

void HistoryRow::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    // The buttons are made on the first hover only, and their visibility then follows hover.
    if (hover)
        ensureButtons();
    if (m_copy) {
        m_copy->setVisible(hover);
        m_delete->setVisible(hover);
    }
    update();
    Q_EMIT hoverChanged(hover);
}

void HistoryRow::enterEvent(QEnterEvent *) { setHover(true); }

void HistoryRow::leaveEvent(QEvent *) { setHover(false); }

// Hiding clears hover, so a row hidden under the pointer does not keep its buttons or its hover
// fill.
void HistoryRow::hideEvent(QHideEvent *) { setHover(false); }

void HistoryRow::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so the press goes on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void HistoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press that began on this row and a release inside it, so dragging out
    // cancels the tap. The buttons are child widgets and take their own clicks.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && onTap)
        onTap();
}

// Keeps the buttons against the right edge when the width changes.
void HistoryRow::resizeEvent(QResizeEvent *) { placeButtons(); }
