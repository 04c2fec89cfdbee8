#include "engine/RigEngine.h"

#include "engine/DesignHelpers.h"

#include <cmath>

namespace
{
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

float peakGain (float db) noexcept
{
    const float gain = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    return std::max (gain, 1.0e-15f);
}

using rigdesign::belowNyquist;
} // namespace

// Writes new designs into the coefficient sets that both channels share: the assignment reuses
// the set's storage, so nothing is allocated on the audio thread.
void RigEngine::updateToneFilters() noexcept
{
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

void RigEngine::flushToneFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        bodyFilter[c].snapToZero();
        presenceFilter[c].snapToZero();
        cabFilter[c].snapToZero();
    }
}
