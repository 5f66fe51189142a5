/*
 * Builds the recording sheet: a header row with a pulsing red dot, the title and the elapsed
 * clock, a muted subtitle, and a row with the red stop button and a cancel button. The host pushes
 * the recording's kind through setKind, which sets title and subtitle together, and the elapsed
 * time through setElapsed; the constructor starts at a voice note and zero seconds. Stop and
 * cancel call the actions passed in. restyle hands a theme change to both buttons and repaints the
 * dot, whose colour is read from the view at paint time.
 */
#include "Features/Meetings/Dictaphone/DictaphoneRecorderView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TMotion.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheetStyle.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheetTexts.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace S = DictaphoneSheetStyle::Recorder;

// The red dot, fading between full and 0.45 opacity, 0.9 s each way, for as
// long as it is shown; with animations off it rests at full opacity.
class DictaphoneRecorderView::Dot : public QWidget
{
public:
    explicit Dot(DictaphoneRecorderView *view)
        : QWidget(view)
        , m_view(view)
        , m_pulse(new QVariantAnimation(this))
    {
        setFixedSize(int(S::dot), int(S::dot));
        // One leg runs from full opacity down to pulseLow; the finished handler flips the
        // direction and restarts, so it swings back and forth without end.
        m_pulse->setStartValue(1.0);
        m_pulse->setEndValue(S::pulseLow);
        m_pulse->setDuration(S::pulseMs);
        m_pulse->setEasingCurve(TMotion::easeInOut());
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_opacity = v.toReal();
            update();
        });
        // Autoreverse: each leg runs the other way.
        connect(m_pulse, &QVariantAnimation::finished, this, [this] {
            m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                      : QAbstractAnimation::Forward);
            m_pulse->start();
        });
    }

    qreal opacity() const { return m_opacity; }

protected:
    void showEvent(QShowEvent *) override
    {
        // With TMotion::instant() the pulse never starts and the opacity stays at 1.0.
        if (!TMotion::instant())
            m_pulse->start();
    }
    void hideEvent(QHideEvent *) override
    {
        m_pulse->stop();
        // Reset so the dot is at full opacity when shown again, including with animations off.
        m_opacity = 1.0;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(TTheme(m_view->dark()).red());
        p.drawEllipse(QRectF(rect()));
    }

private:
    DictaphoneRecorderView *m_view;
    QVariantAnimation *m_pulse;
    qreal m_opacity = 1.0;
};

