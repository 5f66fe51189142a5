/*
 * Implements the pairing queues: push() feeds one side's lane, aligned to the clock begin()
 * starts, and take() hands out interleaved frames once both lanes hold them. A lane's debt counts
 * drops that were due before the samples arrived; the next push or pad cancels against it first.
 * Drift is judged per window: push() tracks the side's best lead over the clock, and closeWindow()
 * shifts the side when leads disagree. m_position advances on every frame taken or skipped, so
 * position plus lane size minus debt is where that lane ends on the output timeline.
 */
#include "Features/Meetings/Capture/StereoPairer.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
}

void StereoPairer::Lane::consume(size_t n)
{
    // Never advances past what is queued; an emptied vector is cleared, and the front is erased
    // only when over 4096 dead samples make up more than half of it.
    head += std::min(n, size());
    // Keep the storage; move the rest down once the dead front dominates.
    if (head == samples.size()) {
        samples.clear();
        head = 0;
    } else if (head > 4096 && head * 2 > samples.size()) {
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(head));
        head = 0;
    }
}

StereoPairer::StereoPairer()
    : StereoPairer(Settings())
{
}

StereoPairer::StereoPairer(const Settings &settings)
    : m_settings(settings)
{
    // Channels forced into 1..2 and the rate to at least 1, keeping lane indexing and the
    // divisions below in range.
    m_settings.channels = std::clamp(m_settings.channels, 1, 2);
    m_settings.sampleRate = std::max(m_settings.sampleRate, 1);
    // 8000 frames at 16000 Hz gives 500,000,000 ns, half a second.
    m_loneNs = int64_t(m_settings.loneSideFrames) * kNsPerSecond / m_settings.sampleRate;
    m_windowNs = int64_t(m_settings.driftWindowMs) * 1000000;
}

void StereoPairer::begin(int64_t nowNs)
{
    m_startNs = nowNs;
    m_position = 0;
    m_stats = Stats();
    for (Lane &l : m_lanes)
        l = Lane();
}

int64_t StereoPairer::expectedAt(int64_t nowNs) const
{
    // Negative elapsed counts as 0. Split into whole seconds and remainder to avoid overflow: 1.5
    // s at 16000 Hz gives 16000 + 8000 = 24000 frames.
    const int64_t ns = std::max<int64_t>(nowNs - m_startNs, 0);
    return ns / kNsPerSecond * m_settings.sampleRate + ns % kNsPerSecond * m_settings.sampleRate / kNsPerSecond;
}

int64_t StereoPairer::lead(const Lane &lane, int64_t nowNs) const
{
    // Positive when the lane holds samples for positions the clock has not reached yet; debt
    // counts as already removed.
    return m_position + int64_t(lane.size()) - lane.debt - expectedAt(nowNs);
}

bool StereoPairer::active(const Lane &lane, int64_t nowNs) const
{
    if (lane.ended)
        return false;
    // A side that never pushed is timed from begin(), so it counts as active only for the first
    // lone period.
    return nowNs - (lane.started ? lane.lastPushNs : m_startNs) < m_loneNs;
}

void StereoPairer::pad(Side side, int64_t frames)
{
    Lane &l = m_lanes[side];
    // Owed drops cancel against silence first: debt 100 and a pad of 300 inserts 200 zeros.
    const int64_t cancelled = std::min(frames, l.debt);
    l.debt -= cancelled;
    frames -= cancelled;
    if (frames <= 0)
        return;
    l.samples.insert(l.samples.end(), size_t(frames), 0.0f);
    m_stats.padded[side] += frames;
}

void StereoPairer::shift(Side side, int64_t frames)
{
    if (frames > 0) {
        pad(side, frames);
        return;
    }
    // Dropping from the front moves every waiting sample earlier, which is
    // where a side that ran ahead belongs.
    Lane &l = m_lanes[side];
    const int64_t want = -frames;
    // Drops what is queued; the remainder becomes debt, taken from the next push. Stats count the
    // full amount.
    const int64_t now = std::min<int64_t>(want, int64_t(l.size()));
    l.consume(size_t(now));
    l.debt += want - now;
    m_stats.dropped[side] += want;
}

void StereoPairer::skipOldest(int64_t frames)
{
    for (int c = 0; c < m_settings.channels; ++c) {
        Lane &l = m_lanes[c];
        const int64_t have = int64_t(l.size());
        l.consume(size_t(std::min(frames, have)));
        // A short lane owes the shortfall, so both lanes keep the same front position.
        if (have < frames)
            l.debt += frames - have;
    }
    m_position += frames;
    m_stats.skipped += frames;
}

