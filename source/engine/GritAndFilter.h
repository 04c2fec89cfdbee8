#pragma once

// Grit (second distortion with its own mix) and the envelope-swept state-variable filter.

#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigEngine.h"

inline void RigEngine::prepareGritAndFilter()
{
    const float fs = (float) sampleRate;
    cutoff.reset (sampleRate, 0.02);
    resonance.reset (sampleRate, 0.03);
    filterEnvAmount.reset (sampleRate, 0.03);
    filterEnvAttackCoeff = rigdesign::onePole (fs, 0.002f);
    filterEnvReleaseCoeff = rigdesign::onePole (fs, 0.08f);
    gritDrive.reset (sampleRate, 0.03);
    gritMix.reset (sampleRate, 0.03);
}

inline void RigEngine::setGritAndFilterParameters (const RigParams& p) noexcept
{
    filterOn = p.filterOn;
    setTarget (cutoff, clampTo (p.filterCutoffHz, 30.0f, 8000.0f));
    setTarget (resonance, clamp01 (p.filterReso));
    setTarget (filterEnvAmount, clampTo (p.filterEnv, -1.0f, 1.0f));
    filterMode = juce::jlimit (0, 2, p.filterMode);
    gritOn = p.gritOn;
    setTarget (gritDrive, clamp01 (p.gritDrive));
    gritChar = clamp01 (p.gritChar);
    setTarget (gritMix, clamp01 (p.gritMix));
}

inline void RigEngine::resetGritAndFilter() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        svfIc1[c] = 0.0f;
        svfIc2[c] = 0.0f;
    }
    filterEnvelope = 0.0f;
}

inline void RigEngine::grit (int c, int len) noexcept
{
    float* data = chunk.y[c];
    float* u = chunk.gritDriven[c];
    float* soft = chunk.gritSoft[c];
    for (int i = 0; i < len; ++i)
    {
        u[i] = (9.0f * chunk.gritDrive[i] + 1.0f) * data[i];
        soft[i] = 0.12f * u[i] * u[i] + u[i];
    }
    rigmath::tanhInPlace (soft, len);

    const float ch = gritChar;
    int i = 0;
#if BRAKKOR_SSE2
    // Four at a time; max (-1, v) then min (1, v) is the clip's own order, NaN included.
    const __m128 one = _mm_set1_ps (1.0f), soft0 = _mm_set1_ps (1.0f - ch), hard0 = _mm_set1_ps (ch);
    for (; i + 4 <= len; i += 4)
    {
        const __m128 d = _mm_loadu_ps (chunk.gritDrive + i), w = _mm_loadu_ps (chunk.gritMix + i);
        const __m128 y = _mm_loadu_ps (data + i);
        const __m128 hard = _mm_min_ps (one, _mm_max_ps (_mm_set1_ps (-1.0f), _mm_mul_ps (_mm_set1_ps (0.8f), _mm_loadu_ps (u + i))));
        const __m128 mixed = _mm_add_ps (_mm_mul_ps (soft0, _mm_loadu_ps (soft + i)), _mm_mul_ps (hard0, hard));
        const __m128 shaped = _mm_div_ps (mixed, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.2f), d), one));
        _mm_storeu_ps (data + i, _mm_add_ps (_mm_mul_ps (shaped, w), _mm_mul_ps (_mm_sub_ps (one, w), y)));
    }
#endif
    for (; i < len; ++i)
    {
        const float d = chunk.gritDrive[i], w = chunk.gritMix[i];
        const float hard = juce::jlimit (-1.0f, 1.0f, 0.8f * u[i]);
        const float shaped = ((1.0f - ch) * soft[i] + ch * hard) / (2.2f * d + 1.0f);
        data[i] = shaped * w + (1.0f - w) * data[i];
    }
}

// Follower of the input peak and the filter's per-sample coefficients, shared by the channels.
inline void RigEngine::filterCoefficients (int len) noexcept
{
    const float fs = (float) sampleRate;
    const float pi = juce::MathConstants<float>::pi;
    float envelope = filterEnvelope;

    for (int i = 0; i < len; ++i)
    {
        const float p = chunk.peak[i];
        envelope += (p - envelope) * (p > envelope ? filterEnvAttackCoeff : filterEnvReleaseCoeff);

        const float sweep = std::pow (2.0f, std::min (3.0f * envelope, 1.0f) * 4.0f * chunk.filterEnvAmount[i]);
        float fc = sweep * chunk.cutoff[i];
        if (fc < 30.0f)
            fc = 30.0f;
        else
            fc = std::min (fc, 0.45f * fs);

        chunk.svfA3[i] = std::tan (pi * fc / fs); // g, until the pass below
    }
    filterEnvelope = envelope;

    // The rest is lane-wise: four samples at a time.
    int i = 0;
#if BRAKKOR_SSE2
    for (; i + 4 <= len; i += 4)
    {
        const __m128 g = _mm_loadu_ps (chunk.svfA3 + i);
        const __m128 k = _mm_sub_ps (_mm_set1_ps (1.41f), _mm_mul_ps (_mm_set1_ps (1.35f), _mm_loadu_ps (chunk.resonance + i)));
        const __m128 a1 = _mm_div_ps (_mm_set1_ps (1.0f), _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (g, _mm_add_ps (g, k))));
        const __m128 a2 = _mm_mul_ps (g, a1);
        _mm_storeu_ps (chunk.svfK + i, k);
        _mm_storeu_ps (chunk.svfA1 + i, a1);
        _mm_storeu_ps (chunk.svfA2 + i, a2);
        _mm_storeu_ps (chunk.svfA3 + i, _mm_mul_ps (g, a2));
    }
#endif
    for (; i < len; ++i)
    {
        const float g = chunk.svfA3[i];
        const float k = 1.41f - 1.35f * chunk.resonance[i];
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        chunk.svfK[i] = k;
        chunk.svfA1[i] = a1;
        chunk.svfA2[i] = a2;
        chunk.svfA3[i] = g * a2;
    }
}

// Trapezoidal state-variable filter: low-pass, band-pass or high-pass output.
template <int N>
inline void RigEngine::multimodeFilter (int len) noexcept
{
    float ic1[(size_t) N], ic2[(size_t) N];
    for (int c = 0; c < N; ++c)
    {
        ic1[c] = svfIc1[c];
        ic2[c] = svfIc2[c];
    }
    const int mode = filterMode;

    for (int i = 0; i < len; ++i)
    {
        const float a1 = chunk.svfA1[i], a2 = chunk.svfA2[i], a3 = chunk.svfA3[i];
        for (int c = 0; c < N; ++c)
        {
            const float y = chunk.y[c][i];
            const float e = y - ic2[c];
            const float bp = a1 * ic1[c] + a2 * e;
            const float lp = ic2[c] + a2 * ic1[c] + a3 * e;
            ic1[c] = 2.0f * bp - ic1[c];
            ic2[c] = 2.0f * lp - ic2[c];
            chunk.y[c][i] = mode == 0 ? lp : (mode == 1 ? bp : y - chunk.svfK[i] * bp - lp);
        }
    }

    for (int c = 0; c < N; ++c)
    {
        svfIc1[c] = ic1[c];
        svfIc2[c] = ic2[c];
    }
}
