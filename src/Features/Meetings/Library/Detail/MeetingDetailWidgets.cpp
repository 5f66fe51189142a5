/*
 * Custom-painted widgets and style helpers for the meeting detail screen: a wrapping text block, a
 * one-line eliding label, chips, tool buttons with drawn glyphs, a link button and a pill button
 * with a spinner. The widgets other than the tool button keep their text, font and colours as
 * members, and every widget draws itself in paintEvent from its members, with size hints computed
 * from font metrics. DetailTextBlock measures and paints through the same layOut helper, so the
 * height it reports matches what it draws. The themed buttons build a TTheme from their dark flag
 * on every paint, so switching theme only needs a repaint.
 */
#include "Features/Meetings/Library/Detail/MeetingDetailWidgets.h"

#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace {

// Lays `text` out at `width`; paints it when a painter is given.
qreal layOut(
    const QString &text, const QFont &font, qreal width, qreal lineSpacing, bool centered, QPainter *painter = nullptr)
{
    // Empty text gives zero height, so an empty block takes no vertical space.
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(centered ? Qt::AlignHCenter : Qt::AlignLeft);
    qreal y = 0;
    // Each paragraph gets its own QTextLayout, and y carries over between them, so paragraphs
    // stack one under another.
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Clamped to at least 1, so a zero or negative width still gives every line a positive
            // width.
            line.setLineWidth(std::max<qreal>(1, width));
            line.setPosition(QPointF(0, y));
            // Spacing is added after every line, including the last; the return value takes the
            // final one off.
            y += line.height() + lineSpacing;
            any = true;
        }
        layout.endLayout();
        // A blank paragraph, such as the gap between two consecutive newlines, creates no lines,
        // so it advances by one font height to keep blank lines visible.
        if (!any)
            y += fm.height() + lineSpacing;
        // Drawn at the origin because each line already holds its absolute y from setPosition.
        if (painter)
            layout.draw(painter, QPointF(0, 0));
    }
    // Example: two 16 px lines with 4 px spacing leave y at 40 and return 36; empty input stays at
    // 0.
    return std::max<qreal>(0, y - lineSpacing);
}

QColor withAlpha(QColor c, qreal alpha)
{
    // Scales the existing alpha instead of replacing it, so a half-transparent colour at 0.12 ends
    // up at 0.06.
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

} // namespace

// --- DetailTextBlock

DetailTextBlock::DetailTextBlock(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout pick a width first and then ask heightForWidth for
    // the wrapped height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DetailTextBlock::setText(const QString &text)
{
    // Identical text skips both the geometry recalculation and the repaint.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void DetailTextBlock::setColor(const QColor &color)
{
    // Colour affects only painting, so geometry is left alone.
    m_color = color;
    update();
}

void DetailTextBlock::setLineSpacing(qreal extra)
{
    // Extra spacing changes the wrapped height, so the layout is asked to recompute it.
    m_lineSpacing = extra;
    updateGeometry();
}

void DetailTextBlock::setCentered(bool centered)
{
    m_centered = centered;
    update();
}

void DetailTextBlock::setColumnWidth(int width)
{
    // A column of zero or less means no column limit; see lineWidth.
    m_column = width;
    updateGeometry();
}

// The width the lines take: the column, but no wider than the longest
// paragraph, so a short text in a centred column sits in the middle.
static int lineWidth(const QString &text, const QFont &font, int width, int column)
{
    // Without a column the lines take the whole width, and paintEvent then shifts by zero.
    if (column <= 0)
        return width;
    qreal natural = 0;
    const QFontMetricsF fm(font);
    for (const QString &paragraph : text.split(u'\n'))
        natural = std::max(natural, fm.horizontalAdvance(paragraph));
    // The +1 absorbs rounding. Example: width 500, column 300 and a longest paragraph of 120.4 px
    // give ceil 121, plus 1, so lines are 122 px wide.
    return std::min({ width, column, int(std::ceil(natural)) + 1 });
}

int DetailTextBlock::heightForWidth(int width) const
{
    const int lines = lineWidth(m_text, m_font, width, m_column);
    // Measures without a painter through the same layOut that paintEvent uses.
    return int(std::ceil(layOut(m_text, m_font, lines, m_lineSpacing, m_centered)));
}

QSize DetailTextBlock::sizeHint() const
{
    // Natural width up to a column's width; the layout then asks heightForWidth.
    const int natural = int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text.section(u'\n', 0, 0))));
    // Only the first paragraph sets the natural width, clamped to 40–420 px.
    const int w = std::clamp(natural, 40, 420);
    return { w, heightForWidth(w) };
}

QSize DetailTextBlock::minimumSizeHint() const { return { 40, 0 }; }

void DetailTextBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_color);
    p.setFont(m_font);
    const int lines = lineWidth(m_text, m_font, width(), m_column);
    p.translate((width() - lines) / 2, 0);
    layOut(m_text, m_font, lines, m_lineSpacing, m_centered, &p);
}

// --- ElidingLabel

ElidingLabel::ElidingLabel(const QFont &font, QWidget *parent)
    : QWidget(parent)
    , m_font(font)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidingLabel::setText(const QString &text)
{
    // One line: line breaks of a title read as spaces.
    QString flat = text;
    // CR and LF each become a space, so a multi-line title stays on one line.
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    if (flat == m_text)
        return;
    m_text = flat;
    // The accessible name follows the flattened text the label shows.
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void ElidingLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ElidingLabel::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    // Measures at most the first 200 characters and caps the result at 600 px, so a long title
    // asks for a bounded width and elision shows the rest.
    const int w = int(std::ceil(std::min<qreal>(fm.horizontalAdvance(m_text.left(200)), 600)));
    return { w, int(std::ceil(fm.height())) };
}

QSize ElidingLabel::minimumSizeHint() const { return { 20, int(std::ceil(QFontMetricsF(m_font).height())) }; }

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    const QFontMetricsF fm(m_font);
    // Elided to the current width, so the label never wraps or clips mid-glyph.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_text, Qt::ElideRight, width()));
}

// --- DetailChip

DetailChip::DetailChip(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_fill(withAlpha(color, 0.12))
    , m_border(withAlpha(color, 0.3))
    , m_font(TFont::display(11, QFont::DemiBold))
{
    // This chip's fill and border come from its single colour at 12% and 30% of that colour's
    // alpha, and it has no icon, so it paints a dot.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

DetailChip::DetailChip(
    TIcon icon, const QString &text, const QColor &muted, const QColor &fill, const QColor &hairline, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_icon(icon)
    , m_color(muted)
    , m_fill(fill)
    , m_border(hairline)
    , m_font(TFont::display(11, QFont::Medium))
{
    // This variant takes the fill and border as given and paints the icon in place of the dot.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize DetailChip::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const qreal mark = m_icon ? 12 : 6;
    const qreal text = std::min<qreal>(fm.horizontalAdvance(m_text), 200);
    // Mirrors paintEvent's x walk: 8 left padding, a 12 px icon or 6 px dot, a 4 px gap, text
    // capped at 200, and 8 right padding. Example: a dot and 50 px of text give 76.
    return { int(std::ceil(8 + mark + 4 + text + 8)), int(std::ceil(fm.height() + 6)) };
}

void DetailChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by a quarter pixel so the 0.5 px border stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(m_border, 0.5));
    p.setBrush(m_fill);
    // A radius of half the height gives the chip round pill ends.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    qreal x = 8;
    const qreal cy = r.center().y();
    if (m_icon) {
        // The icon is centred in its 12 px slot, 6 px from the slot's left edge.
        TIconPainter::paint(p, *m_icon, 10, QPointF(x + 6, cy), m_color);
        x += 12;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // A 6 px dot, vertically centred on the chip.
        p.drawEllipse(QRectF(x, cy - 3, 6, 6));
        x += 6;
    }
    x += 4;
    p.setPen(m_color);
    p.setFont(m_font);
    const QFontMetricsF fm(m_font);
    // Keeps 8 px of right padding; text is elided when the chip is laid out narrower than its
    // hint.
    const QRectF textRect(x, 0, width() - x - 8, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_text, Qt::ElideRight, textRect.width()));
}

// --- DetailToolButton

