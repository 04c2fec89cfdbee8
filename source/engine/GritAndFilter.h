/*
 * Distorts and filters the buffers of a RigChunk in place, run by run. Within a run, controls()
 * must come first, since the per-sample drive, mix, cutoff, resonance and sweep values it writes
 * are read by the other steps. The filter then takes three steps in order: EnvelopeSteps turns the
 * input peak into a sweep exponent, filterCoefficients() turns the exponents into coefficients,
 * and filter() applies them to k.y. The grit needs only the controls and keeps no signal history,
 * while the filter carries its envelope and integrators from run to run.
 */
#pragma once

// Grit (second distortion with its own mix) and the envelope-swept state-variable filter.

#include "engine/Biquad.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

class GritAndFilter
{
public:
    // Settings and running values together; the Smoothed members ramp towards their targets, while
    // the mode, the character and the two switches change at once.
    struct State
    {
        rigdesign::Smoothed cutoff, resonance, filterEnvAmount, gritDrive, gritMix;
        float filterEnvAttackCoeff = 0.5f, filterEnvReleaseCoeff = 0.01f;
        int filterMode = 0;
        bool filterOn = false;
        float gritChar = 0.5f;
        bool gritOn = false;

        // Running (reset() clears them).
        float svfIc1[2] = { 0.0f, 0.0f };
        // The two integrator memories of the filter, one pair per channel; the envelope below is
        // single, so both channels sweep together.
        float svfIc2[2] = { 0.0f, 0.0f };
        float filterEnvelope = 0.0f;
    };

    // Must run before filterCoefficients(), which takes its upper frequency limit and its tangent
    // argument from the rate stored here.
    void prepare (double sampleRate)
    {
        rate = sampleRate;
        const float fs = (float) sampleRate;
        state.cutoff.reset (sampleRate, 0.02);
        state.resonance.reset (sampleRate, 0.03);
        state.filterEnvAmount.reset (sampleRate, 0.03);
        state.filterEnvAttackCoeff = rigdesign::onePole (fs, 0.002f);
        state.filterEnvReleaseCoeff = rigdesign::onePole (fs, 0.08f);
        state.gritDrive.reset (sampleRate, 0.03);
        state.gritMix.reset (sampleRate, 0.03);
    }

    // Clamps each value before use, so later code can rely on the ranges: cutoff 30 to 8000 Hz,
    // envelope amount -1 to 1, the remaining amounts 0 to 1.
    void setParameters (const RigParams& p) noexcept
    {
        using namespace rigdesign;
        state.filterOn = p.filterOn;
        setTarget (state.cutoff, clampTo (p.filterCutoffHz, 30.0f, 8000.0f));
        setTarget (state.resonance, clamp01 (p.filterReso));
        setTarget (state.filterEnvAmount, clampTo (p.filterEnv, -1.0f, 1.0f));
        // Held to 0, 1 or 2 (low-pass, band-pass, high-pass), which lets filter() treat its
        // default case as mode 2.
        state.filterMode = juce::jlimit (0, 2, p.filterMode);
        state.gritOn = p.gritOn;
        setTarget (state.gritDrive, clamp01 (p.gritDrive));
        state.gritChar = clamp01 (p.gritChar);
        setTarget (state.gritMix, clamp01 (p.gritMix));
    }

