#include "UI/Tray/MenuBarIconView.h"

#include "DesignSystem/Theme/AccentTheme.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TShadow.h"
#include "Services/Updates/UpdateService.h"
#include "UI/Tray/MenuBarBrandMark.h"
#include "UI/Tray/MenuBarStyle.h"

#include <QDateTime>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace S = MenuBarStyle::Icon;

namespace {
constexpr int kBars = 7;
// 1 January 2001 00:00 UTC in Unix seconds: the wave's time origin.
constexpr double kReferenceDate = 978307200.0;

double envelope(int i) { return 0.65 + 0.35 * std::sin(((i + 0.5) / kBars) * M_PI); }

template <typename Kind> bool recordingKind(Kind k) { return k == Kind::countdown || k == Kind::recording; }

template <typename Kind> bool processingKind(Kind k)
{
    return k == Kind::uploading || k == Kind::processing || k == Kind::stopping;
}

void paintDot(QPainter &p, QPointF centre, qreal diameter)
{
    const QRectF r(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFromHex(S::red));
    p.drawEllipse(r);
    const qreal half = S::dotBorderWidth / 2;
    QColor border(Qt::black);
    border.setAlphaF(S::dotBorderAlpha);
    p.setPen(QPen(border, S::dotBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(half, half, -half, -half));
}
} // namespace

MenuBarIconView::MenuBarIconView(QObject *parent)
    : QObject(parent)
    , m_shown(baseHeights())
{
    m_frameTimer.setInterval(S::frameIntervalMs);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &MenuBarIconView::frame);

    auto &meetings = MeetingCoordinator::shared();
    auto &dictaphone = DictaphoneCoordinator::shared();
    auto &updater = UpdateService::shared();
    m_meeting = meetings.phase().kind;
    m_dictaphone = dictaphone.phase().kind;
    m_updateAvailable = updater.updateAvailable();
    connect(&meetings, &MeetingCoordinator::phaseChanged, this,
        [this](const MeetingCoordinator::Phase &p) { setMeetingPhase(p.kind); });
    connect(&dictaphone, &DictaphoneCoordinator::phaseChanged, this,
        [this](const DictaphoneCoordinator::Phase &p) { setDictaphonePhase(p.kind); });
    connect(&updater, &UpdateService::changed, this,
        [this] { setUpdateAvailable(UpdateService::shared().updateAvailable()); });

    redraw();
}

MenuBarIconView::Dictation MenuBarIconView::dictationOf(const PipelineCoordinator::State &state)
{
    using K = PipelineCoordinator::State::Kind;
    switch (state.kind) {
    case K::Recording:
    case K::StreamingRecording:
        return Dictation::recording;
    case K::Transcribing:
    case K::Cleaning:
    case K::StreamingCleanup:
        return Dictation::processing;
    case K::Error:
        return Dictation::error;
    case K::Idle:
        break;
    }
    return Dictation::idle;
}

void MenuBarIconView::setMeetingPhase(MeetingCoordinator::Phase::Kind phase)
{
    if (phase == m_meeting)
        return;
    m_meeting = phase;
    inputsChanged();
}

void MenuBarIconView::setDictaphonePhase(DictaphoneCoordinator::Phase::Kind phase)
{
    if (phase == m_dictaphone)
        return;
    m_dictaphone = phase;
    inputsChanged();
}

void MenuBarIconView::setDictation(Dictation dictation)
{
    if (dictation == m_dictation)
        return;
    m_dictation = dictation;
    inputsChanged();
}

void MenuBarIconView::setLevels(const QList<float> &levels)
{
    m_levels = levels;
    // Levels only move the bars of a dictation that records.
    if (mode() == Mode::recording && !isAnimated())
        inputsChanged();
}

void MenuBarIconView::setUpdateAvailable(bool available)
{
    if (available == m_updateAvailable)
        return;
    m_updateAvailable = available;
    inputsChanged();
}

MenuBarIconView::Mode MenuBarIconView::mode() const
{
    if (recordingKind(m_meeting))
        return Mode::recording;
    if (processingKind(m_meeting))
        return Mode::processing;
    if (recordingKind(m_dictaphone))
        return Mode::recording;
    if (processingKind(m_dictaphone))
        return Mode::processing;
    switch (m_dictation) {
    case Dictation::recording:
        return Mode::recording;
    case Dictation::processing:
        return Mode::processing;
    case Dictation::error:
        return Mode::error;
    case Dictation::idle:
        break;
    }
    return Mode::idle;
}

bool MenuBarIconView::isAnimated() const
{
    const Mode m = mode();
    if (m == Mode::processing)
        return true;
    const bool coordinatorActive = recordingKind(m_meeting) || processingKind(m_meeting) || recordingKind(m_dictaphone)
        || processingKind(m_dictaphone);
    return m == Mode::recording && coordinatorActive;
}