DetailToolButton::DetailToolButton(Glyph glyph, const QString &accessibleName, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_dark(dark)
{
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not take focus, and the focus ring appears after
    // keyboard navigation.
    setFocusPolicy(Qt::TabFocus);
}

void DetailToolButton::setGlyph(Glyph glyph, const QString &accessibleName)
{
    m_glyph = glyph;
    setAccessibleName(accessibleName);
    update();
}

void DetailToolButton::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void DetailToolButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DetailToolButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DetailToolButton::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dims the frame and glyph of a disabled button; the focus ring below resets the opacity to
    // full.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.hairlineStrong(), 1));
    // The hover background shows only while the button is enabled.
    p.setBrush(m_hover && isEnabled() ? t.surface() : t.cardBg());
    p.drawRoundedRect(r, 7, 7);

    const QColor ink = t.text();
    const QPointF c = r.center();
    QPen pen(ink, 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Every glyph is drawn with the same 1.3 px round pen around the centre c, within about 15 ×
    // 14 px.
    switch (m_glyph) {
    case Glyph::showDialog: { // two panes side by side
        const QRectF box(c.x() - 7, c.y() - 5.5, 14, 11);
        p.drawRoundedRect(box, 2, 2);
        p.drawLine(QPointF(c.x(), box.top()), QPointF(c.x(), box.bottom()));
        break;
    }
    case Glyph::summaryOnly: { // a page with lines
        const QRectF page(c.x() - 5, c.y() - 7, 10, 14);
        p.drawRoundedRect(page, 1.8, 1.8);
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(page.left() + 2.5, page.top() + 4 + i * 3),
                QPointF(page.right() - 2.5, page.top() + 4 + i * 3));
        break;
    }
    case Glyph::window: { // a window with its title bar
        const QRectF box(c.x() - 7.5, c.y() - 6, 15, 12);
        p.drawRoundedRect(box, 2, 2);
        p.drawLine(QPointF(box.left(), box.top() + 3.5), QPointF(box.right(), box.top() + 3.5));
        break;
    }
    case Glyph::share: { // a tray with an arrow up
        QPainterPath tray;
        // The tray's top is open between x ± 3.5, which leaves the gap the arrow passes through.
        tray.moveTo(c.x() - 3.5, c.y() - 2);
        tray.lineTo(c.x() - 6, c.y() - 2);
        tray.lineTo(c.x() - 6, c.y() + 6.5);
        tray.lineTo(c.x() + 6, c.y() + 6.5);
        tray.lineTo(c.x() + 6, c.y() - 2);
        tray.lineTo(c.x() + 3.5, c.y() - 2);
        p.drawPath(tray);
        p.drawLine(QPointF(c.x(), c.y() + 2.5), QPointF(c.x(), c.y() - 7));
        p.drawLine(QPointF(c.x() - 3, c.y() - 4), QPointF(c.x(), c.y() - 7));
        p.drawLine(QPointF(c.x() + 3, c.y() - 4), QPointF(c.x(), c.y() - 7));
        break;
    }
    case Glyph::folder:
        TIconPainter::paint(p, TIcon::folder, 13, c, ink);
        break;
    case Glyph::trash:
        TIconPainter::paint(p, TIcon::trash, 13, c, ink);
        break;
    }
    // The focus ring sits 1 px inside the border in the accent colour.
    if (hasFocus()) {
        p.setOpacity(1);
        p.setPen(QPen(t.accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
    }
}

// --- DetailLinkButton

DetailLinkButton::DetailLinkButton(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_font(font)
    , m_color(color)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
}

QSize DetailLinkButton::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    return { int(std::ceil(fm.horizontalAdvance(text()))) + 2, int(std::ceil(fm.height())) + 4 };
}

void DetailLinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    // Pressed text is drawn darker; disabled text is drawn at 40% opacity.
    p.setPen(isDown() ? m_color.darker(130) : m_color);
    if (!isEnabled())
        p.setOpacity(0.4);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- DetailPillButton

DetailPillButton::DetailPillButton(const QString &idleText, const QString &busyText, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_idleText(idleText)
    , m_busyText(busyText)
    , m_dark(dark)
{
    setCursor(Qt::PointingHandCursor);
    // The spinner is a hidden child; setBusy shows it and paintEvent places it.
    m_spinner = new TSpinner(12, TTheme(dark).accent(), this);
    m_spinner->hide();
    setText(idleText);
}

void DetailPillButton::setBusy(bool busy)
{
    // An unchanged state returns early, leaving the enabled flag and text untouched.
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Disabled while busy, so clicks cannot start the action again; the text switches to
    // shownText.
    setEnabled(!busy);
    setText(shownText());
    m_spinner->setVisible(busy);
    updateGeometry();
    update();
}

QSize DetailPillButton::sizeHint() const
{
    const QFontMetricsF fm(TFont::display(12.5, QFont::DemiBold));
    // Reserves the 12 px spinner plus a 7 px gap only while busy, matching paintEvent.
    const qreal spinner = m_busy ? 12 + 7 : 0;
    return { int(std::ceil(16 + spinner + fm.horizontalAdvance(shownText()) + 16)), int(std::ceil(fm.height() + 14)) };
}

void DetailPillButton::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft());
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    qreal x = 16;
    if (m_busy) {
        // Repositioned on each paint, vertically centred and 16 px from the left.
        m_spinner->move(int(x), (height() - 12) / 2);
        x += 12 + 7;
    }
    p.setPen(t.accent());
    p.setFont(TFont::display(12.5, QFont::DemiBold));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// --- DetailStyle

namespace DetailStyle {

void styleScrollBar(QScrollBar *bar, const QColor &handle)
{
    // The handle colour goes in as its red, green, blue and alpha components; the step arrows are
    // given zero height, and the track is transparent.
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(%1,%2,%3,%4); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                           .arg(handle.red())
                           .arg(handle.green())
                           .arg(handle.blue())
                           .arg(handle.alpha()));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    // Sets both WindowText and Text so display widgets and text-entry widgets both take the
    // colour.
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain-text format, so markup-like text in meeting data is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

} // namespace DetailStyle
