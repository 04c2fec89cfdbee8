#pragma once

// Output stage: transient lift, 4.6 kHz low-pass, pump and level, soft clip, dry/wet and gain.

#include "engine/Biquad.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

class OutputStage
{
public:
    struct State
    {
        rigdesign::Smoothed outputGain, mix;
        float transientFastCoeff = 0.12f; // per sample of the material (see prepare)
        float transientSlowCoeff = 0.008f;

        // Running: the filters answer to preparation, the transient followers only to the
        // recovery from an overflow.
        RigBiquad outputFilter[2];
        float transientFast[2] = { 0.0f, 0.0f };
        float transientSlow[2] = { 0.0f, 0.0f };
    };

    // oversampling: engine samples per sample of the material (RigEngine::prepare).
    void prepare (double sampleRate, int oversampling)
    {
        state.outputGain.reset (sampleRate, 0.03);
        state.mix.reset (sampleRate, 0.03);
        for (auto& f : state.outputFilter)
            f.coefficients = rigdesign::lowPass (sampleRate, 4600.0f, rigdesign::rootHalf());
        state.transientFastCoeff = rigdesign::perMaterialSample (0.12f, oversampling);
        state.transientSlowCoeff = rigdesign::perMaterialSample (0.008f, oversampling);
    }

    void setParameters (const RigParams& p) noexcept
    {
        rigdesign::setTarget (state.mix, rigdesign::clamp01 (p.mix));
        rigdesign::setTarget (state.outputGain, rigdesign::dbToGain (p.outputDb));
    }

    void reset (ClearDepth depth) noexcept
    {
        if (depth == ClearDepth::running)
            return;
        for (auto& f : state.outputFilter)
            f.reset();
        if (depth != ClearDepth::everything)
            return;
        for (int c = 0; c < 2; ++c)
        {
            state.transientFast[c] = 0.0f;
            state.transientSlow[c] = 0.0f;
        }
    }

    // The run's k.outputGain and k.mix.
    void controls (RigChunk& k, int len) noexcept
    {
        rigdesign::nextValues (state.outputGain, k.outputGain, len);
        rigdesign::nextValues (state.mix, k.mix, len);
    }

    // From k.y (mixed with the dry k.in, ducked by k.pumpGain, levelled by k.outputLevel) to out;
    // a non-finite result becomes 0 and sets overflowed.
    template <int N>
    void run (RigChunk& k, int len, float* const* out, bool& overflowed) noexcept
    {
        lift<N> (k, len);
        finish<N> (k, len, out, overflowed);
    }

#if BRAKKOR_CHAIN_PAIR
    // The transient lift and the low-pass for both channels, one sample at a time, from k.y into
    // k.wet: the engine has the stage before this one hand over each sample as it finishes it,
    // so that the two stages' recursions overlap. Lanes 0 and 1 hold the channels, each with the
    // same steps.
    struct LiftSteps
    {
        RigBiquad* const filters[4];
        BiquadLanes lanes;
        __m128 fast, slow;
        const __m128 fastK, slowK;

        // Sample i of both channels, y (lanes 0 and 1), into k.wet.
        void operator() (RigChunk& k, int i, __m128 y) noexcept
        {
            const __m128 signMask = _mm_set1_ps (-0.0f), one = _mm_set1_ps (1.0f);
            const __m128 e = _mm_andnot_ps (signMask, y);
            fast = _mm_add_ps (fast, _mm_mul_ps (_mm_sub_ps (e, fast), fastK));
            slow = _mm_add_ps (slow, _mm_mul_ps (_mm_sub_ps (e, slow), slowK));
            // min (7 max (fast - slow, 0), 1) with std::max's and std::min's choices.
            const __m128 t = _mm_min_ps (one, _mm_mul_ps (_mm_set1_ps (7.0f), _mm_max_ps (_mm_setzero_ps(), _mm_sub_ps (fast, slow))));
            storePair (lanes (_mm_mul_ps (_mm_add_ps (one, _mm_mul_ps (_mm_set1_ps (0.45f), t)), y)), k.wet[0], k.wet[1], i);
        }
        void operator() (RigChunk& k, int i) noexcept { (*this) (k, i, loadPair (k.y[0], k.y[1], i)); }
    };

    LiftSteps liftSteps() noexcept
    {
        RigBiquad* const filters[4] = { &state.outputFilter[0], &state.outputFilter[1], nullptr, nullptr };
        return { { filters[0], filters[1], nullptr, nullptr },
                 BiquadLanes (filters),
                 _mm_setr_ps (state.transientFast[0], state.transientFast[1], 0.0f, 0.0f),
                 _mm_setr_ps (state.transientSlow[0], state.transientSlow[1], 0.0f, 0.0f),
                 _mm_set1_ps (state.transientFastCoeff),
                 _mm_set1_ps (state.transientSlowCoeff) };
    }

