/*
 * Paints the backdrop as a flat fill in TTheme's window colour for the current appearance;
 * material and blending mode play no part in painting.
 */
#include "DesignSystem/Theme/VisualEffectBlur.h"

#include "DesignSystem/Theme/TTheme.h"

#include <QPainter>

VisualEffectBlur::VisualEffectBlur(Material material, BlendingMode blendingMode, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_material(material)
    , m_blendingMode(blendingMode)
    , m_dark(dark)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualEffectBlur::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

void VisualEffectBlur::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode stores the translucent colour as it is instead of blending it over earlier
    // pixels, so the fill keeps its own alpha.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), TTheme(m_dark).windowBg());
}
