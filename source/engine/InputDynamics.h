#pragma once

// Input dynamics and band split: 28 Hz high-pass, peak compressor, crossover with mono low band.
// Inline members of RigEngine, included by the process loop only.

#include "engine/RigEngine.h"

inline void RigEngine::followInput (float peak) noexcept
{
    inputEnvelope += (peak - inputEnvelope) * (peak > inputEnvelope ? envAttackCoeff : envReleaseCoeff);
}

// The compressor's wanted gain for the present envelope, threshold and ratio.
inline float RigEngine::compressorTarget (float thresholdDb, float ratio) const noexcept
{
    float level = -100.0f;
    if (inputEnvelope + 0.000001f > 0.0f)
        level = std::max (20.0f * std::log10 (inputEnvelope + 0.000001f), -100.0f);

    const float overshoot = level - thresholdDb;
    if (! (overshoot > 0.0f))
        return 1.0f;

    const float changeDb = (1.0f / ratio - 1.0f) * overshoot;
    return changeDb > -100.0f ? std::pow (10.0f, changeDb / 20.0f) : 0.0f;
}

// Shared low band from the raw input of both channels.
inline float RigEngine::monoLowBandFrom (float in0, float in1) noexcept
{
    crossoverState[0] += ((in0 + in1) / 2.0f - crossoverState[0]) * crossoverCoeff;
    return crossoverState[0];
}

inline float RigEngine::inputStage (int c, float x, const SharedSample& s) noexcept
{
    dcState[c] += (x - dcState[c]) * dcCoeff;
    const float h = x - dcState[c];
    float v = h * compGain;
    if (octaveOn)
        v += s.octaveOut;
    return v;
}

inline void RigEngine::splitBands (int c, float v, bool useMonoLow, const SharedSample& s,
                                   float& low, float& high) noexcept
{
    if (useMonoLow)
    {
        low = s.monoLowBand;
    }
    else
    {
        crossoverState[c] += (v - crossoverState[c]) * crossoverCoeff;
        low = crossoverState[c];
    }
    high = v - low;
}