    // Clears the same values at either depth and leaves the smoothed controls where they are.
    void reset (ClearDepth) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            state.svfIc1[c] = 0.0f;
            state.svfIc2[c] = 0.0f;
        }
        state.filterEnvelope = 0.0f;
    }

    bool gritOn() const noexcept { return state.gritOn; }
    bool filterOn() const noexcept { return state.filterOn; }

    // The run's smoothed controls of the filter (while it is on) and the grit (while it is on);
    // they move on either way.
    void controls (RigChunk& k, int len) noexcept
    {
        using rigdesign::advanceValues;
        const bool filter = state.filterOn;
        advanceValues (filter, state.cutoff, k.cutoff, len);
        advanceValues (filter, state.resonance, k.resonance, len);
        advanceValues (filter, state.filterEnvAmount, k.filterEnvAmount, len);
        advanceValues (state.gritOn, state.gritDrive, k.gritDrive, len);
        advanceValues (state.gritOn, state.gritMix, k.gritMix, len);
    }

    // While the filter is on: the follower of the input peak k.peak a sample at a time (the
    // engine runs it beside other stages' followers), writing the sweep's exponent to k.svfA3;
    // then filterCoefficients () turns the run's exponents into the filter's coefficients.
    struct EnvelopeSteps
    {
        float envelope, attack, release;

        void operator() (RigChunk& k, int i) noexcept
        {
            const float p = k.peak[i];
            // Rising peaks use the fast attack coefficient and falling ones the slower release, so
            // the sweep opens quickly and closes gradually.
            envelope += (p - envelope) * (p > envelope ? attack : release);
            // The exponent is in octaves, and the envelope reaches full sweep at one third. An
            // envelope of 0.25 with an amount of 0.5 gives 0.75 * 4 * 0.5 = 1.5, which multiplies
            // the cutoff by about 2.83; a negative amount sweeps downwards.
            k.svfA3[i] = std::min (3.0f * envelope, 1.0f) * 4.0f * k.filterEnvAmount[i];
        }
    };

    // Copies the follower's state out for a run; keep() has to store the envelope afterwards, or
    // the next run would start from the old level.
    EnvelopeSteps envelopeSteps() const noexcept
    {
        return { state.filterEnvelope, state.filterEnvAttackCoeff, state.filterEnvReleaseCoeff };
    }
    void keep (const EnvelopeSteps& steps) noexcept { state.filterEnvelope = steps.envelope; }

    void grit (RigChunk& k, int c, int len) noexcept
    {
        float* data = k.y[c];
        float* u = k.gritDriven[c];
        float* soft = k.gritSoft[c];
        for (int i = 0; i < len; ++i)
        {
            // Drive 0 to 1 gives a gain of 1 to 10. The driven signal has its own buffer because
            // the clip below needs it after soft has gone through tanh, and data must stay dry for
            // the mix.
            u[i] = (9.0f * k.gritDrive[i] + 1.0f) * data[i];
            // The squared term makes the curve asymmetric before tanh: 1 becomes 1.12, but -1
            // becomes -0.88.
            soft[i] = 0.12f * u[i] * u[i] + u[i];
        }
        rigmath::tanhInPlace (soft, len);

        // Blends the two shapes, 0 being all tanh and 1 all hard clip; it is constant over the
        // run.
        const float ch = state.gritChar;
        int i = 0;
#if BRAKKOR_SSE2
        // Four at a time; max (-1, v) then min (1, v) is the clip's own order, NaN included.
        const __m128 one = _mm_set1_ps (1.0f), soft0 = _mm_set1_ps (1.0f - ch), hard0 = _mm_set1_ps (ch);
        for (; i + 4 <= len; i += 4)
        {
            const __m128 d = _mm_loadu_ps (k.gritDrive + i), w = _mm_loadu_ps (k.gritMix + i);
            const __m128 y = _mm_loadu_ps (data + i);
            const __m128 hard = _mm_min_ps (one, _mm_max_ps (_mm_set1_ps (-1.0f), _mm_mul_ps (_mm_set1_ps (0.8f), _mm_loadu_ps (u + i))));
            const __m128 mixed = _mm_add_ps (_mm_mul_ps (soft0, _mm_loadu_ps (soft + i)), _mm_mul_ps (hard0, hard));
            const __m128 shaped = _mm_div_ps (mixed, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.2f), d), one));
            _mm_storeu_ps (data + i, _mm_add_ps (_mm_mul_ps (shaped, w), _mm_mul_ps (_mm_sub_ps (one, w), y)));
        }
