#pragma once

// Bass and guitar voices: the shared shaper, the two-stage fuzz, drive and growl.

#include "engine/ExactCompare.h"
#include "engine/Biquad.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>

class Voices
{
public:
    struct State
    {
        rigdesign::Smoothed fuzzDrive, fuzzLevel, blend;
        float bassDriveGain = 1.5f;
        float growlAmount = 0.3f;
        float lastVoiceDrive = -1.0f, lastLevelNorm = 1.0f; // level compensation of the last drive

        // Running; they answer only to preparation.
        RigBiquad bassFilter[2];
        RigBiquad growlFilter[2];
    };

    void prepare (double sampleRate)
    {
        using namespace rigdesign;
        const double fs = sampleRate;
        for (auto* s : { &state.fuzzDrive, &state.fuzzLevel, &state.blend })
            s->reset (fs, 0.03);
        for (int c = 0; c < 2; ++c)
        {
            state.bassFilter[c].coefficients = lowPass (fs, 2800.0f, rootHalf());
            state.growlFilter[c].coefficients = bandPass (fs, 780.0f, 0.9f);
        }
    }

    void setParameters (const RigParams& p, const KnobAmounts& k) noexcept
    {
        using namespace rigdesign;
        setTarget (state.blend, clamp01 (p.blend));
        setTarget (state.fuzzDrive, (30.5f * k.fuzz + 1.5f) * p.driveTrim);
        state.bassDriveGain = 18.0f * k.drive + 4.0f;
        state.growlAmount = clamp01 (p.bassGrowl);
        setTarget (state.fuzzLevel, dbToGain (3.0f - 5.0f * std::pow (k.fuzz, 0.42f)));
    }

    void reset (ClearDepth depth) noexcept
    {
        if (depth == ClearDepth::running)
            return;
        for (int c = 0; c < 2; ++c)
        {
            state.bassFilter[c].reset();
            state.growlFilter[c].reset();
        }
    }

    // The run's drive, level and blend: k.fuzzDrive (and k.fuzzDriveSteady), k.fuzzLevel, k.blend
    // and the blend's factors k.guitarFactor, k.bassFactor and k.outputLevel.
    void controls (RigChunk& k, int len) noexcept
    {
        k.fuzzDriveSteady = ! state.fuzzDrive.isSmoothing();
        rigdesign::nextValues (state.fuzzDrive, k.fuzzDrive, len);
        rigdesign::nextValues (state.fuzzLevel, k.fuzzLevel, len);
        rigdesign::nextValues (state.blend, k.blend, len);
        for (int i = 0; i < len; ++i)
        {
            const float b = k.blend[i];
            k.guitarFactor[i] = 1.5f * b;
            k.bassFactor[i] = 1.0f - 0.4f * b;
            k.outputLevel[i] = 0.17f - 0.07f * b;
        }
    }

    // Drive a, second-stage weight w and level compensation N: they depend only on the drive.
    void shaping (RigChunk& k, int len) noexcept
    {
        const auto levelFor = [this] (float a) {
            if (! exact::equal (a, state.lastVoiceDrive))
            {
                state.lastVoiceDrive = a;
                state.lastLevelNorm = std::pow (std::max (shape (0.3f * a) / 0.3f, 1.0f), 0.28f);
            }
            return state.lastLevelNorm;
        };

        if (k.fuzzDriveSteady)
        {
            const float a = std::max (k.fuzzDrive[0], 1.0f);
            const float w = juce::jlimit (0.0f, 1.0f, (a - 3.0f) / 12.0f);
            const float n = levelFor (a);
            for (int i = 0; i < len; ++i)
            {
                k.fuzzAmount[i] = a;
                k.secondStage[i] = w;
                k.levelNorm[i] = n;
            }
            return;
        }

        for (int i = 0; i < len; ++i)
        {
            const float a = std::max (k.fuzzDrive[i], 1.0f);
            k.fuzzAmount[i] = a;
            k.secondStage[i] = juce::jlimit (0.0f, 1.0f, (a - 3.0f) / 12.0f);
            k.levelNorm[i] = levelFor (a);
        }
    }

