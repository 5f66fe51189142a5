/*
 * Turns the meeting and dictaphone phases, the pushed dictation state, the microphone levels and
 * the update flag into the tray icon. Each setter stores a changed input and calls inputsChanged,
 * which picks one of three paths: run the wave on the frame timer, ease from the drawn heights to
 * the resting ones, or jump straight to them. frame() computes the next m_shown for the running
 * path. redraw() wraps m_shown, plus the glow and badge of the current mode, into a
 * MenuBarIconFrame. It then hands out a kept QIcon when that frame's key is already in m_kept, and
 * only otherwise builds a new engine.
 */
#include "UI/Tray/MenuBarIconView.h"

#include "DesignSystem/Theme/AccentTheme.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TMotion.h"
#include "Services/Updates/UpdateService.h"
#include "UI/Tray/MenuBarIconEngine.h"
#include "UI/Tray/MenuBarStyle.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace S = MenuBarStyle::Icon;

namespace {
// Every height list built in this file has this many entries, the same count as baseHeights.
constexpr int kBars = 7;
// 1 January 2001 00:00 UTC in Unix seconds: the wave's time origin.
constexpr double kReferenceDate = 978307200.0;
// Radians per second of the travelling wave.
constexpr double kWaveSpeed = 2.2;

// Makes the middle bars the tallest, from 0.65 at the edges to 1.0 in the middle: bar 3 gives
// sin(3.5/7·π) = 1, and bar 0 gives 0.65 + 0.35·sin(π/14) ≈ 0.73.
double envelope(int i) { return 0.65 + 0.35 * std::sin(((i + 0.5) / kBars) * M_PI); }

// A countdown already counts as recording, so the icon turns red before capture starts.
template <typename Kind> bool recordingKind(Kind k) { return k == Kind::countdown || k == Kind::recording; }

// Stopping counts as processing, so the wave keeps running until the coordinator is idle again.
template <typename Kind> bool processingKind(Kind k)
{
    return k == Kind::uploading || k == Kind::processing || k == Kind::stopping;
}

// Frames kept for reuse: the wave's phases in a few looks, and the resting
// silhouettes. Only a change of accent colour makes new ones; past this many
// the kept set starts over.
constexpr int kFramesKept = 4 * S::wavePhases + 8;
} // namespace

// m_shown starts at the base heights, so the first redraw has bars to draw before any input
// arrives.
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
    // The current phases are read first so the icon matches them now; the connections below only
    // report later changes.
    m_meeting = meetings.phase().kind;
    m_dictaphone = dictaphone.phase().kind;
    m_updateAvailable = updater.updateAvailable();
    connect(&meetings, &MeetingCoordinator::phaseChanged, this,
        [this](const MeetingCoordinator::Phase &p) { setMeetingPhase(p.kind); });
    connect(&dictaphone, &DictaphoneCoordinator::phaseChanged, this,
        [this](const DictaphoneCoordinator::Phase &p) { setDictaphonePhase(p.kind); });
    connect(&updater, &UpdateService::changed, this,
        [this] { setUpdateAvailable(UpdateService::shared().updateAvailable()); });

    // Only draws; it does not start the timer. A coordinator that is already active shows its glow
    // over the base heights until an input changes.
    redraw();
}

// Any kind the switch does not return from, Idle included, maps to idle.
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
    // An unchanged phase returns early, so repeated signals do not restart an ease that is
    // running.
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
    // The levels are stored even when they are not shown, so restingHeights has the newest ones
    // once a dictation starts recording. A coordinator recording animates, so only a dictation
    // recording gets here, and each call starts a new ease toward the new level heights.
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
    // A recording only runs the wave when a coordinator drives it; a dictation recording shows its
    // live levels instead.
    const bool coordinatorActive = recordingKind(m_meeting) || processingKind(m_meeting) || recordingKind(m_dictaphone)
        || processingKind(m_dictaphone);
    return m == Mode::recording && coordinatorActive;
}

const QList<qreal> &MenuBarIconView::baseHeights()
{
    static const QList<qreal> heights { 4, 14, 28, 40, 24, 12, 4 };
    return heights;
}

// Each bar is a sine lagging 0.7 rad behind its left neighbour and spanning 8 to 30 before the
// envelope. At t = 0, bar 0 gives (0+1)·0.5·22+8 = 19, and with the envelope that is ≈ 13.8.
QList<qreal> MenuBarIconView::waveHeights(double t)
{
    QList<qreal> out;
    for (int i = 0; i < kBars; ++i)
        out << envelope(i) * ((std::sin(kWaveSpeed * t - 0.7 * i) + 1) * 0.5 * 22 + 8);
    return out;
}

