/*
 * Wraps one content widget in a padded vertical layout and paints a rounded card background with a
 * hairline border behind it. setContent replaces and deletes any previous content. It also derives
 * the card's size policy from the content's, so the card only grows where the content can expand.
 */
#include "DesignSystem/Controls/TCard.h"

#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QPainter>
#include <QVBoxLayout>

TCard::TCard(bool dark, int padding, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_padding(padding)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    if (content)
        setContent(content);
}

void TCard::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    // m_content is a QPointer, so content already deleted elsewhere reads as null here and the
    // delete does nothing.
    delete m_content;
    m_content = content;
    if (!content)
        return;
    layout()->addWidget(content);
    // Grow only in the directions the content wants to grow.
    const QSizePolicy cp = content->sizePolicy();
    const auto policy = [](QSizePolicy::Policy p) {
        // Expanding content makes the card Preferred in that direction, so it may grow. Any other
        // content keeps it Maximum, so it is no larger than its hint.
        return (p & QSizePolicy::ExpandFlag) ? QSizePolicy::Preferred : QSizePolicy::Maximum;
    };
    setSizePolicy(policy(cp.horizontalPolicy()), policy(cp.verticalPolicy()));
}

void TCard::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

void TCard::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const qreal r = TStyle::Card::radius;
    p.setPen(Qt::NoPen);
    p.setBrush(t.cardBg());
    p.drawRoundedRect(box, r, r);
    // The border is stroked half its width inside the edge so it is not clipped by the widget
    // bounds.
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairline(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);
}
