#pragma once

// Pump: the per-sample duck gain, from the tempo phase or from the external sidechain.

#include "engine/DesignHelpers.h"
#include "engine/RigEngine.h"

#include <cmath>

inline void RigEngine::preparePump()
{
    pumpDepth.reset (sampleRate, 0.03);
}

inline void RigEngine::setPumpParameters (const RigParams& p) noexcept
{
    const float fs = (float) sampleRate;
    setTarget (pumpDepth, 0.8f * clamp01 (p.pump));
    sidechainAttackCoeff = rigdesign::onePole (fs, std::max (p.scAttackMs, 0.5f) * 0.001f);
    sidechainReleaseCoeff = rigdesign::onePole (fs, std::max (p.scReleaseMs, 5.0f) * 0.001f);
    useExternalSidechain = p.externalSidechain;
    pumpMultiplier = std::max (p.pumpDivision, 1);
    pumpDecay = clampTo (p.scReleaseMs / 250.0f, 0.15f, 0.95f);
    bpm = p.bpm > 1.0 && std::isfinite (p.bpm) ? p.bpm : 120.0;
    ppqPosition = p.ppqPosition;
    hostPlaying = p.isPlaying;
}

inline void RigEngine::resetPump() noexcept
{
    sidechainEnvelope = 0.0f;
    pumpPhase = 0.0f;
}

inline void RigEngine::preparePumpBlock() noexcept
{
    pumpIncrement = bpm / 60.0 / sampleRate * (double) pumpMultiplier;

    // Lock the phase to the host's bar position while it plays; otherwise free-run.
    if (! useExternalSidechain && hostPlaying && ppqPosition >= 0.0 && std::isfinite (ppqPosition))
        pumpPhase = (float) std::fmod (ppqPosition * (double) pumpMultiplier, 1.0);
}

inline void RigEngine::pumpGains (int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept
{
    const bool external = useExternalSidechain && sidechain != nullptr;
    const int covered = external ? juce::jlimit (0, len, sidechain->getNumSamples() - offset) : 0;
    const float inc = (float) pumpIncrement;
    float phase = pumpPhase;

    for (int i = 0; i < len; ++i)
    {
        const float d = chunk.pumpDepth[i];
        if (d <= 0.001f)
        {
            chunk.pumpGain[i] = 1.0f;
            continue;
        }

        float k;
        if (i < covered)
        {
            float s = 0.0f;
            for (int ch = 0; ch < sidechain->getNumChannels(); ++ch)
            {
                const float v = sidechain->getReadPointer (ch)[offset + i];
                if (std::isfinite (v))
                    s = std::max (s, std::abs (v));
            }
            sidechainEnvelope += (s - sidechainEnvelope) * (s > sidechainEnvelope ? sidechainAttackCoeff : sidechainReleaseCoeff);
            k = std::min (4.0f * sidechainEnvelope, 1.0f);
        }
        else
        {
            phase += inc;
            if (phase >= 1.0f)
                phase -= 1.0f;
            k = std::exp (-phase / pumpDecay);
        }
        chunk.pumpGain[i] = 1.0f - d * k;
    }

    pumpPhase = phase;
}