#endif
        // Finishes what the vector loop left, at most three samples (10 samples leave 2), or does
        // the whole run without SSE2. Both loops must keep the same formula, or the sound would
        // change with the run length.
        for (; i < len; ++i)
        {
            const float d = k.gritDrive[i], w = k.gritMix[i];
            const float hard = juce::jlimit (-1.0f, 1.0f, 0.8f * u[i]);
            // The divisor, 1 to 3.2, offsets part of the level that the drive adds.
            const float shaped = ((1.0f - ch) * soft[i] + ch * hard) / (2.2f * d + 1.0f);
            data[i] = shaped * w + (1.0f - w) * data[i];
        }
    }

    // Trapezoidal state-variable filter over k.y: low-pass, band-pass or high-pass output.
    template <int N>
    void filter (RigChunk& k, int len) noexcept
    {
#if BRAKKOR_CHAIN_PAIR
        filter<N> (k, len, NoHandOver {});
    }

    // The same, with both channels of each finished sample handed to then (i, y) (Biquad.h).
    template <int N, typename Then>
    void filter (RigChunk& k, int len, Then&& then) noexcept
    {
        // The one-channel path below never calls then, so a real hand-over is refused at compile
        // time unless N is 2.
        static_assert (N == 2 || std::is_same_v<std::decay_t<Then>, NoHandOver>);
        if constexpr (N == 2)
        {
            // The mode is chosen once per run, leaving the sample loop of filterPair without a
            // branch on it.
            switch (state.filterMode)
            {
                case 0: filterPair<0> (k, len, then); return;
                case 1: filterPair<1> (k, len, then); return;
                default: filterPair<2> (k, len, then); return;
            }
        }
#endif
        float ic1[(size_t) N], ic2[(size_t) N];
        for (int c = 0; c < N; ++c)
        {
            ic1[c] = state.svfIc1[c];
            ic2[c] = state.svfIc2[c];
        }
        const int mode = state.filterMode;

        for (int i = 0; i < len; ++i)
        {
            const float a1 = k.svfA1[i], a2 = k.svfA2[i], a3 = k.svfA3[i];
            for (int c = 0; c < N; ++c)
            {
                const float y = k.y[c][i];
                const float e = y - ic2[c];
                const float bp = a1 * ic1[c] + a2 * e;
                const float lp = ic2[c] + a2 * ic1[c] + a3 * e;
                // Trapezoidal update: each memory is reflected about the new output. From cleared
                // memories with y = 1, g = 1 and q = 1.41, a1, a2 and a3 are all about 0.293, so
                // bp and lp are 0.293 and both memories become 0.587.
                ic1[c] = 2.0f * bp - ic1[c];
                ic2[c] = 2.0f * lp - ic2[c];
                k.y[c][i] = mode == 0 ? lp : (mode == 1 ? bp : y - k.svfK[i] * bp - lp);
            }
        }

        for (int c = 0; c < N; ++c)
        {
            state.svfIc1[c] = ic1[c];
            state.svfIc2[c] = ic2[c];
        }
    }

    // The filter's per-sample coefficients, shared by the channels, from the sweep's exponents
    // that EnvelopeSteps wrote to k.svfA3.
    void filterCoefficients (RigChunk& k, int len) noexcept
    {
        const float fs = (float) rate;
        const float pi = juce::MathConstants<float>::pi;

        // The sweep's powers of two and the tangents a run at a time; the array holds the
        // exponent, then the sweep, then the tangent's argument, then g.
        float* arg = k.svfA3;
        rigmath::powOf2InPlace (arg, len);

        for (int i = 0; i < len; ++i)
        {
            // The swept cutoff can leave the range set for the knob: 8000 Hz raised two octaves is
            // 32000 Hz, held to 21600 at a 48000 Hz rate. The limit of 0.45 fs keeps the tangent's
            // argument below pi / 2, where the tangent would blow up.
            float fc = arg[i] * k.cutoff[i];
            if (fc < 30.0f)
                fc = 30.0f;
            else
                fc = std::min (fc, 0.45f * fs);
            arg[i] = pi * fc / fs;
        }
        rigmath::tanInPlace (arg, len);

        // The rest is lane-wise: four samples at a time.
        int i = 0;
#if BRAKKOR_SSE2
        for (; i + 4 <= len; i += 4)
        {
            // g has to be loaded before the last store of this pass, which overwrites the same
            // slots with a3.
            const __m128 g = _mm_loadu_ps (k.svfA3 + i);
            const __m128 q = _mm_sub_ps (_mm_set1_ps (1.41f), _mm_mul_ps (_mm_set1_ps (1.35f), _mm_loadu_ps (k.resonance + i)));
            const __m128 a1 = _mm_div_ps (_mm_set1_ps (1.0f), _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (g, _mm_add_ps (g, q))));
            const __m128 a2 = _mm_mul_ps (g, a1);
            _mm_storeu_ps (k.svfK + i, q);
            _mm_storeu_ps (k.svfA1 + i, a1);
            _mm_storeu_ps (k.svfA2 + i, a2);
            _mm_storeu_ps (k.svfA3 + i, _mm_mul_ps (g, a2));
        }
