/*
 * Paints a fixed-size status capsule: a translucent rounded back with a hairline border, a
 * coloured dot, then the label. sizeHint and paintEvent use the same padding, dot and gap values,
 * so the painted parts match the measured width. The dot colour follows a precedence: the ok flag
 * first, then the tint, then the theme accent.
 */
#include "DesignSystem/Controls/TChip.h"

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace S = TStyle::Chip;

namespace {
QFont chipFont() { return TFont::display(S::fontSize, QFont::DemiBold); }
} // namespace

TChip::TChip(const QString &label, bool dark, std::optional<bool> ok, std::optional<QColor> tint, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_dark(dark)
    , m_ok(ok)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TTheme::followAccent(this);
}

void TChip::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

void TChip::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

QColor TChip::dotColor() const
{
    const TTheme t(m_dark);
    // When ok is set it wins over any tint: true is green, false is red.
    if (m_ok)
        return *m_ok ? t.green() : t.red();
    return m_tint ? *m_tint : t.accent();
}

QSize TChip::sizeHint() const
{
    const QFontMetricsF fm(chipFont());
    // Width is the left padding, dot, gap, label advance and right padding, in the same order
    // paintEvent lays them out.
    const qreal w = S::padX + S::dot + S::gap + fm.horizontalAdvance(m_label) + S::padX;
    // The font height is rounded up before the vertical padding is added, then the total is
    // rounded again.
    return QSize(int(std::ceil(w)), int(std::ceil(std::ceil(fm.height()) + 2 * S::padY)));
}

void TChip::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A radius of half the height gives fully rounded ends at any height.
    const qreal r = box.height() / 2;
    p.setPen(Qt::NoPen);
    // Dark mode uses translucent white and light mode a translucent dark colour, so the back tints
    // whatever is beneath.
    p.setBrush(m_dark ? QColor::fromRgbF(1, 1, 1, float(S::backAlphaDark)) : colorFromHex(0x0A1213, S::backAlphaLight));
    p.drawRoundedRect(box, r, r);
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairline(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);

    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    // The dot sits after the left padding and is centred vertically.
    p.drawEllipse(QRectF(S::padX, (box.height() - S::dot) / 2, S::dot, S::dot));
    const QFont font = chipFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(t.text());
    // The label starts where sizeHint reserved it and is vertically centred by its line box.
    p.drawText(QPointF(S::padX + S::dot + S::gap, (box.height() - fm.height()) / 2 + fm.ascent()), m_label);
}
