#pragma once

// Input dynamics and band split: 28 Hz high-pass, peak compressor, crossover with mono low band.

#include "engine/DesignHelpers.h"
#include "engine/RigEngine.h"

inline void RigEngine::prepareInputDynamics()
{
    const float fs = (float) sampleRate;
    dcCoeff = rigdesign::dcCoefficient (fs);
    envAttackCoeff = rigdesign::onePole (fs, 0.008f);
    envReleaseCoeff = rigdesign::onePole (fs, 0.14f);
    compThresholdDb.reset (sampleRate, 0.03);
    compRatio.reset (sampleRate, 0.03);
}

inline void RigEngine::setInputDynamicsParameters (const RigParams& p, const KnobAmounts& k) noexcept
{
    setTarget (compThresholdDb, -4.0f - 18.0f * k.comp - 3.0f * (p.compTrim - 1.0f));
    setTarget (compRatio, (3.4f * k.comp + 1.6f) * p.compTrim);
    crossoverCoeff = rigdesign::onePoleAt (clampTo (p.crossoverHz, 60.0f, 800.0f), (float) sampleRate);
    monoLow = p.monoLow;
}

inline void RigEngine::resetInputDynamics() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        dcState[c] = 0.0f;
        crossoverState[c] = 0.0f;
    }
    inputEnvelope = 0.0f;
    compGain = 1.0f;
}

// Peak follower and feed-forward gain, shared by the channels: one compressor gain per sample.
inline void RigEngine::compressor (int len) noexcept
{
    float envelope = inputEnvelope, gain = compGain;
    const float attack = envAttackCoeff, release = envReleaseCoeff;

    // Below the threshold the level's value does not matter: a follower under it by 0.0087 dB
    // (thousands of times the logarithm's rounding) gets the uncompressed gain without one. The
    // ramp of a run is monotonic, so equal ends mean a steady threshold.
    const float threshold = chunk.compThresholdDb[0];
    const bool steady = len > 0 && threshold == chunk.compThresholdDb[len - 1] && threshold > -100.0f;
    const float clearlyBelow = steady ? (float) (std::pow (10.0, (double) threshold / 20.0) * 0.999) : 0.0f;

    for (int i = 0; i < len; ++i)
    {
        const float p = chunk.peak[i];
        envelope += (p - envelope) * (p > envelope ? attack : release);

        float wanted = 1.0f;
        if (! (envelope + 0.000001f < clearlyBelow))
        {
            float level = -100.0f;
            if (envelope + 0.000001f > 0.0f)
                level = std::max (20.0f * std::log10 (envelope + 0.000001f), -100.0f);

            const float overshoot = level - chunk.compThresholdDb[i];
            if (overshoot > 0.0f)
            {
                const float changeDb = (1.0f / chunk.compRatio[i] - 1.0f) * overshoot;
                wanted = rigdesign::dbToGain (changeDb);
            }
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
template <int N>
inline void RigEngine::inputAndSplit (int len, bool useMonoLow) noexcept
{
    float dc[(size_t) N], xover[(size_t) N];
    for (int c = 0; c < N; ++c)
    {
        dc[c] = dcState[c];
        xover[c] = crossoverState[c];
    }
    const float dcK = dcCoeff, xoverK = crossoverCoeff;
    const bool addOctave = octaveOn;

    for (int i = 0; i < len; ++i)
        for (int c = 0; c < N; ++c)
        {
            const float x = chunk.in[c][i];
            dc[c] += (x - dc[c]) * dcK;
            float v = (x - dc[c]) * chunk.compGain[i];
            if (addOctave)
                v += chunk.octaveOut[i];

            float low;
            if (useMonoLow)
            {
                low = chunk.monoLowBand[i];
            }
            else
            {
                xover[c] += (v - xover[c]) * xoverK;
                low = xover[c];
            }
            chunk.low[c][i] = low;
            chunk.high[c][i] = v - low;
        }

    for (int c = 0; c < N; ++c)
    {
        dcState[c] = dc[c];
        if (! useMonoLow)
            crossoverState[c] = xover[c];
    }
}
