#pragma once

// Tone stack over a run: body peak, presence peak, cabinet low-pass, in that order.

#include "engine/RigEngine.h"

template <int N>
inline void RigEngine::toneStack (int len) noexcept
{
    RigBiquad* chains[(size_t) N][3];
    float* data[(size_t) N];
    for (int c = 0; c < N; ++c)
    {
        chains[c][0] = &bodyFilter[c];
        chains[c][1] = &presenceFilter[c];
        chains[c][2] = &cabFilter[c];
        data[c] = chunk.y[c];
    }
    processChains (chains, data, len);
}
