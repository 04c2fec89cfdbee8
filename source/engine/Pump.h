#pragma once

// Pump: the per-sample duck gain, from the tempo phase or from the external sidechain.

#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

class Pump
{
public:
    struct State
    {
        rigdesign::Smoothed depth;
        float sidechainAttackCoeff = 0.02f, sidechainReleaseCoeff = 0.002f;
        float decay = 0.6f;
        bool useExternalSidechain = false;
        int multiplier = 4;
        double bpm = 120.0, ppqPosition = -1.0;
        bool hostPlaying = false;
        double increment = 0.0; // tempo phase step, per block

        // Running (reset() clears them).
        float sidechainEnvelope = 0.0f;
        float phase = 0.0f;
    };

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        state.depth.reset (sampleRate, 0.03);
    }

    void setParameters (const RigParams& p) noexcept
    {
        using namespace rigdesign;
        const float fs = (float) rate;
        setTarget (state.depth, 0.8f * clamp01 (p.pump));
        state.sidechainAttackCoeff = onePole (fs, std::max (p.scAttackMs, 0.5f) * 0.001f);
        state.sidechainReleaseCoeff = onePole (fs, std::max (p.scReleaseMs, 5.0f) * 0.001f);
        state.useExternalSidechain = p.externalSidechain;
        state.multiplier = std::max (p.pumpDivision, 1);
        state.decay = clampTo (p.scReleaseMs / 250.0f, 0.15f, 0.95f);
        state.bpm = p.bpm > 1.0 && std::isfinite (p.bpm) ? p.bpm : 120.0;
        state.ppqPosition = p.ppqPosition;
        state.hostPlaying = p.isPlaying;
    }

    void reset (ClearDepth) noexcept
    {
        state.sidechainEnvelope = 0.0f;
        state.phase = 0.0f;
    }

    // Once per block, before its runs.
    void startBlock() noexcept
    {
        state.increment = state.bpm / 60.0 / rate * (double) state.multiplier;

        // Lock the phase to the host's bar position while it plays; otherwise free-run.
        if (! state.useExternalSidechain && state.hostPlaying && state.ppqPosition >= 0.0 && std::isfinite (state.ppqPosition))
            state.phase = (float) std::fmod (state.ppqPosition * (double) state.multiplier, 1.0);
    }

    // The run's k.pumpDepth.
    void controls (RigChunk& k, int len) noexcept { rigdesign::nextValues (state.depth, k.pumpDepth, len); }

    // Whether the run ducks on the tempo phase alone (no external sidechain to follow).
    bool tempoOnly (const juce::AudioBuffer<float>* sidechain) const noexcept
    {
        return ! (state.useExternalSidechain && sidechain != nullptr);
    }

    // The tempo phase a sample at a time, writing each ducking sample's exponent -phase / decay
    // to k.pumpDuck (the engine runs it beside other stages' followers); duckFromPhases () ends
    // the run.
    struct PhaseSteps
    {
        float phase, inc, decay;

        void operator() (RigChunk& k, int i) noexcept
        {
            if (k.pumpDepth[i] <= 0.001f)
            {
                k.pumpDuck[i] = 0.0f;
                return;
            }
            phase += inc;
            if (phase >= 1.0f)
                phase -= 1.0f;
            k.pumpDuck[i] = -phase / decay;
        }
    };

    PhaseSteps phaseSteps() const noexcept { return { state.phase, (float) state.increment, state.decay }; }
    void keep (const PhaseSteps& steps) noexcept { state.phase = steps.phase; }

    // k.pumpGain from the exponents PhaseSteps wrote (four at a time in the AVX2 copy).
    void duckFromPhases (RigChunk& k, int len) noexcept
    {
        // The depth ramps monotonically, so its ends tell whether any sample ducks.
        if (len <= 0 || (k.pumpDepth[0] <= 0.001f && k.pumpDepth[len - 1] <= 0.001f))
        {
            std::fill (k.pumpGain, k.pumpGain + len, 1.0f);
            return;
        }
        float* duck = k.pumpDuck;
#if BRAKKOR_AVX2
        if (rigmath::useOwnForms())
        {
            rigmath::expInPlaceAvx2 (duck, len);
            int i = 0;
            // Four at a time: 1 where the depth is at or below the floor, else 1 - d e.
            const __m128 floor = _mm_set1_ps (0.001f), one = _mm_set1_ps (1.0f);
            for (; i + 4 <= len; i += 4)
            {
                const __m128 d = _mm_loadu_ps (k.pumpDepth + i);
                const __m128 still = _mm_cmple_ps (d, floor);
                const __m128 ducked = _mm_sub_ps (one, _mm_mul_ps (d, _mm_loadu_ps (duck + i)));
                _mm_storeu_ps (k.pumpGain + i, _mm_or_ps (_mm_and_ps (still, one), _mm_andnot_ps (still, ducked)));
            }
            for (; i < len; ++i)
            {
                const float d = k.pumpDepth[i];
                k.pumpGain[i] = d <= 0.001f ? 1.0f : 1.0f - d * duck[i];
            }
            return;
        }
#endif
        for (int i = 0; i < len; ++i)
        {
            const float d = k.pumpDepth[i];
            k.pumpGain[i] = d <= 0.001f ? 1.0f : 1.0f - d * std::exp (duck[i]);
        }
    }

    // k.pumpGain for the run that starts offset samples into the block, following the external
    // sidechain (and the tempo phase past its end).
    void run (RigChunk& k, int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept
    {
        const bool external = state.useExternalSidechain && sidechain != nullptr;
        const int covered = external ? juce::jlimit (0, len, sidechain->getNumSamples() - offset) : 0;
        const float inc = (float) state.increment;
        float phase = state.phase;
        const bool ownForms = rigmath::useOwnForms(); // the AVX2 copy takes exp in a form of our own

        for (int i = 0; i < len; ++i)
        {
            const float d = k.pumpDepth[i];
            if (d <= 0.001f)
            {
                k.pumpGain[i] = 1.0f;
                continue;
            }

            float duck;
            if (i < covered)
            {
                float s = 0.0f;
                for (int ch = 0; ch < sidechain->getNumChannels(); ++ch)
                {
                    const float v = sidechain->getReadPointer (ch)[offset + i];
                    if (std::isfinite (v))
                        s = std::max (s, std::abs (v));
                }
                float& envelope = state.sidechainEnvelope;
                envelope += (s - envelope) * (s > envelope ? state.sidechainAttackCoeff : state.sidechainReleaseCoeff);
                duck = std::min (4.0f * envelope, 1.0f);
            }
            else
            {
                phase += inc;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                duck = ownForms ? rigmath::exp (-phase / state.decay) : std::exp (-phase / state.decay);
            }
            k.pumpGain[i] = 1.0f - d * duck;
        }

        state.phase = phase;
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    double rate = 48000.0;
    State state;
};
