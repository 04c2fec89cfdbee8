#pragma once

// Pump: the per-sample duck gain, from the tempo phase or from the external sidechain.

#include "engine/RigEngine.h"

inline float RigEngine::pumpGainAt (float depth, int index, const juce::AudioBuffer<float>* sidechain) noexcept
{
    if (depth <= 0.001f)
        return 1.0f;

    float k;
    if (useExternalSidechain && sidechain != nullptr && index < sidechain->getNumSamples())
    {
        float s = 0.0f;
        for (int ch = 0; ch < sidechain->getNumChannels(); ++ch)
        {
            const float v = sidechain->getReadPointer (ch)[index];
            if (std::isfinite (v))
                s = std::max (s, std::abs (v));
        }
        sidechainEnvelope += (s - sidechainEnvelope) * (s > sidechainEnvelope ? sidechainAttackCoeff : sidechainReleaseCoeff);
        k = std::min (4.0f * sidechainEnvelope, 1.0f);
    }
    else
    {
        pumpPhase += (float) pumpIncrement;
        if (pumpPhase >= 1.0f)
            pumpPhase -= 1.0f;
        k = std::exp (-pumpPhase / pumpDecay);
    }
    return 1.0f - depth * k;
}
