#pragma once

// Chorus (modulated short delay, channels half a cycle apart) and four-section allpass phaser.

#include "engine/RigEngine.h"

inline void RigEngine::advanceLfos() noexcept
{
    const float fs = (float) sampleRate;
    chorusPhase += chorusRateHz / fs;
    if (chorusPhase >= 1.0f)
        chorusPhase -= 1.0f;
    phaserPhase += phaserRateHz / fs;
    if (phaserPhase >= 1.0f)
        phaserPhase -= 1.0f;
}

inline float RigEngine::chorus (int c, float y, const SharedSample& s) noexcept
{
    auto& ring = chorusBuffer[c];
    const int length = (int) ring.size();
    if (length == 0)
        return y;

    const float fs = (float) sampleRate;
    const float lfo = std::sin (juce::MathConstants<float>::twoPi * (chorusPhase + 0.5f * (float) c));
    const int writePos = chorusWritePos[c];
    ring[(size_t) writePos] = y;

    const float delay = ((0.5f * lfo + 0.5f) * (9.0f * s.chorusDepth + 2.0f) + 0.5f) * 0.001f * fs;
    float r = (float) writePos - delay;
    while (r < 0.0f)
        r += (float) length;

    const int i = (int) r;
    const float frac = r - (float) i;
    const int ia = i % length;
    const float a = ring[(size_t) ia];
    const float b = ring[(size_t) ((ia + 1) % length)];

    chorusWritePos[c] = writePos + 1 >= length ? 0 : writePos + 1;

    const float wet = a + (b - a) * frac;
    return (1.0f - 0.5f * s.chorusMix) * y + s.chorusMix * wet;
}

inline float RigEngine::phaser (int c, float y, const SharedSample& s) noexcept
{
    const float lfo = std::sin (juce::MathConstants<float>::twoPi * phaserPhase);
    const float g = (0.5f * lfo + 0.5f) * 0.85f * s.phaserDepth + 0.1f;

    float u = y;
    for (auto& state : phaserState[c])
    {
        const float out = state - g * u;
        state = u + g * out;
        u = out;
    }
    return (1.0f - 0.5f * s.phaserMix) * y + s.phaserMix * u;
}