#endif
        for (; i < len; ++i)
        {
            const float g = k.svfA3[i];
            // Damping falls from 1.41 at no resonance to 0.06 at full; it stays above zero, so the
            // filter rings without losing its damping entirely.
            const float q = 1.41f - 1.35f * k.resonance[i];
            const float a1 = 1.0f / (1.0f + g * (g + q));
            const float a2 = g * a1;
            k.svfK[i] = q;
            k.svfA1[i] = a1;
            k.svfA2[i] = a2;
            k.svfA3[i] = g * a2;
        }
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    double rate = 48000.0;
    State state;

#if BRAKKOR_CHAIN_PAIR
    // filter () for both channels in lanes 0 and 1, the same steps in each.
    template <int Mode, typename Then>
    void filterPair (RigChunk& k, int len, Then& then) noexcept
    {
        __m128 ic1 = _mm_setr_ps (state.svfIc1[0], state.svfIc1[1], 0.0f, 0.0f);
        __m128 ic2 = _mm_setr_ps (state.svfIc2[0], state.svfIc2[1], 0.0f, 0.0f);
        const __m128 two = _mm_set1_ps (2.0f);
        for (int i = 0; i < len; ++i)
        {
            // One coefficient set is spread over all lanes, so both channels get the same filter.
            const __m128 a1 = _mm_set1_ps (k.svfA1[i]), a2 = _mm_set1_ps (k.svfA2[i]), a3 = _mm_set1_ps (k.svfA3[i]);
            const __m128 y = loadPair (k.y[0], k.y[1], i);
            const __m128 e = _mm_sub_ps (y, ic2);
            const __m128 bp = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, e));
            // Added in the same order as the scalar loop, since float sums depend on order.
            const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, e));
            ic1 = _mm_sub_ps (_mm_mul_ps (two, bp), ic1);
            ic2 = _mm_sub_ps (_mm_mul_ps (two, lp), ic2);
            __m128 out;
            if constexpr (Mode == 0)
                out = lp;
            else if constexpr (Mode == 1)
                out = bp;
            else
                out = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (_mm_set1_ps (k.svfK[i]), bp)), lp);
            storePair (out, k.y[0], k.y[1], i);
            then (i, out);
        }
        // _mm_store_ps writes four floats to a 16-byte aligned address, hence the full-width
        // array; only lanes 0 and 1 go back to the state.
        alignas (16) float kept[2][4];
        _mm_store_ps (kept[0], ic1);
        _mm_store_ps (kept[1], ic2);
        for (int c = 0; c < 2; ++c)
        {
            state.svfIc1[c] = kept[0][c];
            state.svfIc2[c] = kept[1][c];
        }
    }
#endif

};
