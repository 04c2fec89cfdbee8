#pragma once

// Bass and guitar voices: the shared shaper, the two-stage fuzz, drive and growl.

#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigEngine.h"

inline void RigEngine::prepareVoices()
{
    using namespace rigdesign;
    const double fs = sampleRate;
    for (auto* s : { &fuzzDrive, &fuzzLevel, &blend })
        s->reset (fs, 0.03);
    for (int c = 0; c < 2; ++c)
    {
        bassFilter[c].coefficients = lowPass (fs, 2800.0f, rootHalf());
        growlFilter[c].coefficients = bandPass (fs, 780.0f, 0.9f);
    }
}

inline void RigEngine::setVoiceParameters (const RigParams& p, const KnobAmounts& k) noexcept
{
    setTarget (blend, clamp01 (p.blend));
    useCabIR = p.useCabinetIR;
    setTarget (fuzzDrive, (30.5f * k.fuzz + 1.5f) * p.driveTrim);
    bassDriveGain = 18.0f * k.drive + 4.0f;
    growlAmount = clamp01 (p.bassGrowl);
    setTarget (fuzzLevel, rigdesign::dbToGain (3.0f - 5.0f * std::pow (k.fuzz, 0.42f)));
}

inline void RigEngine::clearVoiceFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        bassFilter[c].reset();
        growlFilter[c].reset();
    }
}

// S(u) = 0.68 tanh (0.22 u^2 + 2 u) + 0.32 clip (1.5 u); out may not be u.
inline void RigEngine::shape (const float* u, float* out, int count) noexcept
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

inline float RigEngine::shape (float u) noexcept
{
    return 0.68f * rigmath::tanh (0.22f * u * u + 2.0f * u) + 0.32f * juce::jlimit (-1.0f, 1.0f, 1.5f * u);
}

// Drive a, second-stage weight w and level compensation N: they depend only on the drive.
inline void RigEngine::voiceShaping (int len) noexcept
{
    const auto levelFor = [this] (float a) {
        if (a != lastVoiceDrive)
        {
            lastVoiceDrive = a;
            lastLevelNorm = std::pow (std::max (shape (0.3f * a) / 0.3f, 1.0f), 0.28f);
        }
        return lastLevelNorm;
    };

    if (chunk.fuzzDriveSteady)
    {
        const float a = std::max (chunk.fuzzDrive[0], 1.0f);
        const float w = juce::jlimit (0.0f, 1.0f, (a - 3.0f) / 12.0f);
        const float n = levelFor (a);
        for (int i = 0; i < len; ++i)
        {
            chunk.fuzzAmount[i] = a;
            chunk.secondStage[i] = w;
            chunk.levelNorm[i] = n;
        }
        return;
    }

    for (int i = 0; i < len; ++i)
    {
        const float a = std::max (chunk.fuzzDrive[i], 1.0f);
        chunk.fuzzAmount[i] = a;
        chunk.secondStage[i] = juce::jlimit (0.0f, 1.0f, (a - 3.0f) / 12.0f);
        chunk.levelNorm[i] = levelFor (a);
    }
}

// Two-stage fuzz from chunk.high: s1 = S (a high), s2 = S (1.8 s1), faded by w, levelled by N.
inline void RigEngine::guitarVoice (int c, int len) noexcept
{
    float* driven = chunk.fuzzDriven[c];
    float* s1 = chunk.fuzzStage1[c];
    float* boosted = chunk.fuzzBoosted[c];
    float* s2 = chunk.fuzzStage2[c];
    const float* high = chunk.high[c];
    float* guitar = chunk.y[c];

    for (int i = 0; i < len; ++i)
        driven[i] = chunk.fuzzAmount[i] * high[i];
    shape (driven, s1, len);
    for (int i = 0; i < len; ++i)
        boosted[i] = 1.8f * s1[i];
    shape (boosted, s2, len);

    for (int i = 0; i < len; ++i)
    {
        const float w = chunk.secondStage[i];
        guitar[i] = (w * s2[i] + (1.0f - w) * s1[i]) / chunk.levelNorm[i];
    }
}

// Darkened drive plus the band-limited growl, from chunk.high into chunk.bass.
template <int N>
inline void RigEngine::bassVoices (int len) noexcept
{
    RigBiquad* bassFilters[(size_t) N][1];
    RigBiquad* growlFilters[(size_t) N][1];
    float* lowPassed[(size_t) N];
    float* growl[(size_t) N];
    for (int c = 0; c < N; ++c)
    {
        bassFilters[c][0] = &bassFilter[c];
        growlFilters[c][0] = &growlFilter[c];
        lowPassed[c] = chunk.bassLowPassed[c];
        growl[c] = chunk.growl[c];
        std::copy (chunk.high[c], chunk.high[c] + len, lowPassed[c]);
    }
    processChains (bassFilters, lowPassed, len);

    const float driveGain = bassDriveGain;
    for (int c = 0; c < N; ++c)
    {
        float* t = chunk.bassShaped[c];
        for (int i = 0; i < len; ++i)
            t[i] = lowPassed[c][i] * driveGain;
        rigmath::tanhInPlace (t, len);
        for (int i = 0; i < len; ++i)
            chunk.bass[c][i] = 1.7f * t[i];
    }

    if (growlAmount > 0.001f)
    {
        for (int c = 0; c < N; ++c)
            std::copy (lowPassed[c], lowPassed[c] + len, growl[c]);
        processChains (growlFilters, growl, len);
        const float g = 11.0f * growlAmount + 2.0f;
        const float level = 1.5f * growlAmount;
        for (int c = 0; c < N; ++c)
        {
            float* f = growl[c];
            for (int i = 0; i < len; ++i)
                f[i] = g * f[i];
            rigmath::tanhInPlace (f, len);
            for (int i = 0; i < len; ++i)
                chunk.bass[c][i] += level * f[i];
        }
    }
}
