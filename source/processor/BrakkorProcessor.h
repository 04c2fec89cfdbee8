#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <mutex>

#include "engine/RigEngine.h"
#include "processor/CabinetSetting.h"
#include "processor/Comparison.h"
#include "processor/CurrentPreset.h"
#include "processor/EnginePath.h"
#include "processor/LevelMeter.h"
#include "processor/LiveValues.h"
#include "processor/ParameterTable.h"
#include "processor/QualitySettings.h"
#include "processor/Tuner.h"
#include "processor/UndoHistory.h"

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
    // The dry signal, delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) BRAKKOR_NONBLOCKING override;
    using juce::AudioProcessor::processBlockBypassed;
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

    // The bypass: the VST3 host's own bypass parameter, mirrored from LV2's lv2:enabled, the
    // window's switch in every format. Not one of the settings: it is in no saved state, preset
    // or undo step. Bypassed, the output crossfades to the dry signal delayed by the latency.
    juce::AudioParameterBool* getBypassParameter() const override { return bypass.get(); }
    // The id hashes to the VST3 id the wrapper gave the bypass it added before the processor had
    // one ('byps'), so hosts' sessions find their bypass where it was.
    static constexpr const char* bypassId = "bypass_xhbfkwj";
    // How long a switch of the bypass is crossfaded.
    static constexpr double bypassFadeSeconds = 0.02;

    // The oversampling settings (message thread). A change while prepared prepares again at once,
    // with processing suspended, and reports the new latency: the larger of the two factors'
    // latencies, so that it stays when the host switches between realtime and offline.
    quality::Settings getQualitySettings() const;
    void setQualitySettings (const quality::Settings&);

    // The factor the next block runs at: the offline one while the host renders offline.
    int getProcessingFactor() const noexcept;

    juce::AudioProcessorValueTreeState parameters;
    RigEngine engine; // at the factor while playing

    // Every parameter's live value, each in its field of the record with its conversion; the
    // transport fields keep their initial values.
    RigParams snapshotParameters() const;

    // The preset the settings came from (its name, factory or user, modified since).
    CurrentPreset& getCurrentPreset() noexcept { return currentPreset; }

    // The cabinet choice (off, built-in or the user's file), carried in the saved state.
    CabinetSetting& getCabinetSetting() noexcept { return cabinetSetting; }

    // The tuner, its reference pitch and mute switch (carried in the saved state).
    Tuner& getTuner() noexcept { return tuner; }

    // The levels of the input (after the trim) and of the output, for the window's meters, and
    // whether the noise gate is shut or shutting (its lamp). Written by the audio thread.
    LevelMeter& getInputMeter() noexcept { return inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    bool isGateClosing() const noexcept { return gateClosing.load (std::memory_order_relaxed); }

    // The A/B slots, carried in the saved state.
    Comparison& getComparison() noexcept { return comparison; }

    // The window's undo and redo, for the session; not saved.
    UndoHistory& getUndoHistory() noexcept { return undoHistory; }

private:
    int preparePaths(); // returns the latency to report

    // The settings a host saves that are no parameters (the quality settings, the cabinet, the
    // current preset): a change the host did not make itself marks its project modified.
    struct OutsideParameters
    {
        quality::Settings quality;
        CabinetChoice cabinet;
        CurrentPreset::Kind presetKind = CurrentPreset::Kind::none;
        juce::String presetName, presetFile;

        bool operator== (const OutsideParameters& o) const
        {
            return quality == o.quality && cabinet == o.cabinet && presetKind == o.presetKind && presetName == o.presetName
                   && presetFile == o.presetFile;
        }
    };
    OutsideParameters outsideParameters() const;
    void reportOutsideParameters();

    // Held by preparation (the host's or a settings change's), never by the audio thread.
    mutable std::mutex preparing;
    quality::Settings qualitySettings;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;

    RigEngine offlineEngine; // used only when the offline factor differs
    EnginePath playingPath, offlinePath;
    bool hasOfflinePath = false;
    const EnginePath* lastPath = nullptr;

    // The offline path runs while the host renders offline, when there is one.
    bool usesOfflinePath() const noexcept { return hasOfflinePath && isNonRealtime(); }
    SampleDelay bypassDelay;
    std::unique_ptr<juce::AudioParameterBool> bypass;
    // The input of each block, delayed by the latency: what a bypassed block plays.
    juce::AudioBuffer<float> dryScratch;
    float bypassMix = 0.0f; // 0: the rig, 1: the dry signal
    float bypassStep = 1.0f;
    // Whether the dry delay holds the input of the blocks before (an oversized block skips it).
    bool dryIsCurrent = true;
    // The first block after preparation starts as it is asked to, with no fade.
    bool bypassJustPrepared = true;
    void mixBypass (juce::AudioBuffer<float>& mainBus, int numSamples, bool hasDry) noexcept;

    // Live parameter values in the order of the parameter table, read once per block by the
    // block driver without locks.
    std::array<std::atomic<float>*, parametertable::numParameters> liveValues {};
    livevalues::Keeper liveValueKeeper { parameters };
    CurrentPreset currentPreset { parameters };
    CabinetSetting cabinetSetting { engine, offlineEngine };
    Tuner tuner { wrapperType == wrapperType_Standalone };
    LevelMeter inputMeter, outputMeter;
    std::atomic<bool> gateClosing { false };

    Comparison comparison { *this };
    UndoHistory undoHistory { *this, comparison };

    std::mutex outsideLock;
    OutsideParameters knownOutside; // as the host last saw them
    bool restoring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakkorProcessor)
};
