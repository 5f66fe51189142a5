/*
 * Implements a key-shaped container: a horizontal layout of children inside a painted cap. restyle
 * writes the foreground into the cap's palette, which children inherit, and sets a glow shadow in
 * the accent colour. It runs at construction, on dark or gradient changes, and whenever the app's
 * theme colour changes. paintEvent draws either an accent-filled cap or a neutral one with a
 * border.
 */
#include "DesignSystem/Controls/TKeyCap.h"

#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/Settings/AppSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace S = TStyle::KeyCap;

TKeyCap::TKeyCap(bool dark, bool gradient, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_gradient(gradient)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(int(S::padX), int(S::padY), int(S::padX), int(S::padY));
    m_row->setSpacing(int(S::gap));
    // SetFixedSize makes the cap's size follow the row's size hint, so adding a child grows the
    // cap.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(TFont::mono(S::fontSize, QFont::DemiBold));
    connect(&AppSettings::shared(), &AppSettings::themeColorChanged, this, &TKeyCap::restyle);
    restyle();
}

TKeyCap::TKeyCap(const QString &text, bool dark, bool gradient, QWidget *parent)
    : TKeyCap(dark, gradient, parent)
{
    addText(text);
}

void TKeyCap::addText(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    addWidget(label);
}

void TKeyCap::addIcon(TIcon icon, qreal pointSize) { addWidget(new TIconView(icon, pointSize, QColor(), this)); }

void TKeyCap::addWidget(QWidget *widget) { m_row->addWidget(widget, 0, Qt::AlignVCenter); }

void TKeyCap::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    restyle();
    Q_EMIT darkChanged(dark);
}

void TKeyCap::setGradient(bool gradient)
{
    if (gradient == m_gradient)
        return;
    m_gradient = gradient;
    restyle();
}

QColor TKeyCap::foreground() const { return m_gradient ? TTheme::onAccent() : TTheme(m_dark).text(); }

void TKeyCap::restyle()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, foreground());
    // Both roles are set: WindowText for labels and Text for children that read that role.
    pal.setColor(QPalette::Text, foreground());
    setPalette(pal);
    QColor glow = TTheme::accentColor();
    // Without the gradient the glow stays installed but fully transparent.
    glow.setAlphaF(m_gradient ? float(S::glowAlpha) : 0.f);
    TShadow::applyToWidget(this, glow, S::glowRadius, QPointF(0, S::glowOffsetY));
    update();
}

void TKeyCap::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    // The accent cap has no border; it returns before the outline below.
    if (m_gradient) {
        p.setBrush(t.accent());
        p.drawRoundedRect(box, S::radius, S::radius);
        return;
    }
    p.setBrush(m_dark ? QColor::fromRgbF(1, 1, 1, float(S::neutralAlphaDark)) : QColor(Qt::white));
    p.drawRoundedRect(box, S::radius, S::radius);
    // Inset by half the border so the stroke sits inside the cap, with the radius reduced to
    // match.
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);
}
