#pragma once

// Tone stack: body peak, presence peak, cabinet low-pass, in that order. Their designs follow
// the knobs at block rate, written into coefficient sets that both channels share.

#include "engine/DesignHelpers.h"
#include "engine/RigEngine.h"

#include <cmath>

inline void RigEngine::prepareToneStack()
{
    for (int c = 0; c < 2; ++c)
    {
        cabFilter[c].coefficients = cabCoefficients;
        bodyFilter[c].coefficients = bodyCoefficients;
        presenceFilter[c].coefficients = presenceCoefficients;
    }
    // Values no update can want, so that the first block designs all three filters.
    lastCabHz = -1.0f;
    lastBodyDb = 999.0f;
    lastPresenceDb = 999.0f;
}

inline void RigEngine::setToneStackParameters (const RigParams& p, const KnobAmounts& k) noexcept
{
    cabHz = (3500.0f * k.bite + 1700.0f) * p.cabTrim;
    bodyDb = 7.0f * k.drive + p.bodyDb;
    presenceDb = -2.0f * k.fuzz + 5.0f * k.bite + p.presenceDb;
}

inline void RigEngine::clearToneFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        cabFilter[c].reset();
        bodyFilter[c].reset();
        presenceFilter[c].reset();
    }
}

// Writes new designs into the shared coefficient sets: the assignment reuses the set's storage,
// so nothing is allocated on the audio thread.
inline void RigEngine::updateToneFilters() noexcept
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    using rigdesign::belowNyquist;
    const auto peakGain = [] (float db) { return std::max (rigdesign::dbToGain (db), 1.0e-15f); };

    if (std::abs (cabHz - lastCabHz) > 1.0f)
    {
        lastCabHz = cabHz;
        const float hz = belowNyquist (juce::jlimit (1500.0f, 19000.0f, cabHz), sampleRate);
        *cabCoefficients = Designs::makeLowPass (sampleRate, hz, 0.9f);
    }

    if (std::abs (bodyDb - lastBodyDb) > 0.05f)
    {
        lastBodyDb = bodyDb;
        *bodyCoefficients = Designs::makePeakFilter (sampleRate, belowNyquist (95.0f, sampleRate), 0.8f, peakGain (bodyDb));
    }

    if (std::abs (presenceDb - lastPresenceDb) > 0.05f)
    {
        lastPresenceDb = presenceDb;
        *presenceCoefficients = Designs::makePeakFilter (sampleRate, belowNyquist (900.0f, sampleRate), 0.7f, peakGain (presenceDb));
    }
}

inline void RigEngine::flushToneFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        bodyFilter[c].snapToZero();
        presenceFilter[c].snapToZero();
        cabFilter[c].snapToZero();
    }
}

template <int N>
inline void RigEngine::toneStack (int len) noexcept
{
    RigBiquad* chains[(size_t) N][3];
    float* data[(size_t) N];
    for (int c = 0; c < N; ++c)
    {
        chains[c][0] = &bodyFilter[c];
        chains[c][1] = &presenceFilter[c];
        chains[c][2] = &cabFilter[c];
        data[c] = chunk.y[c];
    }
    processChains (chains, data, len);
}
