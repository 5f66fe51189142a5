/*
 * Draws a rounded track whose gradient fill shrinks with the time left before the prompt's
 * deadline, with that time written beneath it. setPrompt stores the deadline and duration, and
 * each paint reads the replaceable clock. A 16 ms timer runs only between show and hide and keeps
 * the bar and the text moving.
 */
#include "UI/Banners/MeetingHeartbeatCountdown.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Banners/MeetingHeartbeatStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace S = MeetingHeartbeatStyle;

MeetingHeartbeatCountdown::MeetingHeartbeatCountdown(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_frame.setInterval(S::frameMs);
    // update is overloaded, so qOverload picks the no-argument slot for the timer.
    connect(&m_frame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    TTheme::followAccent(this);
}

void MeetingHeartbeatCountdown::setPrompt(const QDateTime &deadline, double durationSeconds)
{
    m_deadline = deadline;
    m_duration = durationSeconds;
    update();
}

void MeetingHeartbeatCountdown::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void MeetingHeartbeatCountdown::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    update();
}

QString MeetingHeartbeatCountdown::remainingText(double remainingSeconds)
{
    // Rounds to whole seconds before splitting, so 75.6 becomes 76 and reads 1:16, and any
    // negative input reads 0:00.
    const long seconds = std::lround(std::max(0.0, remainingSeconds));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double MeetingHeartbeatCountdown::fraction(double remainingSeconds, double durationSeconds)
{
    // A zero or negative duration would give a meaningless ratio, so the bar is empty; otherwise
    // 30 s left of 120 gives 0.25.
    if (durationSeconds <= 0)
        return 0;
    return std::clamp(remainingSeconds / durationSeconds, 0.0, 1.0);
}

double MeetingHeartbeatCountdown::remainingSeconds() const
{
    // Before any prompt the deadline is invalid, so the widget reads 0:00 and, with no duration,
    // shows an empty bar.
    if (!m_deadline.isValid())
        return 0;
    // msecsTo turns negative once the deadline has passed, and the max holds it at zero.
    return std::max(0.0, m_now().msecsTo(m_deadline) / 1000.0);
}

QString MeetingHeartbeatCountdown::text() const
{
    return QStringLiteral("Автозавершение через ") + remainingText(remainingSeconds());
}

QSize MeetingHeartbeatCountdown::sizeHint() const
{
    const QFontMetricsF fm(TFont::mono(S::countdownSize, QFont::Normal));
    // Tall enough for the bar, the gap and one mono line, 6 + 7 plus the font height, and as wide
    // as the current text.
    return QSize(
        int(std::ceil(fm.horizontalAdvance(text()))), int(std::ceil(S::barHeight + S::countdownSpacing + fm.height())));
}

void MeetingHeartbeatCountdown::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frame.start();
}

void MeetingHeartbeatCountdown::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frame.stop();
}

void MeetingHeartbeatCountdown::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double remaining = remainingSeconds();

    const QRectF track(0, 0, width(), S::barHeight);
    const qreal r = S::barHeight / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, r, r);
    p.fillPath(trackPath, t.hairline());
    const qreal filled = std::max(track.width() * fraction(remaining, m_duration), 0.0);
    if (filled > 0) {
        const QRectF bar(0, 0, filled, S::barHeight);
        QPainterPath barPath;
        // The horizontal radius is capped at half the fill, so a sliver narrower than the bar's
        // height still makes a valid rounded shape.
        barPath.addRoundedRect(bar, std::min(r, filled / 2), r);
        p.fillPath(barPath, TTheme::brandGradientStrong(bar));
    }

    const QFont font = TFont::mono(S::countdownSize, QFont::Normal);
    p.setFont(font);
    p.setPen(t.textMuted());
    const QRectF line(0, S::barHeight + S::countdownSpacing, width(), height() - S::barHeight - S::countdownSpacing);
    p.drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Автозавершение через ") + remainingText(remaining));
}