    void keep (const LiftSteps& steps) noexcept
    {
        alignas (16) float kept[2][4];
        _mm_store_ps (kept[0], steps.fast);
        _mm_store_ps (kept[1], steps.slow);
        for (int c = 0; c < 2; ++c)
        {
            state.transientFast[c] = kept[0][c];
            state.transientSlow[c] = kept[1][c];
        }
        steps.lanes.storeTo (steps.filters);
    }
#endif

    // The channels' transient lifts and low-passes, from k.y into k.wet, side by side in one
    // loop, so that their recursions overlap.
    template <int N>
    void lift (RigChunk& k, int len) noexcept
    {
#if BRAKKOR_CHAIN_PAIR
        if constexpr (N == 2)
        {
            auto steps = liftSteps();
            for (int i = 0; i < len; ++i)
                steps (k, i);
            keep (steps);
            return;
        }
#endif
        float* z[(size_t) N];
        float fast[(size_t) N], slow[(size_t) N];
        BiquadSteps filters[(size_t) N] = { BiquadSteps (state.outputFilter[0]) };
        for (int c = 0; c < N; ++c)
        {
            z[c] = k.wet[c];
            fast[c] = state.transientFast[c];
            slow[c] = state.transientSlow[c];
            if (c > 0)
                filters[c] = BiquadSteps (state.outputFilter[c]);
        }
        const float fastCoeff = state.transientFastCoeff, slowCoeff = state.transientSlowCoeff;
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < N; ++c)
            {
                const float y = k.y[c][i];
                const float e = std::abs (y);
                fast[c] += (e - fast[c]) * fastCoeff;
                slow[c] += (e - slow[c]) * slowCoeff;
                const float t = std::min (7.0f * std::max (fast[c] - slow[c], 0.0f), 1.0f);
                z[c][i] = filters[c] ((1.0f + 0.45f * t) * y);
            }
        for (int c = 0; c < N; ++c)
        {
            state.transientFast[c] = fast[c];
            state.transientSlow[c] = slow[c];
            filters[c].storeTo (state.outputFilter[c]);
        }
    }

    // From k.wet (lift () or LiftSteps) to out, as run () says.
    template <int N>
    void finish (RigChunk& k, int len, float* const* out, bool& overflowed) noexcept
    {
        const auto& z = k.wet;
        for (int c = 0; c < N; ++c)
        {
            const float* x = k.in[c];
            int i = 0;
#if BRAKKOR_SSE2
            // Four at a time, the same steps in each lane; the soft clip only where a lane needs it.
            const __m128 signMask = _mm_set1_ps (-0.0f), one = _mm_set1_ps (1.0f), knee = _mm_set1_ps (0.9f);
            const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
            for (; i + 4 <= len; i += 4)
            {
                __m128 v = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (z[c] + i), _mm_loadu_ps (k.pumpGain + i)), _mm_loadu_ps (k.outputLevel + i));
                const __m128 mag = _mm_andnot_ps (signMask, v);
                const __m128 over = _mm_cmpge_ps (mag, knee);
                if (_mm_movemask_ps (over) != 0)
                {
                    const __m128 sign = _mm_or_ps (one, _mm_and_ps (_mm_cmplt_ps (v, _mm_setzero_ps()), signMask));
                    const __m128 bent = rigmath::detail::tanh4 (_mm_mul_ps (_mm_set1_ps (3.0f), _mm_sub_ps (mag, knee)));
                    const __m128 clipped = _mm_mul_ps (sign, _mm_add_ps (knee, _mm_mul_ps (_mm_set1_ps (0.1f), bent)));
                    v = _mm_or_ps (_mm_and_ps (over, clipped), _mm_andnot_ps (over, v));
                }
                const __m128 m = _mm_loadu_ps (k.mix + i);
                __m128 result = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (v, m), _mm_mul_ps (_mm_sub_ps (one, m), _mm_loadu_ps (x + i))),
                                            _mm_loadu_ps (k.outputGain + i));
                const __m128 bad = _mm_or_ps (_mm_cmpunord_ps (result, result), _mm_cmpeq_ps (_mm_andnot_ps (signMask, result), infinity));
                if (_mm_movemask_ps (bad) != 0)
                {
                    result = _mm_andnot_ps (bad, result);
                    overflowed = true;
                }
                _mm_storeu_ps (out[c] + i, result);
            }
#endif
            for (; i < len; ++i)
            {
                float v = z[c][i] * k.pumpGain[i] * k.outputLevel[i];
                const float mag = std::abs (v);
                if (mag >= 0.9f)
                    v = (v < 0.0f ? -1.0f : 1.0f) * (0.9f + 0.1f * rigmath::tanh (3.0f * (mag - 0.9f)));

                const float m = k.mix[i];
                float result = (v * m + (1.0f - m) * x[i]) * k.outputGain[i];
                if (! std::isfinite (result))
                {
                    result = 0.0f;
                    overflowed = true;
                }
                out[c][i] = result;
            }
        }
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    State state;
};
