/*
 * Hosts the settings sheet over the main window and animates it in and out with one progress value
 * from 0 to 1. Each progress change sets the sheet's opacity, places and masks the sheet at a
 * scale derived from progress, and repaints the backdrop and shadow, whose alphas are scaled by
 * it. When progress reaches 0 while not shown, the overlay hides itself. A separate rim widget,
 * kept above the sheet, strokes the sheet's rounded edge.
 */
#include "UI/Shell/SettingsOverlay.h"

#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TShadow.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace O = MainWindowStyle::Overlay;

namespace {
// The sheet's rim, drawn over its edge; it takes no clicks.
class Rim : public QWidget
{
public:
    // Reads the overlay's flag through a pointer. It is transparent to the mouse, so clicks on the
    // sheet's edge reach the sheet.
    Rim(bool *dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal inset = O::rimWidth / 2;
        const QColor rim
            = *m_dark ? QColor::fromRgbF(1, 1, 1, float(O::rimAlpha)) : QColor::fromRgbF(0, 0, 0, float(O::rimAlpha));
        p.setPen(QPen(rim, O::rimWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(
            QRectF(rect()).adjusted(inset, inset, -inset, -inset), O::sheetRadius - inset, O::sheetRadius - inset);
    }

private:
    bool *m_dark;
};

QRectF scaledAbout(const QRectF &r, qreal scale)
{
    const QPointF c = r.center();
    return QRectF(c.x() - r.width() * scale / 2, c.y() - r.height() * scale / 2, r.width() * scale, r.height() * scale);
}
} // namespace

SettingsOverlay::SettingsOverlay(SettingsSheet *sheet, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_dark(dark)
    , m_progress(new TAnimatedValue(0, this))
{
    // Reparented so the sheet is destroyed together with the overlay.
    m_sheet->setParent(this);
    m_rim = new Rim(&m_dark, this);
    // Starts at opacity 0 to match the initial progress of 0.
    auto *fade = new QGraphicsOpacityEffect(m_sheet);
    fade->setOpacity(0);
    m_sheet->setGraphicsEffect(fade);
    connect(m_progress, &TAnimatedValue::valueChanged, this, [this, fade](qreal v) {
        fade->setOpacity(v);
        place();
        update();
        // Hiding waits until the fade reaches 0, so the fade-out stays visible. The m_shown check
        // keeps a reopen during the fade from being hidden.
        if (v <= 0 && !m_shown)
            hide();
    });
    hide();
}

qreal SettingsOverlay::progress() const { return m_progress->value(); }

void SettingsOverlay::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        // Covers the whole parent before showing, so the backdrop dims everything.
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        show();
        raise();
    }
    // With instant motion, or while the overlay is not visible, the value jumps instead of
    // animating.
    if (TMotion::instant() || !isVisible())
        m_progress->jumpTo(shown ? 1 : 0);
    else
        m_progress->animateTo(shown ? 1 : 0, O::animationMs, TMotion::easeOut());
    // A jump to 0, or closing while already at 0, emits no further change, so the overlay is
    // hidden here.
    if (!shown && m_progress->value() <= 0)
        hide();
}

void SettingsOverlay::setDark(bool dark)
{
    m_dark = dark;
    m_sheet->setDark(dark);
    update();
    m_rim->update();
}

QRect SettingsOverlay::sheetRect() const
{
    // The sheet keeps its size; in a window smaller than the sheet it is cut to the window.
    const int w = std::min(O::sheetWidth, width());
    // For example, in a 1000×800 overlay the sheet sits at (120,100) with size 760×600.
    const int h = std::min(O::sheetHeight, height());
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void SettingsOverlay::place()
{
    // Progress 0 gives 0.98 and progress 1 gives 1.
    const qreal scale = O::startScale + (1 - O::startScale) * m_progress->value();
    // toAlignedRect rounds outward, so the sheet and the rim share the same whole-pixel rectangle.
    const QRect r = scaledAbout(QRectF(sheetRect()), scale).toAlignedRect();
    m_sheet->setGeometry(r);
    m_rim->setGeometry(r);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, r.width(), r.height()), O::sheetRadius, O::sheetRadius);
    // The mask is in the sheet's own coordinates and clips its corners. It is rebuilt on each call
    // because the size changes with the scale.
    m_sheet->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // Keeps the rim stacked above the sheet after the sheet's geometry changes.
    m_rim->raise();
}

void SettingsOverlay::resizeEvent(QResizeEvent *) { place(); }

void SettingsOverlay::mousePressEvent(QMouseEvent *event)
{
    // Tests against the sheet's current, possibly scaled geometry. Only left clicks outside it ask
    // to close.
    if (event->button() == Qt::LeftButton && !m_sheet->geometry().contains(event->position().toPoint())
        && onBackdropClick)
        onBackdropClick();
}

void SettingsOverlay::paintEvent(QPaintEvent *)
{
    const qreal v = m_progress->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(O::backdropAlpha * v)));
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(m_sheet->geometry()), O::sheetRadius, O::sheetRadius);
    // The shadow follows the sheet's current geometry, so it grows with the scale.
    TShadow::paint(
        p, sheet, QColor::fromRgbF(0, 0, 0, float(O::shadowAlpha * v)), O::shadowRadius, QPointF(0, O::shadowOffsetY));
}
