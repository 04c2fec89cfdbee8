#pragma once

#include <juce_dsp/juce_dsp.h>

// A second-order IIR filter on the framework's coefficient sets, in transposed direct form II:
// the arithmetic of juce::dsp::IIR::Filter<float>::processSample for a second-order set, step
// for step, but inline and with its two state values where the block loops can keep them in
// registers. The coefficient set is reference counted and may be shared between filters.
struct RigBiquad
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Pass-through until a design is given.
    Coefficients::Ptr coefficients { new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f) };
    float state[2] = { 0.0f, 0.0f };

    void reset() noexcept { state[0] = state[1] = 0.0f; }

    // Values of 1e-8 or less in magnitude become exactly 0.
    void snapToZero() noexcept
    {
        for (auto& s : state)
            if (! (s < -1.0e-8f || s > 1.0e-8f))
                s = 0.0f;
    }

    // From one array into another (or the same one: each sample is read before it is written).
    void process (const float* in, float* out, int count) noexcept
    {
        const float* c = coefficients->getRawCoefficients();
        const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        float s0 = state[0], s1 = state[1];
        for (int i = 0; i < count; ++i)
        {
            const float x = in[i];
            const float y = b0 * x + s0;
            s0 = b1 * x - a1 * y + s1;
            s1 = b2 * x - a2 * y;
            out[i] = y;
        }
        state[0] = s0;
        state[1] = s1;
    }
};

// One RigBiquad's coefficients and state in locals, a sample at a time: for loops that run
// several independent filters (and followers) side by side, so that their recursions overlap
// instead of each waiting out its own latency in a loop of its own.
struct BiquadSteps
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s0 = 0.0f, s1 = 0.0f;

    BiquadSteps() noexcept = default;
    explicit BiquadSteps (const RigBiquad& f) noexcept
    {
        const float* c = f.coefficients->getRawCoefficients();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
        s0 = f.state[0];
        s1 = f.state[1];
    }

    float operator() (float x) noexcept
    {
        const float y = b0 * x + s0;
        s0 = b1 * x - a1 * y + s1;
        s1 = b2 * x - a2 * y;
        return y;
    }

    void storeTo (RigBiquad& f) const noexcept
    {
        f.state[0] = s0;
        f.state[1] = s1;
    }
};

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>

// Up to four RigBiquads side by side in the lanes of one vector, lane j for filters[j] (none: the
// lane passes its input through and keeps no state). Each lane does BiquadSteps' arithmetic, step
// for step, on its own samples: independent filters (the channels', or a chain's stages a sample
// apart) then cost one filter's instructions.
struct BiquadLanes
{
    __m128 b0, b1, b2, a1, a2, s0, s1;

    explicit BiquadLanes (RigBiquad* const (&filters)[4]) noexcept
    {
        alignas (16) float k[7][4] = { { 1.0f, 1.0f, 1.0f, 1.0f } };
        for (size_t j = 0; j < 4; ++j)
            if (filters[j] != nullptr)
            {
                const float* raw = filters[j]->coefficients->getRawCoefficients();
                for (size_t n = 0; n < 5; ++n)
                    k[n][j] = raw[n];
                k[5][j] = filters[j]->state[0];
                k[6][j] = filters[j]->state[1];
            }
        b0 = _mm_load_ps (k[0]);
        b1 = _mm_load_ps (k[1]);
        b2 = _mm_load_ps (k[2]);
        a1 = _mm_load_ps (k[3]);
        a2 = _mm_load_ps (k[4]);
        s0 = _mm_load_ps (k[5]);
        s1 = _mm_load_ps (k[6]);
    }

    __m128 operator() (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s0);
        s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s1);
        s1 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }

    // A step of the lanes set in `on` only; the others keep their states (a chain's first and
    // last steps, where some stages have no sample of the run).
    __m128 operator() (__m128 x, __m128 on) noexcept
    {
        const __m128 keep0 = s0, keep1 = s1;
        const __m128 y = (*this) (x);
        s0 = _mm_or_ps (_mm_and_ps (on, s0), _mm_andnot_ps (on, keep0));
        s1 = _mm_or_ps (_mm_and_ps (on, s1), _mm_andnot_ps (on, keep1));
        return y;
    }

    void storeTo (RigBiquad* const (&filters)[4]) const noexcept
    {
        alignas (16) float state[2][4];
        _mm_store_ps (state[0], s0);
        _mm_store_ps (state[1], s1);
        for (size_t j = 0; j < 4; ++j)
            if (filters[j] != nullptr)
            {
                filters[j]->state[0] = state[0][j];
                filters[j]->state[1] = state[1][j];
            }
    }

    // A lane mask: lanes whose flag is set.
    static __m128 lanes (bool l0, bool l1, bool l2, bool l3) noexcept
    {
        return _mm_castsi128_ps (_mm_setr_epi32 (l0 ? -1 : 0, l1 ? -1 : 0, l2 ? -1 : 0, l3 ? -1 : 0));
    }
};