void StereoPairer::closeWindow(Side side, int64_t nowNs)
{
    Lane &l = m_lanes[side];
    const Lane &o = m_lanes[1 - side];
    l.windowOpen = false;
    l.lastLead = l.windowLead;
    l.hasLastLead = true;
    const int64_t tolerance = m_settings.driftToleranceFrames;
    int64_t correction = 0;
    // Compared with the other side only if it is active and has a finished window; otherwise this
    // side is aligned to the clock itself.
    if (o.started && active(o, nowNs) && o.hasLastLead) {
        // Both run: only their difference matters, and the side further off
        // the clock is the one moved.
        const int64_t apart = l.lastLead - o.lastLead;
        // With tolerance 160, leads +300 against +50 are 250 apart and this side is further off,
        // so 250 samples are dropped; +50 against +300 moves nothing here.
        if (std::llabs(apart) > tolerance && std::llabs(l.lastLead) >= std::llabs(o.lastLead))
            correction = -apart;
    } else if (std::llabs(l.lastLead) > tolerance) {
        correction = -l.lastLead;
    }
    if (correction != 0) {
        shift(side, correction);
        // Keeps the reference lead in step with the correction just applied.
        l.lastLead += correction;
    }
}

void StereoPairer::push(Side side, const float *samples, int frames, int64_t nowNs)
{
    // Empty pushes, null data and a side beyond the channel count are ignored.
    if (frames <= 0 || !samples || side >= m_settings.channels)
        return;
    Lane &l = m_lanes[side];
    if (l.ended)
        return;
    if (m_settings.channels == 1) {
        l.samples.insert(l.samples.end(), samples, samples + frames);
        l.started = true;
        l.lastPushNs = nowNs;
    } else {
        // A fresh placement when the side never pushed or was silent at least the lone period.
        const bool resuming = !l.started || nowNs - l.lastPushNs >= m_loneNs;
        const int64_t eaten = std::min<int64_t>(l.debt, frames);
        l.debt -= eaten;
        samples += eaten;
        frames -= int(eaten);
        if (resuming) {
            // Place the first samples after a silence so that they end now.
            const int64_t target = expectedAt(nowNs) - frames;
            const int64_t current = m_position + int64_t(l.size()) - l.debt;
            if (std::llabs(target - current) > m_settings.driftToleranceFrames)
                shift(side, target - current);
            l.started = true;
            l.windowOpen = false;
            // Drift history restarts so an old lead does not steer the new source.
            l.hasLastLead = false;
        }
        l.lastPushNs = nowNs;
        if (frames > 0)
            l.samples.insert(l.samples.end(), samples, samples + frames);
        const int64_t nowLead = lead(l, nowNs);
        if (!l.windowOpen) {
            l.windowOpen = true;
            l.windowStartNs = nowNs;
            l.windowLead = nowLead;
        } else {
            // Late deliveries only lower the lead, so the window's maximum is its best case.
            l.windowLead = std::max(l.windowLead, nowLead);
        }
        if (nowNs - l.windowStartNs >= m_windowNs)
            closeWindow(side, nowNs);
    }
    // Applies in both modes; the excess is skipped on every channel.
    if (int64_t(l.size()) > m_settings.maxBufferedFrames)
        skipOldest(int64_t(l.size()) - m_settings.maxBufferedFrames);
}

void StereoPairer::end(Side side)
{
    if (side < m_settings.channels)
        m_lanes[side].ended = true;
}

void StereoPairer::restart(Side side)
{
    if (side >= m_settings.channels)
        return;
    Lane &l = m_lanes[side];
    // Unlike a fresh begin(), queued samples and debt stay; only placement and drift state reset.
    l.ended = false;
    l.started = false;
    l.windowOpen = false;
    l.hasLastLead = false;
}

int StereoPairer::take(std::vector<float> &out, int64_t nowNs, bool final)
{
    Lane &mic = m_lanes[Mic];
    // Mono hands out everything queued at once.
    if (m_settings.channels == 1) {
        const size_t n = mic.size();
        out.insert(out.end(), mic.samples.begin() + std::ptrdiff_t(mic.head), mic.samples.end());
        mic.consume(n);
        m_position += int64_t(n);
        m_stats.written += int64_t(n);
        return int(n);
    }
    Lane &sys = m_lanes[System];
    if (final) {
        // Debts are forgotten and the shorter lane padded, so every queued sample of both sides is
        // written.
        mic.debt = 0;
        sys.debt = 0;
        const size_t longest = std::max(mic.size(), sys.size());
        pad(Mic, int64_t(longest - mic.size()));
        pad(System, int64_t(longest - sys.size()));
    } else {
        // A side that has gone quiet is filled with silence up to the other,
        // so the other is not held back.
        for (const Side side : { Mic, System }) {
            Lane &l = m_lanes[side];
            const Lane &o = m_lanes[1 - side];
            // Only an inactive side is padded, and never beyond the other's size.
            if (!active(l, nowNs) && l.size() < o.size())
                pad(side, int64_t(o.size() - l.size()));
        }
    }
    // Only whole frames leave: 500 mic and 300 system samples give 300 frames, and 200 mic samples
    // wait.
    const size_t n = std::min(mic.size(), sys.size());
    if (n == 0)
        return 0;
    const size_t base = out.size();
    out.resize(base + n * 2);
    const float *m = mic.samples.data() + mic.head;
    const float *s = sys.samples.data() + sys.head;
    float *dst = out.data() + base;
    for (size_t i = 0; i < n; ++i) {
        // Mic goes to channel 0 and system audio to channel 1 of each frame.
        dst[2 * i] = m[i];
        dst[2 * i + 1] = s[i];
    }
    mic.consume(n);
    sys.consume(n);
    m_position += int64_t(n);
    m_stats.written += int64_t(n);
    return int(n);
}