const QList<qreal> &MenuBarIconView::baseHeights()
{
    static const QList<qreal> heights { 4, 14, 28, 40, 24, 12, 4 };
    return heights;
}

QList<qreal> MenuBarIconView::waveHeights(double t)
{
    QList<qreal> out;
    for (int i = 0; i < kBars; ++i)
        out << envelope(i) * ((std::sin(2.2 * t - 0.7 * i) + 1) * 0.5 * 22 + 8);
    return out;
}

QList<qreal> MenuBarIconView::levelHeights(const QList<float> &levels)
{
    QList<float> last = levels.mid(std::max<qsizetype>(0, levels.size() - kBars));
    while (last.size() < kBars)
        last.prepend(0.f);
    QList<qreal> out;
    for (int i = 0; i < kBars; ++i)
        out << envelope(i) * (std::min<qreal>(qreal(last[i]) * 1.6, 1.0) * 38 + 4);
    return out;
}

void MenuBarIconView::setWaveClock(std::function<double()> clock) { m_waveClock = std::move(clock); }

QList<qreal> MenuBarIconView::restingHeights() const
{
    return mode() == Mode::recording ? levelHeights(m_levels) : baseHeights();
}

void MenuBarIconView::inputsChanged()
{
    if (isAnimated()) {
        m_easing = false;
        if (!m_frameTimer.isActive())
            m_frameTimer.start();
        frame();
        return;
    }
    const QList<qreal> target = restingHeights();
    if (target != m_shown && !TMotion::instant()) {
        m_easeFrom = m_shown;
        m_easeTo = target;
        m_easeClock.start();
        m_easing = true;
        if (!m_frameTimer.isActive())
            m_frameTimer.start();
        frame();
        return;
    }
    m_easing = false;
    m_frameTimer.stop();
    m_shown = target;
    redraw();
}

void MenuBarIconView::frame()
{
    if (isAnimated()) {
        const double t = m_waveClock ? m_waveClock() : QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDate;
        m_shown = waveHeights(t);
    } else if (m_easing) {
        const qreal progress = std::min<qreal>(1.0, m_easeClock.elapsed() / qreal(S::barEaseMs));
        const qreal k = TMotion::easeOut().valueForProgress(progress);
        QList<qreal> h;
        for (int i = 0; i < m_easeTo.size(); ++i) {
            const qreal from = i < m_easeFrom.size() ? m_easeFrom[i] : m_easeTo[i];
            h << from + (m_easeTo[i] - from) * k;
        }
        m_shown = progress >= 1.0 ? m_easeTo : h;
        if (progress >= 1.0) {
            m_easing = false;
            m_frameTimer.stop();
        }
    } else {
        m_frameTimer.stop();
    }
    redraw();
}

QImage MenuBarIconView::render(qreal dpr) const
{
    const int side = int(std::ceil(S::canvas * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The 32 x 22 area sits in the middle of the square canvas.
    const QPointF centre(S::canvas / 2, S::canvas / 2);
    const QRectF markRect(centre.x() - S::markSize / 2, centre.y() - S::markSize / 2, S::markSize, S::markSize);

    const Mode m = mode();
    QColor glow;
    qreal glowRadius = 0;
    switch (m) {
    case Mode::recording:
        glow = colorFromHex(S::red, S::recordingGlowAlpha);
        glowRadius = S::recordingGlowRadius;
        break;
    case Mode::processing:
        glow = colorFromHex(AccentTheme::current().hex(), S::processingGlowAlpha);
        glowRadius = S::processingGlowRadius;
        break;
    case Mode::error:
        glow = colorFromHex(S::red, S::errorGlowAlpha);
        glowRadius = S::errorGlowRadius;
        break;
    case Mode::idle:
        break;
    }
    if (glow.isValid())
        TShadow::paint(p, MenuBarBrandMark::shape(markRect), glow, glowRadius, QPointF(0, 0));
    MenuBarBrandMark::paint(p, markRect, m_shown);

    const QPointF upperRight(centre.x() + S::badgeOffset, centre.y() - S::badgeOffset);
    const QPointF upperLeft(centre.x() - S::badgeOffset, centre.y() - S::badgeOffset);
    if (m == Mode::recording)
        paintDot(p, upperRight, S::dotBadge);
    if (m == Mode::error) {
        const QRectF r(
            upperRight.x() - S::errorBadge / 2, upperRight.y() - S::errorBadge / 2, S::errorBadge, S::errorBadge);
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(S::errorRed));
        p.drawEllipse(r);
        QFont f;
        f.setPixelSize(int(S::errorGlyphSize));
        f.setWeight(QFont::Black);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("!"));
    }
    if (m_updateAvailable)
        paintDot(p, upperLeft, S::dotBadge);
    return image;
}

void MenuBarIconView::redraw()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(render(1.0)));
    icon.addPixmap(QPixmap::fromImage(render(2.0)));
    m_icon = icon;
    ++m_redraws;
    Q_EMIT iconChanged();
}