    // Two-stage fuzz from k.high[c] into k.y[c]: s1 = S (a high), s2 = S (1.8 s1), faded by w,
    // levelled by N.
    void guitar (RigChunk& k, int c, int len) noexcept
    {
        float* driven = k.fuzzDriven[c];
        float* s1 = k.fuzzStage1[c];
        float* boosted = k.fuzzBoosted[c];
        float* s2 = k.fuzzStage2[c];
        const float* high = k.high[c];
        float* out = k.y[c];

        for (int i = 0; i < len; ++i)
            driven[i] = k.fuzzAmount[i] * high[i];
        shape (driven, s1, len);
        for (int i = 0; i < len; ++i)
            boosted[i] = 1.8f * s1[i];
        shape (boosted, s2, len);

        for (int i = 0; i < len; ++i)
        {
            const float w = k.secondStage[i];
            out[i] = (w * s2[i] + (1.0f - w) * s1[i]) / k.levelNorm[i];
        }
    }

    // Darkened drive plus the band-limited growl, from k.high into k.bass (with vector lanes,
    // from the filters' outputs that DarkenSteps wrote).
    template <int N>
    void bass (RigChunk& k, int len) noexcept
    {
        const bool growlOn = state.growlAmount > 0.001f;
#if ! BRAKKOR_CHAIN_PAIR
        // The low-pass and the growl band-pass behind it, both channels, side by side in one loop.
        if (growlOn)
            darkenAndGrowl<N, true> (k, len);
        else
            darkenAndGrowl<N, false> (k, len);
#endif
        float* lowPassed[(size_t) N];
        float* growl[(size_t) N];
        for (int c = 0; c < N; ++c)
        {
            lowPassed[c] = k.bassLowPassed[c];
            growl[c] = k.growl[c];
        }

        const float driveGain = state.bassDriveGain;
        for (int c = 0; c < N; ++c)
        {
            float* t = k.bassShaped[c];
            for (int i = 0; i < len; ++i)
                t[i] = lowPassed[c][i] * driveGain;
            rigmath::tanhInPlace (t, len);
            for (int i = 0; i < len; ++i)
                k.bass[c][i] = 1.7f * t[i];
        }

        if (growlOn)
        {
            const float g = 11.0f * state.growlAmount + 2.0f;
            const float level = 1.5f * state.growlAmount;
            for (int c = 0; c < N; ++c)
            {
                float* f = growl[c];
                for (int i = 0; i < len; ++i)
                    f[i] = g * f[i];
                rigmath::tanhInPlace (f, len);
                for (int i = 0; i < len; ++i)
                    k.bass[c][i] += level * f[i];
            }
        }
    }

#if BRAKKOR_CHAIN_PAIR
    // k.high through the bass low-pass into k.bassLowPassed and on through the growl band-pass
    // into k.growl (while the growl is on), a step at a time (the engine runs them beside the
    // generators' filters): start (), the steps 1 to len - 1, then finish (). Lanes: the
    // channels' low-passes, then their growl band-passes, which take the low-passes' output of
    // one step before (at step i, sample i - 1). bass () goes on from there.
    template <int N>
    struct DarkenSteps
    {
        RigBiquad* const filters[4];
        BiquadLanes lanes;
        __m128 y = _mm_setzero_ps();

