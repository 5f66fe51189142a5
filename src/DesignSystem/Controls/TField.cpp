/*
 * Paints a non-editable field: a rounded input background, an optional muted icon, and one line of
 * text elided to the room left. shownText picks what appears: the placeholder when the value is
 * empty, else the value, masked with bullets when secure. Setters call changed so that both the
 * layout hint and the painting follow the new text. The optional width caps both the maximum width
 * and the size hint.
 */
#include "DesignSystem/Controls/TField.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace S = TStyle::Field;

TField::TField(Options options, QWidget *parent)
    : QWidget(parent)
    , m_opt(std::move(options))
{
    // The field stretches horizontally and keeps a fixed height; an optional width only sets the
    // upper bound.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_opt.width)
        setMaximumWidth(*m_opt.width);
}

void TField::changed()
{
    updateGeometry();
    update();
}

void TField::setValue(const QString &value)
{
    if (value == m_opt.value)
        return;
    m_opt.value = value;
    changed();
}

void TField::setPlaceholder(const QString &placeholder)
{
    if (placeholder == m_opt.placeholder)
        return;
    m_opt.placeholder = placeholder;
    changed();
}

void TField::setDark(bool dark)
{
    if (dark == m_opt.dark)
        return;
    m_opt.dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

QString TField::mask(const QString &value)
{
    // Count what a reader sees as one character: Cyrillic letters, emoji and
    // combined sequences each give one bullet.
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
    // Each step moves to the next grapheme boundary. toNextBoundary returns -1 past the end, which
    // stops the loop. An empty value gives no bullets, and the count is capped at maxBullets.
    while (finder.toNextBoundary() > 0 && count < S::maxBullets)
        ++count;
    // U+2022 is the bullet character.
    return QString(count, QChar(0x2022));
}

QString TField::shownText() const
{
    if (m_opt.value.isEmpty())
        return m_opt.placeholder;
    // The placeholder is shown as is, even for a secure field.
    return m_opt.secure ? mask(m_opt.value) : m_opt.value;
}

QFont TField::textFont() const
{
    return m_opt.mono ? TFont::mono(S::fontSize) : TFont::display(S::fontSize, QFont::Medium);
}

QSize TField::sizeHint() const
{
    // The hint asks for the full text width, capped by the width option. Longer text is elided
    // when painted.
    qreal w = 2 * S::padX + QFontMetricsF(textFont()).horizontalAdvance(shownText());
    if (m_opt.icon)
        w += TIconPainter::frameSide(S::iconSize) + S::gap;
    int width = int(std::ceil(w));
    if (m_opt.width)
        width = std::min(width, *m_opt.width);
    return QSize(width, int(S::height));
}

QSize TField::minimumSizeHint() const
{
    // The minimum leaves out the text, so a layout may shrink the field down to its padding and
    // icon.
    qreal w = 2 * S::padX;
    if (m_opt.icon)
        w += TIconPainter::frameSide(S::iconSize) + S::gap;
    return QSize(int(std::ceil(w)), int(S::height));
}

void TField::paintEvent(QPaintEvent *)
{
    const TTheme t(m_opt.dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The box uses the fixed metric height, not the widget height.
    const QRectF box(0, 0, width(), S::height);
    p.setPen(Qt::NoPen);
    p.setBrush(t.inputBg());
    p.drawRoundedRect(box, S::radius, S::radius);
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);

    qreal x = S::padX;
    if (m_opt.icon) {
        const qreal side = TIconPainter::frameSide(S::iconSize);
        TIconPainter::paint(p, *m_opt.icon, S::iconSize, QPointF(x + side / 2, S::height / 2), t.textMuted());
        x += side + S::gap;
    }
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    // The text gets the room between x and the right padding, clamped to zero so a very narrow
    // field elides to nothing.
    const qreal room = std::max<qreal>(0, width() - S::padX - x);
    const QString text = fm.elidedText(shownText(), Qt::ElideRight, room);
    p.setFont(font);
    // A dimmer colour marks the placeholder apart from a real value.
    p.setPen(showsPlaceholder() ? t.textDim() : t.text());
    p.drawText(QPointF(x, (S::height - fm.height()) / 2 + fm.ascent()), text);
}
