/*
 * Computes each colour role on request from the dark flag. A role picks either a white or black
 * tone at a fixed alpha, or a hex colour with an optional alpha. The light appearance draws its
 * text and hairlines from one ink colour at falling alphas. The accent roles look up
 * AccentTheme::current() on every call, so a new accent appears at a widget's next paint.
 * followAccent provides that repaint.
 */
#include "DesignSystem/Theme/TTheme.h"

#include "DesignSystem/Theme/AccentTheme.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "Storage/Settings/AppSettings.h"

#include <QWidget>

namespace {
// This is the base for light text, muted and dim text and both hairlines, at alphas 1, 0.58, 0.34,
// 0.07 and 0.12.
constexpr quint32 kInk = 0x0A1213;

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

QColor black(qreal alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// The alpha is replaced rather than multiplied: an accent at alpha 1 becomes 0.16 in accentSoft.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

QColor TTheme::windowBg() const { return m_dark ? colorFromHex(0x0E1214, 0.85) : white(0.85); }
QColor TTheme::surface() const { return m_dark ? white(0.03) : black(0.03); }
QColor TTheme::cardBg() const { return m_dark ? white(0.04) : white(0.92); }
QColor TTheme::inputBg() const { return m_dark ? white(0.05) : white(0.95); }
QColor TTheme::text() const { return m_dark ? white(0.94) : colorFromHex(kInk); }
QColor TTheme::textMuted() const { return m_dark ? white(0.58) : colorFromHex(kInk, 0.58); }
QColor TTheme::textDim() const { return m_dark ? white(0.34) : colorFromHex(kInk, 0.34); }
QColor TTheme::hairline() const { return m_dark ? white(0.07) : colorFromHex(kInk, 0.07); }
QColor TTheme::hairlineStrong() const { return m_dark ? white(0.12) : colorFromHex(kInk, 0.12); }
QColor TTheme::accent() const { return accentColor(); }
QColor TTheme::accentSoft() const { return withAlpha(accentColor(), 0.16); }
QColor TTheme::red() const { return colorFromHex(m_dark ? 0xFF6B6B : 0xE5484D); }
QColor TTheme::green() const { return colorFromHex(m_dark ? 0x66D9C0 : 0x10B981); }
QColor TTheme::amber() const { return colorFromHex(m_dark ? 0xF3C969 : 0xD97706); }

QColor TTheme::accentColor() { return colorFromHex(AccentTheme::current().hex()); }

QColor TTheme::onAccent() { return black(1.0); }

QColor TTheme::lightenedAccent()
{
    const QColor a = accentColor();
    // Each channel is capped at 1. A channel of 0.95 becomes 1.0 rather than 1.05. The alpha is
    // forced to 1.
    return QColor::fromRgbF(
        std::min(1.0f, a.redF() + 0.1f), std::min(1.0f, a.greenF() + 0.1f), std::min(1.0f, a.blueF() + 0.1f), 1.0f);
}

QLinearGradient TTheme::brandGradient135(const QRectF &rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    const QColor a = accentColor();
    g.setColorAt(0, a);
    // The gradient fades from the full accent to the same hue at 0.78 alpha, so the
    // bottom-trailing corner shows some of what lies behind it.
    g.setColorAt(1, withAlpha(a, 0.78));
    return g;
}

QLinearGradient TTheme::brandGradientStrong(const QRectF &rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, lightenedAccent());
    g.setColorAt(1, accentColor());
    return g;
}

void TTheme::followAccent(QWidget *widget)
{
    // Using widget as the connection's context disconnects the lambda once the widget is
    // destroyed. Each call adds one more connection.
    QObject::connect(&AppSettings::shared(), &AppSettings::themeColorChanged, widget, [widget] { widget->update(); });
}
