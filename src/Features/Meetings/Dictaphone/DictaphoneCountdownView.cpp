/*
 * Draws the countdown sheet: a fixed heading, a Ring that paints the seconds left inside a
 * translucent accent circle, and a cancel button that runs the caller's callback. The host calls
 * setSecondsRemaining on each tick. The Ring holds no number of its own: on every paint it reads
 * shownNumber() and the view's theme, so any change needs only a repaint.
 */
#include "Features/Meetings/Dictaphone/DictaphoneCountdownView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheetStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace S = DictaphoneSheetStyle::Countdown;

class DictaphoneCountdownView::Ring : public QWidget
{
public:
    explicit Ring(DictaphoneCountdownView *view)
        : QWidget(view)
        , m_view(view)
    {
        setFixedSize(int(S::ring), int(S::ring));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_view->dark());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = t.accent();
        ring.setAlphaF(float(S::ringAlpha));
        p.setPen(QPen(ring, S::ringWidth));
        p.setBrush(Qt::NoBrush);
        // Moving in by half the pen width keeps the whole stroke inside the widget's square; drawn
        // on the full rect, half of it would be clipped.
        const qreal inset = S::ringWidth / 2;
        p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
        p.setFont(TFont::display(S::numberSize, QFont::Bold));
        p.setPen(t.text());
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_view->shownNumber()));
    }

private:
    DictaphoneCountdownView *m_view;
};

DictaphoneCountdownView::DictaphoneCountdownView(std::function<void()> onCancel, QWidget *parent)
    : DictaphoneSheet(S::width, parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    col->setSpacing(S::spacing);
    col->addWidget(
        label(QStringLiteral("Запись начнётся через…"), TFont::display(S::titleSize, QFont::DemiBold), Tone::text), 0,
        Qt::AlignHCenter);
    m_ring = new Ring(this);
    col->addWidget(m_ring, 0, Qt::AlignHCenter);
    TButton::Options o;
    o.title = QStringLiteral("Отмена");
    o.size = TButton::TButtonSize::md;
    o.action = std::move(onCancel);
    m_cancel = new TButton(o, this);
    col->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

void DictaphoneCountdownView::setSecondsRemaining(int seconds)
{
    // Zero or negative seconds still show 1. An unchanged number skips the repaint, so repeated
    // calls with the same value cost nothing.
    const int shown = std::max(seconds, 1);
    if (shown == m_number)
        return;
    m_number = shown;
    m_ring->update();
}

void DictaphoneCountdownView::restyle()
{
    // The ring picks up the new theme on repaint because paintEvent rebuilds its colours from
    // dark() each time.
    m_cancel->setDark(dark());
    m_ring->update();
}
