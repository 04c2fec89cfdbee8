#pragma once

// Chorus (modulated short delay, channels half a cycle apart) and four-section allpass phaser.

#include "engine/FastMath.h"
#include "engine/RigEngine.h"

inline void RigEngine::prepareModulation()
{
    for (auto* s : { &chorusDepth, &chorusMix, &phaserDepth, &phaserMix })
        s->reset (sampleRate, 0.03);

    // Sized here; reset() zeroes them with the rest of the running state.
    const auto chorusLength = (size_t) (juce::uint64) (sampleRate * 0.03) + 8;
    for (auto& line : chorusBuffer)
        line.resize (chorusLength);
}

inline void RigEngine::setModulationParameters (const RigParams& p) noexcept
{
    chorusOn = p.chorusOn;
    setTarget (chorusDepth, clamp01 (p.chorusDepth));
    setTarget (chorusMix, clamp01 (p.chorusMix));
    chorusRateHz = 2.85f * clamp01 (p.chorusRate) + 0.15f;
    phaserOn = p.phaserOn;
    setTarget (phaserDepth, clamp01 (p.phaserDepth));
    setTarget (phaserMix, clamp01 (p.phaserMix));
    phaserRateHz = 1.9f * clamp01 (p.phaserRate) + 0.1f;
}

inline void RigEngine::resetModulation() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (chorusBuffer[c].begin(), chorusBuffer[c].end(), 0.0f);
        chorusWritePos[c] = 0;
        for (auto& s : phaserState[c])
            s = 0.0f;
    }
    chorusPhase = 0.0f;
    phaserPhase = 0.0f;
}

// Both LFO phases advance every sample; their sines are taken only for the effects that run.
inline void RigEngine::lfos (int len) noexcept
{
    const float fs = (float) sampleRate;
    const float twoPi = juce::MathConstants<float>::twoPi;
    const float chorusStep = chorusRateHz / fs, phaserStep = phaserRateHz / fs;
    float chorusP = chorusPhase, phaserP = phaserPhase;

    for (int i = 0; i < len; ++i)
    {
        chorusP += chorusStep;
        if (chorusP >= 1.0f)
            chorusP -= 1.0f;
        phaserP += phaserStep;
        if (phaserP >= 1.0f)
            phaserP -= 1.0f;
        chunk.chorusPhases[i] = chorusP;
        chunk.phaserPhases[i] = phaserP;
    }
    chorusPhase = chorusP;
    phaserPhase = phaserP;

    if (chorusOn)
        for (int i = 0; i < len; ++i)
        {
            const float p = chunk.chorusPhases[i];
            chunk.chorusLfo[0][i] = std::sin (twoPi * p);
            chunk.chorusLfo[1][i] = std::sin (twoPi * (p + 0.5f)); // half a cycle behind
        }

    if (phaserOn)
        for (int i = 0; i < len; ++i)
            chunk.phaserLfo[i] = std::sin (twoPi * chunk.phaserPhases[i]);
}

inline void RigEngine::chorus (int c, int len) noexcept
{
    float* data = chunk.y[c];
    auto& ring = chorusBuffer[c];
    const int length = (int) ring.size();
    if (length == 0)
        return;

    float* buffer = ring.data();
    const float fs = (float) sampleRate;
    const float* lfo = chunk.chorusLfo[c];
    float* delay = chunk.chorusDelay;
    float* read = chunk.chorusRead;
    int writePos = chorusWritePos[c];

    // The delays and the final mix are lane-wise; only the ring's writes and reads go in order.
    for (int i = 0; i < len; ++i)
        delay[i] = ((0.5f * lfo[i] + 0.5f) * (9.0f * chunk.chorusDepth[i] + 2.0f) + 0.5f) * 0.001f * fs;

    for (int i = 0; i < len; ++i)
    {
        buffer[writePos] = data[i];

        float r = (float) writePos - delay[i];
        while (r < 0.0f)
            r += (float) length;

        const int index = (int) r;
        const float frac = r - (float) index;
        const int ia = index >= length ? index - length : index; // index is 0 to length
        const float a = buffer[ia];
        const float b = buffer[ia + 1 < length ? ia + 1 : 0];

        writePos = writePos + 1 >= length ? 0 : writePos + 1;
        read[i] = a + (b - a) * frac;
    }

    int i = 0;
#if BRAKKOR_SSE2
    for (; i + 4 <= len; i += 4)
    {
        const __m128 w = _mm_loadu_ps (chunk.chorusMix + i);
        const __m128 dry = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.5f), w));
        _mm_storeu_ps (data + i, _mm_add_ps (_mm_mul_ps (dry, _mm_loadu_ps (data + i)), _mm_mul_ps (w, _mm_loadu_ps (read + i))));
    }
#endif
    for (; i < len; ++i)
    {
        const float w = chunk.chorusMix[i];
        data[i] = (1.0f - 0.5f * w) * data[i] + w * read[i];
    }

    chorusWritePos[c] = writePos;
}

template <int N>
inline void RigEngine::phaser (int len) noexcept
{
#if BRAKKOR_SSE2
    // Both channels side by side in two vector lanes, the same arithmetic in each.
    if constexpr (N == 2)
    {
        __m128 s[4];
        for (int j = 0; j < 4; ++j)
            s[j] = _mm_setr_ps (phaserState[0][j], phaserState[1][j], 0.0f, 0.0f);
        float* const y0 = chunk.y[0];
        float* const y1 = chunk.y[1];
        for (int i = 0; i < len; ++i)
        {
            const __m128 g = _mm_set1_ps ((0.5f * chunk.phaserLfo[i] + 0.5f) * 0.85f * chunk.phaserDepth[i] + 0.1f);
            const __m128 w = _mm_set1_ps (chunk.phaserMix[i]);
            const __m128 y = _mm_unpacklo_ps (_mm_load_ss (y0 + i), _mm_load_ss (y1 + i));
            __m128 u = y;
            for (auto& state : s)
            {
                const __m128 out = _mm_sub_ps (state, _mm_mul_ps (g, u));
                state = _mm_add_ps (u, _mm_mul_ps (g, out));
                u = out;
            }
            const __m128 dry = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.5f), w));
            const __m128 result = _mm_add_ps (_mm_mul_ps (dry, y), _mm_mul_ps (w, u));
            _mm_store_ss (y0 + i, result);
            _mm_store_ss (y1 + i, _mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        for (int j = 0; j < 4; ++j)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, s[j]);
            phaserState[0][j] = lanes[0];
            phaserState[1][j] = lanes[1];
        }
        return;
    }
#endif

    float s[(size_t) N][4];
    for (int c = 0; c < N; ++c)
        for (int j = 0; j < 4; ++j)
            s[c][j] = phaserState[c][j];

    for (int i = 0; i < len; ++i)
    {
        const float g = (0.5f * chunk.phaserLfo[i] + 0.5f) * 0.85f * chunk.phaserDepth[i] + 0.1f;
        const float w = chunk.phaserMix[i];
        for (int c = 0; c < N; ++c)
        {
            const float y = chunk.y[c][i];
            float u = y;
            for (int j = 0; j < 4; ++j)
            {
                const float out = s[c][j] - g * u;
                s[c][j] = u + g * out;
                u = out;
            }
            chunk.y[c][i] = (1.0f - 0.5f * w) * y + w * u;
        }
    }

    for (int c = 0; c < N; ++c)
        for (int j = 0; j < 4; ++j)
            phaserState[c][j] = s[c][j];
}
