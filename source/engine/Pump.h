#pragma once

// Pump: the per-sample duck gain, from the tempo phase or from the external sidechain.

#include "engine/RigEngine.h"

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
