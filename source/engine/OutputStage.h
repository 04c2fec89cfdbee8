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
        // The channels' transient followers and low-passes side by side in one loop, so that
        // their recursions overlap.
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
#if BRAKKOR_CHAIN_PAIR
        // Both channels in lanes 0 and 1, the same steps in each.
        if constexpr (N == 2)
        {
            RigBiquad* const outputFilters[4] = { &state.outputFilter[0], &state.outputFilter[1], nullptr, nullptr };
            BiquadLanes lanes (outputFilters);
            __m128 fastLanes = _mm_setr_ps (fast[0], fast[1], 0.0f, 0.0f), slowLanes = _mm_setr_ps (slow[0], slow[1], 0.0f, 0.0f);
            const __m128 fastK = _mm_set1_ps (fastCoeff), slowK = _mm_set1_ps (slowCoeff), signMask = _mm_set1_ps (-0.0f);
            const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), seven = _mm_set1_ps (7.0f), lift = _mm_set1_ps (0.45f);
            for (int i = 0; i < len; ++i)
            {
                const __m128 y = loadPair (k.y[0], k.y[1], i);
                const __m128 e = _mm_andnot_ps (signMask, y);
                fastLanes = _mm_add_ps (fastLanes, _mm_mul_ps (_mm_sub_ps (e, fastLanes), fastK));
                slowLanes = _mm_add_ps (slowLanes, _mm_mul_ps (_mm_sub_ps (e, slowLanes), slowK));
                // min (7 max (fast - slow, 0), 1) with std::max's and std::min's choices.
                const __m128 t = _mm_min_ps (one, _mm_mul_ps (seven, _mm_max_ps (zero, _mm_sub_ps (fastLanes, slowLanes))));
                storePair (lanes (_mm_mul_ps (_mm_add_ps (one, _mm_mul_ps (lift, t)), y)), z[0], z[1], i);
            }
            alignas (16) float kept[2][4];
            _mm_store_ps (kept[0], fastLanes);
            _mm_store_ps (kept[1], slowLanes);
            for (int c = 0; c < N; ++c)
            {
                fast[c] = kept[0][c];
                slow[c] = kept[1][c];
            }
            lanes.storeTo (outputFilters);
            for (int c = 0; c < N; ++c)
                filters[c] = BiquadSteps (state.outputFilter[c]);
        }
        else
#endif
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
