#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Lays the microphone and the system audio side by side, frame for frame, on
// one common clock. Pure logic, no locking: the owner serialises the calls.
//
// Each side is a queue of mono samples whose front sits at the position the
// output has reached. Samples are paired by count, and the clock keeps the
// count honest:
// - a side's first samples (and its first after a pause of `loneSideFrames`)
//   are placed at the moment they arrived: silence fills the gap before them;
// - a side that has delivered nothing for `loneSideFrames` worth of time, or
//   whose source is gone, is filled with silence up to the other side, so
//   the other is written on its own;
// - two independent sound clocks drift apart: every `driftWindowMs` each
//   side's lead over the clock (its best case, so that delivery jitter does
//   not count) is compared with the other's, and when they differ by more
//   than `driftToleranceFrames` the side further off the clock gets silence
//   inserted or samples dropped to close the gap. The channels therefore
//   never drift further apart than the tolerance plus one window's drift;
// - a side holding more than `maxBufferedFrames` (the writer stalled) has
//   the oldest positions skipped on both channels, so the pair stays aligned.
// Nothing recorded is lost at the end: take(final) pads the shorter side.
//
// With one channel the microphone is passed through as it comes.
class StereoPairer
{
public:
    enum Side { Mic = 0, System = 1 };

    struct Settings
    {
        int sampleRate = 16000;
        int channels = 2;
        int maxBufferedFrames = 80000; // 5 s per side
        int loneSideFrames = 8000; // 0.5 s
        int driftToleranceFrames = 160; // 10 ms
        int driftWindowMs = 2000;
    };

    struct Stats
    {
        int64_t padded[2] = { 0, 0 }; // silence inserted per side
        int64_t dropped[2] = { 0, 0 }; // samples dropped per side to keep in step
        int64_t skipped = 0; // positions lost on both channels to overflow
        int64_t written = 0; // frames handed out by take()
    };

    StereoPairer();
    explicit StereoPairer(const Settings &settings);

    // Starts the common clock. Every later time is on the same clock.
    void begin(int64_t nowNs);
    // Samples of one side that arrived at `nowNs`.
    void push(Side side, const float *samples, int frames, int64_t nowNs);
    // The side's source is gone: from now on it counts as silent.
    void end(Side side);
    // The side continues from another source (ended or not): until its first
    // samples it counts as silent, and those are placed at the moment they
    // arrive, the gap before them filled with silence.
    void restart(Side side);
    // Appends what can be written now to `out` as interleaved frames and
    // returns how many frames that is. `final`: everything, the shorter side
    // padded with silence.
    int take(std::vector<float> &out, int64_t nowNs, bool final);

    int channels() const { return m_settings.channels; }
    int64_t buffered(Side side) const { return int64_t(m_lanes[side].size()); }
    const Stats &stats() const { return m_stats; }

private:
    struct Lane
    {
        std::vector<float> samples;
        std::size_t head = 0; // samples[head..] wait to be written
        int64_t debt = 0; // samples still to be dropped from what arrives next
        bool started = false;
        bool ended = false;
        int64_t lastPushNs = 0;
        int64_t windowStartNs = 0;
        int64_t windowLead = 0; // best lead over the clock in the running window
        bool windowOpen = false;
        int64_t lastLead = 0; // of the last complete window
        bool hasLastLead = false;

        std::size_t size() const { return samples.size() - head; }
        void consume(std::size_t n);
    };

    int64_t expectedAt(int64_t nowNs) const;
    int64_t lead(const Lane &lane, int64_t nowNs) const;
    bool active(const Lane &lane, int64_t nowNs) const;
    void shift(Side side, int64_t frames);
    void pad(Side side, int64_t frames);
    void skipOldest(int64_t frames);
    void closeWindow(Side side, int64_t nowNs);

    Settings m_settings;
    Lane m_lanes[2];
    int64_t m_startNs = 0;
    int64_t m_position = 0; // positions consumed so far (written or skipped)
    int64_t m_loneNs = 0;
    int64_t m_windowNs = 0;
    Stats m_stats;
};
