/*
 * Prepares the engine's stages, hands them each parameter snapshot and clears them to a chosen
 * depth. prepare() settles the rate first, because the stages' designs and the cabinet response
 * are computed from it, and clears last. setParameters() derives the coupled knob amounts once, so
 * that the stages share the same values.
 */
#include "engine/RigEngine.h"

#include <cmath>
#include <vector>

namespace
{
// A usable sample rate: anything that is not a positive finite number falls back to 48 kHz.
double usableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0 ? rate : 48000.0; }
} // namespace

void RigEngine::prepare (double newSampleRate, int /*maxBlockSize*/, int outputChannels, int oversampling)
{
    sampleRate = usableRate (newSampleRate);
    // The working arrays hold two channels, so 0 becomes 1 and 6 becomes 2.
    numChannels = juce::jlimit (1, 2, outputChannels);
    samplesPerMaterialSample = juce::jmax (1, oversampling);

    inputGate.prepare (sampleRate);
    inputDynamics.prepare (sampleRate);
    pump.prepare (sampleRate);
    generators.prepare (sampleRate, samplesPerMaterialSample);
    voices.prepare (sampleRate);
    toneStack.prepare (sampleRate);
    gritAndFilter.prepare (sampleRate);
    modulation.prepare (sampleRate);
    outputStage.prepare (sampleRate, samplesPerMaterialSample);
    buildCabinet();

    resetStages (ClearDepth::filters);
}

void RigEngine::setParameters (const RigParams& p)
{
    using rigdesign::clamp01;
    const float D = clamp01 (p.dirt);
    // With dirt 0.7 and guitarFuzz 0.6, fuzz is 0.42^0.6, about 0.59; dirt at 0 brings fuzz and
    // drive to 0 but leaves comp and bite alone.
    const KnobAmounts k { std::pow (clamp01 (p.guitarFuzz) * D, 0.6f), std::pow (clamp01 (p.bassDrive) * D, 0.6f),
                          clamp01 (p.bassComp), clamp01 (p.bite) };

    inputGate.setParameters (p);
    inputDynamics.setParameters (p, k);
    pump.setParameters (p);
    generators.setParameters (p);
    voices.setParameters (p, k);
    cabinetFir.setParameters (p);
    toneStack.setParameters (p, k);
    gritAndFilter.setParameters (p);
    modulation.setParameters (p);
    outputStage.setParameters (p);
}

void RigEngine::reset()
{
    // This depth leaves the tone and voice filters' memories as they are.
    resetStages (ClearDepth::running);
}

void RigEngine::resetStages (ClearDepth depth) noexcept
{
    inputGate.reset (depth);
    inputDynamics.reset (depth);
    pump.reset (depth);
    generators.reset (depth);
    voices.reset (depth);
    cabinetFir.reset (depth);
    toneStack.reset (depth);
    gritAndFilter.reset (depth);
    modulation.reset (depth);
    outputStage.reset (depth);
}

juce::File RigEngine::getCabinetFolder() const
{
    return cabinetFolder;
}

// Reads the folder and rate as they stand, so a folder set after prepare() counts only once this
// runs again.
void RigEngine::buildCabinet()
{
    std::vector<float> taps;
    cabinet::buildResponse (getCabinetFolder(), sampleRate, taps);
    cabinetFir.prepare (std::move (taps), sampleRate);
}
