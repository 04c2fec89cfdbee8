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

// Runs C chains of M filters each over C arrays in one loop: chain c filters data[c] through
// filters[c][0], then [c][1], ... The recursions of the chains overlap instead of waiting for
// each other; each filter still does exactly what the framework's filter does per sample.
template <size_t C, size_t M>
inline void processChains (RigBiquad* const (&filters)[C][M], float* const (&data)[C], int len) noexcept
{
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
