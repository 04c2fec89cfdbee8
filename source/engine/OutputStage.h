#pragma once

// Output stage: transient lift, 4.6 kHz low-pass, pump and level, soft clip, dry/wet and gain.

#include "engine/FastMath.h"
#include "engine/RigEngine.h"

inline void RigEngine::outputStage (int c, const float* data, int len, float* out, bool& overflowed) noexcept
{
    float* z = chunk.work[0];
    float fast = transientFast[c], slow = transientSlow[c];
    for (int i = 0; i < len; ++i)
    {
        const float y = data[i];
        const float e = std::abs (y);
        fast += (e - fast) * 0.12f;
        slow += (e - slow) * 0.008f;
        const float t = std::min (7.0f * std::max (fast - slow, 0.0f), 1.0f);
        z[i] = (1.0f + 0.45f * t) * y;
    }
    transientFast[c] = fast;
    transientSlow[c] = slow;

    outputFilter[c].process (z, len);

    const float* x = chunk.in[c];
    for (int i = 0; i < len; ++i)
    {
        float v = z[i] * chunk.pumpGain[i] * chunk.outputLevel[i];
        const float mag = std::abs (v);
        if (mag >= 0.9f)
            v = (v < 0.0f ? -1.0f : 1.0f) * (0.9f + 0.1f * rigmath::tanh (3.0f * (mag - 0.9f)));

        const float m = chunk.mix[i];
        float result = (v * m + (1.0f - m) * x[i]) * chunk.outputGain[i];
        if (! std::isfinite (result))
        {
            result = 0.0f;
            overflowed = true;
        }
        out[i] = result;
    }
}