// Levels are scaled by 1.6 and capped at 1, then mapped onto 4 to 42 before the envelope. A level
// of 0.5 gives 0.8·38+4 = 34.4 on the middle bar; an empty list gives 4·envelope on each bar.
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
    // The wave beats any ease: an ease in progress is dropped and the timer drives the wave
    // instead.
    if (isAnimated()) {
        m_easing = false;
        if (!m_frameTimer.isActive())
            m_frameTimer.start();
        frame();
        return;
    }
    const QList<qreal> target = restingHeights();
    // It snaps without easing when the heights already match or TMotion::instant() holds; the
    // timer is stopped then.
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
        // A clock set for tests replaces the wall clock.
        const double t = m_waveClock ? m_waveClock() : QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDate;
        // The nearest of the period's fixed phases: the same few frames come back.
        const double period = 2 * M_PI / kWaveSpeed;
        double cycle = std::fmod(t, period) / period;
        // fmod keeps the sign of t, so a time before the origin gives a negative cycle, which is
        // moved into [0, 1).
        if (cycle < 0)
            cycle += 1;
        // A cycle just below 1 rounds up to wavePhases, which the modulo folds back to phase 0.
        const int phase = int(std::lround(cycle * S::wavePhases)) % S::wavePhases;
        // The heights come from the quantised time, not t, so equal phases give equal keys and
        // redraw finds them in m_kept.
        m_shown = waveHeights(phase * period / S::wavePhases);
    } else if (m_easing) {
        const qreal progress = std::min<qreal>(1.0, m_easeClock.elapsed() / qreal(S::barEaseMs));
        const qreal k = TMotion::easeOut().valueForProgress(progress);
        QList<qreal> h;
        for (int i = 0; i < m_easeTo.size(); ++i) {
            // Bars missing from the start list begin at their target.
            const qreal from = i < m_easeFrom.size() ? m_easeFrom[i] : m_easeTo[i];
            h << from + (m_easeTo[i] - from) * k;
        }
        // The last step takes m_easeTo exactly, so inputsChanged can later compare it with a new
        // target.
        m_shown = progress >= 1.0 ? m_easeTo : h;
        if (progress >= 1.0) {
            m_easing = false;
            m_frameTimer.stop();
        }
    } else {
        // A tick with neither wave nor ease, left after the inputs settled, just stops the timer.
        m_frameTimer.stop();
    }
    redraw();
}

MenuBarIconFrame MenuBarIconView::currentFrame() const
{
    MenuBarIconFrame f;
    f.heights = m_shown;
    f.updateDot = m_updateAvailable;
    switch (mode()) {
    case Mode::recording:
        f.glow = colorFromHex(S::red, S::recordingGlowAlpha);
        f.glowRadius = S::recordingGlowRadius;
        f.badge = MenuBarIconFrame::Badge::recording;
        break;
    case Mode::processing:
        // The processing glow takes the accent colour, so a new accent gives new keys and new kept
        // frames.
        f.glow = colorFromHex(AccentTheme::current().hex(), S::processingGlowAlpha);
        f.glowRadius = S::processingGlowRadius;
        break;
    case Mode::error:
        f.glow = colorFromHex(S::red, S::errorGlowAlpha);
        f.glowRadius = S::errorGlowRadius;
        f.badge = MenuBarIconFrame::Badge::error;
        break;
    case Mode::idle:
        break;
    }
    return f;
}

void MenuBarIconView::redraw()
{
    const MenuBarIconFrame f = currentFrame();
    const QByteArray key = f.key();
    // The same look as the one shown does not rebuild the icon, count a redraw or emit.
    if (key == m_iconKey && !m_icon.isNull())
        return;
    // Frames that come back: the wave's phases and the still looks. The bars
    // of a live level, and bars easing, seldom repeat and are not kept.
    const bool repeats = isAnimated() || (!m_easing && mode() != Mode::recording);
    if (const auto it = m_kept.constFind(key); it != m_kept.constEnd()) {
        m_icon = *it;
    } else {
        m_icon = QIcon(new MenuBarIconEngine(f));
        if (repeats) {
            // When full, the whole set is dropped rather than evicting single frames; kFramesKept
            // leaves room for four looks of every phase.
            if (m_kept.size() >= kFramesKept)
                m_kept.clear();
            m_kept.insert(key, m_icon);
        }
    }
    m_iconKey = key;
    // Counts icon changes only; a key that was already shown returned above.
    ++m_redraws;
    Q_EMIT iconChanged();
}