// "Остановить и обработать": white on a red capsule with a red glow below.
class DictaphoneRecorderView::StopButton : public QAbstractButton
{
public:
    StopButton(DictaphoneRecorderView *view)
        : QAbstractButton(view)
        , m_view(view)
    {
        setText(QStringLiteral("Остановить и обработать"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(S::stopHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_shadow = new QGraphicsDropShadowEffect(this);
        m_shadow->setBlurRadius(S::stopShadowBlur * 2);
        m_shadow->setOffset(0, S::stopShadowY);
        setGraphicsEffect(m_shadow);
        restyle();
    }

    void restyle()
    {
        QColor glow = TTheme(m_view->dark()).red();
        // The glow is the theme's red at stopShadowAlpha, recomputed on every restyle so it
        // follows the appearance.
        glow.setAlphaF(float(S::stopShadowAlpha));
        m_shadow->setColor(glow);
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(TFont::display(S::stopTextSize, QFont::DemiBold));
        // Width is both side paddings, the icon, the gap and the text's advance, rounded up; the
        // height is fixed.
        return { int(std::ceil(S::stopPadX * 2 + S::stopIconSize + S::stopIconSpacing + fm.horizontalAdvance(text()))),
            S::stopHeight };
    }
    // The minimum equals the hint, so the layout never squeezes the label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = TTheme(m_view->dark()).red();
        // darker(115) lowers the brightness by a factor of 1.15 while the button is held down.
        if (isDown())
            fill = fill.darker(115);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), S::stopRadius, S::stopRadius);
        p.fillPath(capsule, fill);

        const QFont font = TFont::display(S::stopTextSize, QFont::DemiBold);
        const QFontMetricsF fm(font);
        const qreal textW = fm.horizontalAdvance(text());
        const qreal total = S::stopIconSize + S::stopIconSpacing + textW;
        // Icon and text are centred as one group: x starts half the leftover width in.
        qreal x = (width() - total) / 2;
        // The stop symbol: a small rounded square.
        const qreal square = S::stopIconSize * 0.75;
        // The square is 75% of the icon box, centred inside it horizontally and in the button
        // vertically.
        const QRectF sq(x + (S::stopIconSize - square) / 2, (height() - square) / 2, square, square);
        p.setPen(Qt::NoPen);
        p.setBrush(TTheme::onAccent());
        p.drawRoundedRect(sq, 2, 2);
        x += S::stopIconSize + S::stopIconSpacing;
        p.setFont(font);
        p.setPen(TTheme::onAccent());
        p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    DictaphoneRecorderView *m_view;
    QGraphicsDropShadowEffect *m_shadow;
};

DictaphoneRecorderView::DictaphoneRecorderView(Actions actions, QWidget *parent)
    : DictaphoneSheet(S::width, parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    col->setSpacing(S::spacing);

    auto *head = new QHBoxLayout;
    head->setSpacing(S::rowSpacing);
    m_dot = new Dot(this);
    head->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_title = label(QString(), TFont::display(S::titleSize, QFont::DemiBold), Tone::text);
    head->addWidget(m_title, 0, Qt::AlignVCenter);
    head->addStretch(1);
    m_clock = label(QString(), TFont::mono(S::clockSize), Tone::text);
    head->addWidget(m_clock, 0, Qt::AlignVCenter);
    col->addLayout(head);

    m_subtitle = label(QString(), TFont::display(S::subtitleSize, QFont::Normal), Tone::textMuted, true);
    col->addWidget(m_subtitle);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(S::rowSpacing);
    auto *stop = new StopButton(this);
    m_stop = stop;
    // onStop is copied into the handler and checked for null; the cancel action goes straight to
    // the TButton.
    connect(m_stop, &QAbstractButton::clicked, this, [onStop = actions.onStop] {
        if (onStop)
            onStop();
    });
    // Stretch 1 gives the stop button all the spare width; cancel keeps its hint.
    buttons->addWidget(m_stop, 1);
    TButton::Options o;
    o.title = QStringLiteral("Отмена");
    o.size = TButton::TButtonSize::md;
    o.action = std::move(actions.onCancel);
    m_cancel = new TButton(o, this);
    buttons->addWidget(m_cancel, 0);
    col->addLayout(buttons);

    // Sets the initial texts before the host pushes a kind and time.
    setKind(MeetingSource::voiceNote);
    setElapsed(0);
}

void DictaphoneRecorderView::setKind(MeetingSource kind)
{
    m_title->setText(DictaphoneSheetTexts::recorderTitle(kind));
    m_subtitle->setText(DictaphoneSheetTexts::recorderSubtitle(kind));
    // The title and subtitle lengths vary with the kind, so the layout is told to recompute.
    updateGeometry();
}

void DictaphoneRecorderView::setElapsed(double seconds)
{
    m_clock->setText(DictaphoneSheetTexts::formatElapsed(seconds));
}

QString DictaphoneRecorderView::title() const { return m_title->text(); }
QString DictaphoneRecorderView::subtitle() const { return m_subtitle->text(); }
QString DictaphoneRecorderView::clockText() const { return m_clock->text(); }
qreal DictaphoneRecorderView::pulseOpacity() const { return m_dot->opacity(); }

void DictaphoneRecorderView::restyle()
{
    m_cancel->setDark(dark());
    // m_stop always holds the StopButton made in the constructor, so the cast reaches its restyle.
    static_cast<StopButton *>(m_stop)->restyle();
    // Repainted so the dot picks up the new theme's red.
    m_dot->update();
}
