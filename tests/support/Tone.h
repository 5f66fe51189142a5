#pragma once

#include <cmath>
#include <vector>

// Audio that tests make up on the spot.
namespace tone {

// Interleaved sine of `amplitude` on every channel.
inline std::vector<float> sine(int frames, int channels, int rate, double hz, double amplitude)
{
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] = float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return out;
}

} // namespace tone
