#pragma once

// Grit (second distortion with its own mix) and the envelope-swept state-variable filter.

#include "engine/RigEngine.h"

inline float RigEngine::grit (float y, const SharedSample& s) const noexcept
{
    const float d = s.gritDrive;
    const float w = s.gritMix;
    const float u = (9.0f * d + 1.0f) * y;
    const float soft = std::tanh (0.12f * u * u + u);
    const float hard = juce::jlimit (-1.0f, 1.0f, 0.8f * u);
    const float shaped = ((1.0f - gritChar) * soft + gritChar * hard) / (2.2f * d + 1.0f);
    return shaped * w + (1.0f - w) * y;
}

inline void RigEngine::updateFilterCoefficients (float peak, float cutoffHz, float reso, float envAmount,
                                                 SharedSample& s) noexcept
{
    filterEnvelope += (peak - filterEnvelope) * (peak > filterEnvelope ? filterEnvAttackCoeff : filterEnvReleaseCoeff);

    const float fs = (float) sampleRate;
    const float sweep = std::pow (2.0f, std::min (3.0f * filterEnvelope, 1.0f) * 4.0f * envAmount);
    float fc = sweep * cutoffHz;
    if (fc < 30.0f)
        fc = 30.0f;
    else
        fc = std::min (fc, 0.45f * fs);

    const float g = std::tan (juce::MathConstants<float>::pi * fc / fs);
    const float k = 1.41f - 1.35f * reso;
    s.svfK = k;
    s.svfA1 = 1.0f / (1.0f + g * (g + k));
    s.svfA2 = g * s.svfA1;
    s.svfA3 = g * s.svfA2;
}

inline float RigEngine::multimodeFilter (int c, float y, const SharedSample& s) noexcept
{
    const float e = y - svfIc2[c];
    const float bp = s.svfA1 * svfIc1[c] + s.svfA2 * e;
    const float lp = svfIc2[c] + s.svfA2 * svfIc1[c] + s.svfA3 * e;
    svfIc1[c] = 2.0f * bp - svfIc1[c];
    svfIc2[c] = 2.0f * lp - svfIc2[c];

    switch (filterMode)
    {
        case 0:  return lp;
        case 1:  return bp;
        default: return y - s.svfK * bp - lp;
    }
}
