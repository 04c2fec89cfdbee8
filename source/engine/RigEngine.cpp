#include "engine/RigEngine.h"

#include "engine/Generators.h"
#include "engine/GritAndFilter.h"
#include "engine/InputDynamics.h"
#include "engine/Modulation.h"
#include "engine/OutputStage.h"
#include "engine/Pump.h"
#include "engine/ToneStack.h"
#include "engine/Voices.h"

#include <cmath>

namespace
{
using Coeffs = juce::dsp::IIR::Coefficients<float>;

// A usable sample rate: anything that is not a positive finite number falls back to 48 kHz.
double usableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0 ? rate : 48000.0; }
} // namespace

RigEngine::RigEngine()
    // Second-order pass-through sets, so that the tone filters never change order later.
    : cabCoefficients (new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)),
      bodyCoefficients (new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)),
      presenceCoefficients (new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f))
{
}

void RigEngine::prepare (double newSampleRate, int /*maxBlockSize*/, int outputChannels, int oversampling)
{
    sampleRate = usableRate (newSampleRate);
    numChannels = juce::jlimit (1, 2, outputChannels);
    samplesPerMaterialSample = juce::jmax (1, oversampling);

    prepareInputDynamics();
    preparePump();
    prepareGenerators();
    prepareVoices();
    prepareToneStack();
    prepareGritAndFilter();
    prepareModulation();
    prepareOutputStage();
    buildCabinet();

    clearFilterStates();
    reset();
}

void RigEngine::setParameters (const RigParams& p)
{
    const float D = clamp01 (p.dirt);
    const KnobAmounts k { std::pow (clamp01 (p.guitarFuzz) * D, 0.6f), std::pow (clamp01 (p.bassDrive) * D, 0.6f),
                          clamp01 (p.bassComp), clamp01 (p.bite) };

    setInputDynamicsParameters (p, k);
    setPumpParameters (p);
    setGeneratorParameters (p);
    setVoiceParameters (p, k);
    setToneStackParameters (p, k);
    setGritAndFilterParameters (p);
    setModulationParameters (p);
    setOutputStageParameters (p);
}

void RigEngine::reset()
{
    resetInputDynamics();
    resetPump();
    resetOctave();
    resetGritAndFilter();
    resetModulation();
}

void RigEngine::clearFilterStates() noexcept
{
    clearSubAndOctaveFuzz();
    clearVoiceFilters();
    for (auto& history : cabHistory)
        std::fill (history.begin(), history.end(), 0.0f);
    clearToneFilters();
    clearOutputFilters();
}

// A finite but enormous input can still overflow a state; start clean rather than stay silent.
void RigEngine::restartAfterOverflow() noexcept
{
    reset();
    clearFilterStates();
    clearTransientFollowers();
}

juce::File RigEngine::getCabinetFolder() const
{
    return cabinetFolderOverride != juce::File() ? cabinetFolderOverride : cabinet::userFolder();
}

void RigEngine::buildCabinet()
{
    cabinet::buildResponse (getCabinetFolder(), sampleRate, cabIR);

    for (auto& history : cabHistory)
        history.assign (cabinet::historyLength (cabIR.size()), 0.0f);
}
