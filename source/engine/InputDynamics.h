#pragma once

// Input dynamics and band split: 28 Hz high-pass, peak compressor, crossover with mono low band.
// Inline members of RigEngine, included by the process loop only.

#include "engine/RigEngine.h"

// Peak follower and feed-forward gain, shared by the channels: one compressor gain per sample.
inline void RigEngine::compressor (int len) noexcept
{
    float envelope = inputEnvelope, gain = compGain;
    const float attack = envAttackCoeff, release = envReleaseCoeff;

    for (int i = 0; i < len; ++i)
    {
        const float p = chunk.peak[i];
        envelope += (p - envelope) * (p > envelope ? attack : release);

        float level = -100.0f;
        if (envelope + 0.000001f > 0.0f)
            level = std::max (20.0f * std::log10 (envelope + 0.000001f), -100.0f);

        float wanted = 1.0f;
        const float overshoot = level - chunk.compThresholdDb[i];
        if (overshoot > 0.0f)
        {
            const float changeDb = (1.0f / chunk.compRatio[i] - 1.0f) * overshoot;
            wanted = changeDb > -100.0f ? std::pow (10.0f, changeDb / 20.0f) : 0.0f;
        }

        gain += 0.2f * (wanted - gain);
        chunk.compGain[i] = gain;
    }

    inputEnvelope = envelope;
    compGain = gain;
}

// The shared low band, from the raw input of both channels.
inline void RigEngine::monoLowBand (int len) noexcept
{
    float state = crossoverState[0];
    const float coeff = crossoverCoeff;
    for (int i = 0; i < len; ++i)
    {
        state += ((chunk.in[0][i] + chunk.in[1][i]) / 2.0f - state) * coeff;
        chunk.monoLowBand[i] = state;
    }
    crossoverState[0] = state;
}

// High-passed, compressed input (plus the octave) split into chunk.low and chunk.high.
inline void RigEngine::inputAndSplit (int c, int len, bool useMonoLow) noexcept
{
    const float* x = chunk.in[c];
    float dc = dcState[c];
    const float dcK = dcCoeff;
    float* v = chunk.high;

    for (int i = 0; i < len; ++i)
    {
        dc += (x[i] - dc) * dcK;
        v[i] = (x[i] - dc) * chunk.compGain[i];
    }
    dcState[c] = dc;

    if (octaveOn)
        for (int i = 0; i < len; ++i)
            v[i] += chunk.octaveOut[i];

    if (useMonoLow)
    {
        for (int i = 0; i < len; ++i)
        {
            chunk.low[i] = chunk.monoLowBand[i];
            v[i] = v[i] - chunk.low[i];
        }
        return;
    }

    float state = crossoverState[c];
    const float coeff = crossoverCoeff;
    for (int i = 0; i < len; ++i)
    {
        state += (v[i] - state) * coeff;
        chunk.low[i] = state;
        v[i] = v[i] - state;
    }
    crossoverState[c] = state;
}