// Lanes 0 and 1 of v into a[i] and b[i]; the two channels' samples i as lanes 0 and 1.
inline void storePair (__m128 v, float* a, float* b, int i) noexcept
{
    _mm_store_ss (a + i, v);
    _mm_store_ss (b + i, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
}
inline __m128 loadPair (const float* a, const float* b, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (a + i), _mm_load_ss (b + i));
}

// Two chains of M filters (M up to 3) with the filters in vector lanes: lane 2m + c holds filter
// m of chain c. Each step hands filter m what filter m - 1 gave one step before, so at step i
// filter m works on sample i - m, a wavefront through the chain; the first and last M - 1 steps
// leave the lanes whose sample lies outside the run untouched. Every lane does exactly its own
// filter's arithmetic on its own samples, in the same order.
// What a loop that finishes samples one at a time hands each one to: nothing, or the stage after
// it, which then runs in the same loop (its recursions beside the loop's own).
struct NoHandOver
{
    void operator() (int, __m128) const noexcept {}
};

// then (j, v) is called as sample j of both chains is done, v holding them in lanes 0 and 1.
template <size_t M, typename Then = NoHandOver>
inline void processChainPair (RigBiquad* const (&filters)[2][M], float* const (&data)[2], int len, Then&& then = {}) noexcept
{
    static_assert (M >= 1 && M <= 3);
    constexpr size_t vectors = M == 3 ? 2 : 1;
    alignas (16) float k[5][vectors * 4] = {}, state[2][vectors * 4] = {};
    alignas (16) int stage[vectors * 4];
    for (size_t lane = 0; lane < vectors * 4; ++lane)
    {
        const size_t m = lane / 2, c = lane % 2;
        stage[lane] = m < M ? (int) m : 1 << 20; // lanes beyond the chain never run
        if (m >= M)
            continue;
        const float* raw = filters[c][m]->coefficients->getRawCoefficients();
        for (size_t j = 0; j < 5; ++j)
            k[j][lane] = raw[j];
        state[0][lane] = filters[c][m]->state[0];
        state[1][lane] = filters[c][m]->state[1];
    }

    __m128 b0[vectors], b1[vectors], b2[vectors], a1[vectors], a2[vectors], s0[vectors], s1[vectors], y[vectors];
    __m128i lag[vectors];
    for (size_t v = 0; v < vectors; ++v)
    {
        b0[v] = _mm_load_ps (k[0] + 4 * v);
        b1[v] = _mm_load_ps (k[1] + 4 * v);
        b2[v] = _mm_load_ps (k[2] + 4 * v);
        a1[v] = _mm_load_ps (k[3] + 4 * v);
        a2[v] = _mm_load_ps (k[4] + 4 * v);
        s0[v] = _mm_load_ps (state[0] + 4 * v);
        s1[v] = _mm_load_ps (state[1] + 4 * v);
        y[v] = _mm_setzero_ps();
        lag[v] = _mm_load_si128 (reinterpret_cast<const __m128i*> (stage + 4 * v));
    }

    float* const out0 = data[0];
    float* const out1 = data[1];
    const auto step = [&] (int i, bool masked) noexcept {
        const __m128 in = i < len ? _mm_unpacklo_ps (_mm_load_ss (out0 + i), _mm_load_ss (out1 + i)) : _mm_setzero_ps();
        __m128 x[vectors];
        if constexpr (M == 1)
            x[0] = in;
        else
            x[0] = _mm_movelh_ps (in, y[0]);
        if constexpr (M == 3)
            x[1] = _mm_movehl_ps (y[0], y[0]);

        for (size_t v = 0; v < vectors; ++v)
        {
            const __m128 yv = _mm_add_ps (_mm_mul_ps (b0[v], x[v]), s0[v]);
            const __m128 n0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[v], x[v]), _mm_mul_ps (a1[v], yv)), s1[v]);
            const __m128 n1 = _mm_sub_ps (_mm_mul_ps (b2[v], x[v]), _mm_mul_ps (a2[v], yv));
            if (masked)
            {
                // Lane of stage m runs when 0 <= i - m < len.
                const __m128i sample = _mm_sub_epi32 (_mm_set1_epi32 (i), lag[v]);
                const __m128 on = _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (sample, _mm_set1_epi32 (-1)),
                                                                   _mm_cmpgt_epi32 (_mm_set1_epi32 (len), sample)));
                s0[v] = _mm_or_ps (_mm_and_ps (on, n0), _mm_andnot_ps (on, s0[v]));
                s1[v] = _mm_or_ps (_mm_and_ps (on, n1), _mm_andnot_ps (on, s1[v]));
            }
            else
            {
                s0[v] = n0;
                s1[v] = n1;
            }
            y[v] = yv;
        }

        const int outIndex = i - (int) (M - 1);
        if (outIndex >= 0 && outIndex < len)
        {
            const __m128 last = M == 1 ? y[0] : (M == 2 ? _mm_movehl_ps (y[0], y[0]) : y[vectors - 1]);
            _mm_store_ss (out0 + outIndex, last);
            _mm_store_ss (out1 + outIndex, _mm_shuffle_ps (last, last, _MM_SHUFFLE (1, 1, 1, 1)));
            then (outIndex, last);
        }
    };

    const int steps = len + (int) M - 1;
    const int steadyEnd = len;               // steps from M - 1 to len - 1 have every lane running
    int i = 0;
    for (; i < std::min ((int) M - 1, steps); ++i)
        step (i, true);
    for (; i < steadyEnd; ++i)
        step (i, false);
    for (; i < steps; ++i)
        step (i, true);

    for (size_t v = 0; v < vectors; ++v)
    {
        _mm_store_ps (state[0] + 4 * v, s0[v]);
        _mm_store_ps (state[1] + 4 * v, s1[v]);
    }
    for (size_t m = 0; m < M; ++m)
        for (size_t c = 0; c < 2; ++c)
        {
            filters[c][m]->state[0] = state[0][2 * m + c];
            filters[c][m]->state[1] = state[1][2 * m + c];
        }
}
 #define BRAKKOR_CHAIN_PAIR 1
