/*
 * Lays out and paints the service button: a rounded card whose border turns accent when prominent,
 * the mark (or a spinner in its slot while loading), and the title. The content is centred as a
 * block as wide as sizeHint, so paintEvent and placeSpinner share one left edge. Subclasses supply
 * only paintMark, and hitButton refuses presses while loading.
 */
#include "DesignSystem/Brand/TBrandButton.h"

#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace S = TStyle::BrandButton;

namespace {
QFont titleFont() { return TFont::display(S::fontSize, QFont::DemiBold); }
} // namespace

// Declaration order makes this work: action takes the callable before m_opt takes options, and
// m_spinner reads m_opt.dark, which is already set.
TBrandButton::TBrandButton(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , action(std::move(options.action))
    , m_opt(std::move(options))
    , m_spinner(new TSpinner(S::spinner, TTheme(m_opt.dark).textMuted(), this))
{
    // A moved-from function is left unspecified; clearing it keeps the public action the only
    // callable.
    m_opt.action = nullptr;
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_opt.title);
    m_spinner->setVisible(m_opt.loading);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (acceptsClicks() && action)
            action();
    });
    TTheme::followAccent(this);
}

void TBrandButton::setTitle(const QString &title)
{
    if (title == m_opt.title)
        return;
    m_opt.title = title;
    setAccessibleName(title);
    // The title sets the width through sizeHint, so the layout must recompute it.
    updateGeometry();
    update();
}

void TBrandButton::setDark(bool dark)
{
    if (dark == m_opt.dark)
        return;
    m_opt.dark = dark;
    m_spinner->setColor(TTheme(dark).textMuted());
    update();
    Q_EMIT darkChanged(dark);
}

void TBrandButton::setLoading(bool loading)
{
    if (loading == m_opt.loading)
        return;
    m_opt.loading = loading;
    m_spinner->setVisible(loading);
    if (loading && isDown())
        setDown(false);
    update();
    Q_EMIT loadingChanged(loading);
}

void TBrandButton::setProminent(bool prominent)
{
    if (prominent == m_opt.prominent)
        return;
    m_opt.prominent = prominent;
    update();
}

bool TBrandButton::hitButton(const QPoint &pos) const { return !m_opt.loading && QAbstractButton::hitButton(pos); }

QSize TBrandButton::sizeHint() const
{
    const qreal text = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(m_opt.title));
    return QSize(int(std::ceil(S::padX + S::markSize + S::gap + text + S::padX)), int(S::height));
}

void TBrandButton::resizeEvent(QResizeEvent *event)
{
    placeSpinner();
    QAbstractButton::resizeEvent(event);
}

void TBrandButton::placeSpinner()
{
    const int side = m_spinner->sizeHint().width();
    // Centres the spinner over the mark's slot: the same block edge as paintEvent, plus padding
    // and half the size difference.
    const qreal left = (width() - sizeHint().width()) / 2.0 + S::padX + (S::markSize - side) / 2;
    m_spinner->setGeometry(int(std::round(left)), (height() - side) / 2, side, side);
}

void TBrandButton::paintEvent(QPaintEvent *)
{
    const TTheme t(m_opt.dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, width(), S::height);
    p.setPen(Qt::NoPen);
    p.setBrush(t.cardBg());
    p.drawRoundedRect(box, S::radius, S::radius);

    QColor border = m_opt.prominent ? t.accent() : t.hairlineStrong();
    if (m_opt.prominent)
        border.setAlphaF(float(S::prominentAlpha));
    const qreal lineWidth = m_opt.prominent ? S::prominentWidth : TStyle::borderWidth;
    // The pen is centred on its path, so insetting by half its width keeps the stroke inside the
    // card, and shrinking the radius equally keeps it concentric.
    const qreal inset = lineWidth / 2;
    QPen pen(border, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);

    const qreal left = (width() - sizeHint().width()) / 2.0 + S::padX;
    if (!m_opt.loading)
        paintMark(p, QPointF(left, (S::height - S::markSize) / 2), S::markSize);
    const QFont font = titleFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(t.text());
    // Puts the baseline where a line of the font's height, centred in the card, would have it.
    p.drawText(QPointF(left + S::markSize + S::gap, (S::height - fm.height()) / 2 + fm.ascent()), m_opt.title);
}
