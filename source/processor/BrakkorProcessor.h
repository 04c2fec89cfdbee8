#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

#include "engine/RigEngine.h"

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

    juce::AudioProcessorValueTreeState parameters;
    RigEngine engine;

private:
    // Live parameter values, read once per block by the block driver without locks.
    std::atomic<float>* dirtValue = nullptr;
    std::atomic<float>* bassDriveValue = nullptr;
    std::atomic<float>* subValue = nullptr;
    std::atomic<float>* bassGrowlValue = nullptr;
    std::atomic<float>* bassCompValue = nullptr;
    std::atomic<float>* guitarFuzzValue = nullptr;
    std::atomic<float>* guitarOctaveValue = nullptr;
    std::atomic<float>* biteValue = nullptr;
    std::atomic<float>* blendValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* pumpValue = nullptr;
    std::atomic<float>* driveTrimValue = nullptr;
    std::atomic<float>* compTrimValue = nullptr;
    std::atomic<float>* crossoverValue = nullptr;
    std::atomic<float>* cabTrimValue = nullptr;
    std::atomic<float>* bodyValue = nullptr;
    std::atomic<float>* presenceValue = nullptr;
    std::atomic<float>* scAttackValue = nullptr;
    std::atomic<float>* scReleaseValue = nullptr;
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* scExtValue = nullptr;
    std::atomic<float>* divisionValue = nullptr;
    std::atomic<float>* monoLowValue = nullptr;
    std::atomic<float>* filterCutoffValue = nullptr;
    std::atomic<float>* filterResoValue = nullptr;
    std::atomic<float>* filterEnvValue = nullptr;
    std::atomic<float>* filterModeValue = nullptr;
    std::atomic<float>* filterOnValue = nullptr;
    std::atomic<float>* gritDriveValue = nullptr;
    std::atomic<float>* gritCharValue = nullptr;
    std::atomic<float>* gritMixValue = nullptr;
    std::atomic<float>* gritOnValue = nullptr;
    std::atomic<float>* octSubValue = nullptr;
    std::atomic<float>* octUpValue = nullptr;
    std::atomic<float>* octOnValue = nullptr;
    std::atomic<float>* chorusDepthValue = nullptr;
    std::atomic<float>* chorusRateValue = nullptr;
    std::atomic<float>* chorusMixValue = nullptr;
    std::atomic<float>* chorusOnValue = nullptr;
    std::atomic<float>* phaserRateValue = nullptr;
    std::atomic<float>* phaserDepthValue = nullptr;
    std::atomic<float>* phaserMixValue = nullptr;
    std::atomic<float>* phaserOnValue = nullptr;

    RigParams snapshotParameters() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakkorProcessor)
};
