#pragma once

// Bass and guitar voices: the shared shaper, the two-stage fuzz, drive and growl, cabinet FIR.

#include "engine/RigEngine.h"

inline float RigEngine::shape (float u) noexcept
{
    return 0.68f * std::tanh (0.22f * u * u + 2.0f * u) + 0.32f * juce::jlimit (-1.0f, 1.0f, 1.5f * u);
}

// Depends only on the drive, so once a sample for both channels.
inline void RigEngine::prepareVoices (SharedSample& s, float drive) noexcept
{
    const float a = std::max (drive, 1.0f);
    s.fuzzAmount = a;
    s.secondStage = juce::jlimit (0.0f, 1.0f, (a - 3.0f) / 12.0f);
    s.levelNorm = std::pow (std::max (shape (0.3f * a) / 0.3f, 1.0f), 0.28f);
}

inline float RigEngine::guitarVoice (float high, const SharedSample& s) const noexcept
{
    const float s1 = shape (s.fuzzAmount * high);
    const float s2 = shape (1.8f * s1);
    return (s.secondStage * s2 + (1.0f - s.secondStage) * s1) / s.levelNorm;
}

inline float RigEngine::bassVoice (int c, float high) noexcept
{
    const float f = bassFilter[c].processSample (high);
    float bass = 1.7f * std::tanh (f * bassDriveGain);
    if (growlAmount > 0.001f)
    {
        const float g = growlFilter[c].processSample (f);
        bass += 1.5f * growlAmount * std::tanh ((11.0f * growlAmount + 2.0f) * g);
    }
    return bass;
}

inline float RigEngine::processCabIR (int c, float v) noexcept
{
    const int n = (int) cabIR.size();
    if (n == 0)
        return v;

    auto& history = cabHistory[c];
    const int pos = cabWritePos[c];
    history[(size_t) pos] = v;

    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        int idx = pos - k;
        if (idx < 0)
            idx += n;
        sum += cabIR[(size_t) k] * history[(size_t) idx];
    }

    cabWritePos[c] = pos + 1 >= n ? 0 : pos + 1;
    return sum;
}
