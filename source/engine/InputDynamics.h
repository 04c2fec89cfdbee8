#pragma once

// Input dynamics and band split: 28 Hz high-pass, peak compressor, crossover with mono low band.

#include "engine/ExactCompare.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>

class InputDynamics
{
public:
    struct State
    {
        rigdesign::Smoothed compThresholdDb, compRatio;
        float dcCoeff = 0.01f, crossoverCoeff = 0.02f;
        float envAttackCoeff = 0.003f, envReleaseCoeff = 0.001f;
        bool monoLow = true;

        // Running (reset() clears them).
        float dcState[2] = { 0.0f, 0.0f };
        float crossoverState[2] = { 0.0f, 0.0f };
        float inputEnvelope = 0.0f;
        float compGain = 1.0f;
    };

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        const float fs = (float) sampleRate;
        state.dcCoeff = rigdesign::dcCoefficient (fs);
        state.envAttackCoeff = rigdesign::onePole (fs, 0.008f);
        state.envReleaseCoeff = rigdesign::onePole (fs, 0.14f);
        state.compThresholdDb.reset (sampleRate, 0.03);
        state.compRatio.reset (sampleRate, 0.03);
    }

    void setParameters (const RigParams& p, const KnobAmounts& k) noexcept
    {
        using namespace rigdesign;
        setTarget (state.compThresholdDb, -4.0f - 18.0f * k.comp - 3.0f * (p.compTrim - 1.0f));
        setTarget (state.compRatio, (3.4f * k.comp + 1.6f) * p.compTrim);
        state.crossoverCoeff = onePoleAt (clampTo (p.crossoverHz, 60.0f, 800.0f), (float) rate);
        state.monoLow = p.monoLow;
    }

    void reset (ClearDepth) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            state.dcState[c] = 0.0f;
            state.crossoverState[c] = 0.0f;
        }
        state.inputEnvelope = 0.0f;
        state.compGain = 1.0f;
    }

    bool monoLow() const noexcept { return state.monoLow; }

    // The run's k.compThresholdDb and k.compRatio.
    void controls (RigChunk& k, int len) noexcept
    {
        rigdesign::nextValues (state.compThresholdDb, k.compThresholdDb, len);
        rigdesign::nextValues (state.compRatio, k.compRatio, len);
    }

    // Peak follower and feed-forward gain, shared by the channels: one compressor gain per sample
    // (k.compGain) from k.peak; with withMonoLow also the shared low band (k.monoLowBand) from the
    // raw input of both channels, in the same loop so that the two recursions overlap.
    // The channels' 28 Hz high-pass runs in the same loop too (into k.highPassed, for split).
    void compressor (RigChunk& k, int len, int channels, bool withMonoLow) noexcept
    {
        if (channels == 2)
            withMonoLow ? compressor<true, 2> (k, len) : compressor<false, 2> (k, len);
        else
            compressor<false, 1> (k, len);
        k.highPassedReady = true;
    }

    // The shared low band (k.monoLowBand) alone.
    void monoLowBand (RigChunk& k, int len) noexcept
    {
        float s = state.crossoverState[0];
        const float coeff = state.crossoverCoeff;
        for (int i = 0; i < len; ++i)
        {
            s += ((k.in[0][i] + k.in[1][i]) / 2.0f - s) * coeff;
            k.monoLowBand[i] = s;
        }
        state.crossoverState[0] = s;
    }

    template <bool WithMonoLow, int N>
    void compressor (RigChunk& k, int len) noexcept
    {
        float low = state.crossoverState[0];
        const float lowCoeff = state.crossoverCoeff;
        float dc[(size_t) N];
        for (int c = 0; c < N; ++c)
            dc[c] = state.dcState[c];
        const float dcK = state.dcCoeff;
        // The AVX2 copy of the loop takes the library's log10 and pow in forms of our own.
        const bool ownForms = rigmath::useOwnForms();
        float envelope = state.inputEnvelope, gain = state.compGain;
        const float attack = state.envAttackCoeff, release = state.envReleaseCoeff;

        // Below the threshold the level's value does not matter: a follower under it by 0.0087 dB
        // (thousands of times the logarithm's rounding) gets the uncompressed gain without one. The
        // ramp of a run is monotonic, so equal ends mean a steady threshold.
        const float threshold = k.compThresholdDb[0];
        const bool steady = len > 0 && exact::equal (threshold, k.compThresholdDb[len - 1]) && threshold > -100.0f;
        const float clearlyBelow = steady ? (float) (std::pow (10.0, (double) threshold / 20.0) * 0.999) : 0.0f;

        for (int i = 0; i < len; ++i)
        {
            const float p = k.peak[i];
            envelope += (p - envelope) * (p > envelope ? attack : release);

            float wanted = 1.0f;
            if (! (envelope + 0.000001f < clearlyBelow))
            {
                float level = -100.0f;
                if (envelope + 0.000001f > 0.0f)
                    level = std::max (20.0f * (ownForms ? rigmath::log10 (envelope + 0.000001f) : std::log10 (envelope + 0.000001f)), -100.0f);

                const float overshoot = level - k.compThresholdDb[i];
                if (overshoot > 0.0f)
                {
                    const float changeDb = (1.0f / k.compRatio[i] - 1.0f) * overshoot;
                    wanted = changeDb > -100.0f ? (ownForms ? rigmath::powOf10 (changeDb / 20.0f) : std::pow (10.0f, changeDb / 20.0f)) : 0.0f;
                }
            }

            gain += 0.2f * (wanted - gain);
            k.compGain[i] = gain;

            if constexpr (WithMonoLow)
            {
                low += ((k.in[0][i] + k.in[1][i]) / 2.0f - low) * lowCoeff;
                k.monoLowBand[i] = low;
            }

            for (int c = 0; c < N; ++c)
            {
                const float x = k.in[c][i];
                dc[c] += (x - dc[c]) * dcK;
                k.highPassed[c][i] = x - dc[c];
            }
        }
        for (int c = 0; c < N; ++c)
            state.dcState[c] = dc[c];

        state.inputEnvelope = envelope;
        state.compGain = gain;
        if constexpr (WithMonoLow)
            state.crossoverState[0] = low;
    }

    // High-passed, compressed input, plus k.octaveOut when addOctave, split into k.low and k.high.
    template <int N>
    void split (RigChunk& k, int len, bool useMonoLow, bool addOctave) noexcept
    {
        float dc[(size_t) N], xover[(size_t) N];
        for (int c = 0; c < N; ++c)
        {
            dc[c] = state.dcState[c];
            xover[c] = state.crossoverState[c];
        }
        const float dcK = state.dcCoeff, xoverK = state.crossoverCoeff;

        // The high-pass ran with the compressor when it ran this run.
        const bool highPassed = k.highPassedReady;
        k.highPassedReady = false;
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < N; ++c)
            {
                float h;
                if (highPassed)
                {
                    h = k.highPassed[c][i];
                }
                else
                {
                    const float x = k.in[c][i];
                    dc[c] += (x - dc[c]) * dcK;
                    h = x - dc[c];
                }
                float v = h * k.compGain[i];
                if (addOctave)
                    v += k.octaveOut[i];

                float low;
                if (useMonoLow)
                {
                    low = k.monoLowBand[i];
                }
                else
                {
                    xover[c] += (v - xover[c]) * xoverK;
                    low = xover[c];
                }
                k.low[c][i] = low;
                k.high[c][i] = v - low;
            }

        for (int c = 0; c < N; ++c)
        {
            if (! highPassed)
                state.dcState[c] = dc[c];
            if (! useMonoLow)
                state.crossoverState[c] = xover[c];
        }
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    double rate = 48000.0;
    State state;
};
