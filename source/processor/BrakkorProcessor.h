#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

#include "engine/RigEngine.h"
#include "processor/CurrentPreset.h"
#include "processor/LiveValues.h"
#include "processor/ParameterTable.h"

// The one audio processor of both deliverables: parameters, buses, host queries, saved state.
// All signal work lives in the engine; processBlock only snapshots parameters and calls it.
class BrakkorProcessor : public juce::AudioProcessor
{
public:
    BrakkorProcessor();
    ~BrakkorProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) BRAKKOR_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // Offline renders that run the processor at a multiple of their material's rate say so
    // before prepareToPlay (RigEngine::prepare). Hosts leave it at 1.
    void setOversampling (int factor) noexcept { oversampling = juce::jmax (1, factor); }
    int getOversampling() const noexcept { return oversampling; }

    juce::AudioProcessorValueTreeState parameters;
    RigEngine engine;

    // Every parameter's live value, each in its field of the record with its conversion; the
    // transport fields keep their initial values.
    RigParams snapshotParameters() const;

    // The preset the settings came from (its name, factory or user, modified since).
    CurrentPreset& getCurrentPreset() noexcept { return currentPreset; }

private:
    int oversampling = 1;

    // Live parameter values in the order of the parameter table, read once per block by the
    // block driver without locks.
    std::array<std::atomic<float>*, parametertable::numParameters> liveValues {};
    livevalues::Keeper liveValueKeeper { parameters };
    CurrentPreset currentPreset { parameters };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakkorProcessor)
};