        static __m128 input (const RigChunk& k, int i) noexcept
        {
            return N == 2 ? loadPair (k.high[0], k.high[1], i) : _mm_load_ss (k.high[0] + i);
        }
        static void store (__m128 v, float* const (&to)[2], int i) noexcept
        {
            if constexpr (N == 2)
                storePair (v, to[0], to[1], i);
            else
                _mm_store_ss (to[0] + i, v);
        }
        void start (RigChunk& k) noexcept
        {
            y = lanes (input (k, 0), BiquadLanes::lanes (true, N == 2, false, false));
            store (y, { k.bassLowPassed[0], k.bassLowPassed[1] }, 0);
        }
        void operator() (RigChunk& k, int i) noexcept
        {
            y = lanes (_mm_movelh_ps (input (k, i), y));
            store (y, { k.bassLowPassed[0], k.bassLowPassed[1] }, i);
            store (_mm_movehl_ps (y, y), { k.growl[0], k.growl[1] }, i - 1);
        }
        void finish (RigChunk& k, int len) noexcept
        {
            y = lanes (_mm_movelh_ps (_mm_setzero_ps(), y), BiquadLanes::lanes (false, false, true, N == 2));
            store (_mm_movehl_ps (y, y), { k.growl[0], k.growl[1] }, len - 1);
        }
    };

    template <int N>
    DarkenSteps<N> darkenSteps() noexcept
    {
        const bool growl = state.growlAmount > 0.001f;
        RigBiquad* const filters[4] = { &state.bassFilter[0], N == 2 ? &state.bassFilter[1] : nullptr,
                                        growl ? &state.growlFilter[0] : nullptr, growl && N == 2 ? &state.growlFilter[1] : nullptr };
        return { { filters[0], filters[1], filters[2], filters[3] }, BiquadLanes (filters) };
    }
    template <int N>
    void keep (const DarkenSteps<N>& steps) noexcept { steps.lanes.storeTo (steps.filters); }
#endif

    // k.high through the bass low-pass into k.bassLowPassed and, when Growl, on through the
    // growl band-pass into k.growl.
    template <int N, bool Growl>
    void darkenAndGrowl (RigChunk& k, int len) noexcept
    {
        BiquadSteps bassFilters[(size_t) N] = { BiquadSteps (state.bassFilter[0]) };
        BiquadSteps growlFilters[(size_t) N] = { BiquadSteps (state.growlFilter[0]) };
        for (int c = 1; c < N; ++c)
        {
            bassFilters[c] = BiquadSteps (state.bassFilter[c]);
            growlFilters[c] = BiquadSteps (state.growlFilter[c]);
        }
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < N; ++c)
            {
                const float lp = bassFilters[c] (k.high[c][i]);
                k.bassLowPassed[c][i] = lp;
                if constexpr (Growl)
                    k.growl[c][i] = growlFilters[c] (lp);
            }
        for (int c = 0; c < N; ++c)
        {
            bassFilters[c].storeTo (state.bassFilter[c]);
            if constexpr (Growl)
                growlFilters[c].storeTo (state.growlFilter[c]);
        }
    }

    // S(u) = 0.68 tanh (0.22 u^2 + 2 u) + 0.32 clip (1.5 u); out may not be u.
    static void shape (const float* u, float* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = 0.22f * u[i] * u[i] + 2.0f * u[i];
        rigmath::tanhInPlace (out, count);
        int i = 0;
#if BRAKKOR_SSE2
        // max (-1, v) then min (1, v) is the clip's own order, NaN included.
        for (; i + 4 <= count; i += 4)
        {
            const __m128 clip = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_loadu_ps (u + i))));
            _mm_storeu_ps (out + i, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.68f), _mm_loadu_ps (out + i)), _mm_mul_ps (_mm_set1_ps (0.32f), clip)));
        }
#endif
        for (; i < count; ++i)
            out[i] = 0.68f * out[i] + 0.32f * juce::jlimit (-1.0f, 1.0f, 1.5f * u[i]);
    }

    static float shape (float u) noexcept
    {
        return 0.68f * rigmath::tanh (0.22f * u * u + 2.0f * u) + 0.32f * juce::jlimit (-1.0f, 1.0f, 1.5f * u);
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    State state;
};