#else
 #define BRAKKOR_CHAIN_PAIR 0
#endif

// Runs C chains of M filters each over C arrays in one loop: chain c filters data[c] through
// filters[c][0], then [c][1], ... The recursions of the chains overlap instead of waiting for
// each other; each filter still does exactly what the framework's filter does per sample.
template <size_t C, size_t M>
inline void processChains (RigBiquad* const (&filters)[C][M], float* const (&data)[C], int len) noexcept
{
#if BRAKKOR_CHAIN_PAIR
    if constexpr (C == 2 && M <= 3)
    {
        processChainPair<M> (filters, data, len);
        return;
    }
#endif
    float b0[C][M], b1[C][M], b2[C][M], a1[C][M], a2[C][M], s0[C][M], s1[C][M];
    for (size_t c = 0; c < C; ++c)
        for (size_t m = 0; m < M; ++m)
        {
            const float* k = filters[c][m]->coefficients->getRawCoefficients();
            b0[c][m] = k[0];
            b1[c][m] = k[1];
            b2[c][m] = k[2];
            a1[c][m] = k[3];
            a2[c][m] = k[4];
            s0[c][m] = filters[c][m]->state[0];
            s1[c][m] = filters[c][m]->state[1];
        }

    for (int i = 0; i < len; ++i)
        for (size_t c = 0; c < C; ++c)
        {
            float x = data[c][i];
            for (size_t m = 0; m < M; ++m)
            {
                const float y = b0[c][m] * x + s0[c][m];
                s0[c][m] = b1[c][m] * x - a1[c][m] * y + s1[c][m];
                s1[c][m] = b2[c][m] * x - a2[c][m] * y;
                x = y;
            }
            data[c][i] = x;
        }

    for (size_t c = 0; c < C; ++c)
        for (size_t m = 0; m < M; ++m)
        {
            filters[c][m]->state[0] = s0[c][m];
            filters[c][m]->state[1] = s1[c][m];
        }
}
