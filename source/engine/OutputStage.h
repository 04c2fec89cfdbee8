#pragma once

// Output stage: transient lift, 4.6 kHz low-pass, pump and level, soft clip, dry/wet and gain.

#include "engine/RigEngine.h"

inline float RigEngine::outputStage (int c, float y, float x, const SharedSample& s) noexcept
{
    const float e = std::abs (y);
    transientFast[c] += (e - transientFast[c]) * 0.12f;
    transientSlow[c] += (e - transientSlow[c]) * 0.008f;
    const float t = std::min (7.0f * std::max (transientFast[c] - transientSlow[c], 0.0f), 1.0f);

    float z = outputFilter[c].processSample ((1.0f + 0.45f * t) * y);
    z = z * s.pumpGain * s.outputLevel;

    const float mag = std::abs (z);
    if (mag >= 0.9f)
        z = (z < 0.0f ? -1.0f : 1.0f) * (0.9f + 0.1f * std::tanh (3.0f * (mag - 0.9f)));

    return (z * s.mix + (1.0f - s.mix) * x) * s.outputGain;
}
