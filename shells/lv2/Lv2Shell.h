#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "processor/BrakkorProcessor.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

// The LV2 plug-in over the LV2 C API: the processor behind control ports made from the parameter
// table, the saved state through the state extension, the editor as an X11 UI (Lv2Ui.cpp).
namespace lv2shell
{
inline constexpr const char* pluginUri = BRAKKOR_LV2_URI;
inline constexpr const char* uiUri = BRAKKOR_LV2_URI ":UI";
// The state key of every bundle so far: the saved state as the framework's base-64 text.
inline constexpr const char* stateKey = BRAKKOR_LV2_URI ":StateString";
// The one host program earlier bundles listed; a state holding only it changes nothing.
inline constexpr const char* programKey = BRAKKOR_LV2_URI ":Program";

// Port indices. The first eleven are those of earlier bundles; the settings follow in host order,
// their symbols the parameter ids.
enum Port : uint32_t
{
    audioIn1,
    audioIn2,
    sidechainIn1,
    sidechainIn2,
    audioOut1,
    audioOut2,
    eventsIn,
    eventsOut,
    latencyOut,
    freeWheelingIn,
    enabledIn,
    firstParameterPort
};
inline constexpr uint32_t numPorts = firstParameterPort + (uint32_t) parametertable::numParameters;
inline constexpr int numAudioInputs = 4;

// Hosts that give no block length get blocks of at most this many samples.
inline constexpr int fallbackMaxBlock = 4096;

// The data of the host's feature URI, or null when the host does not offer it.
inline const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// Two values of one setting that the host and the plug-in count as the same.
bool sameSetting (const juce::RangedAudioParameter&, float a, float b) noexcept;

// The base-64 text of the framework's MemoryBlock ("size.digits"), refused when its size
// prefix is no plain number or claims more bytes than the text can hold.
std::optional<juce::MemoryBlock> decodeStateText (const char* text, size_t size);

class Plugin : private juce::AudioProcessorListener
{
public:
    // Null when the host lacks a required feature.
    static Plugin* create (double sampleRate, const LV2_Feature* const* features);
    ~Plugin() override;

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function, LV2_State_Handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function, LV2_State_Handle);

    BrakkorProcessor& getProcessor() noexcept { return *processor; }
    juce::RangedAudioParameter& getParameter (int index) const noexcept { return *params[(size_t) index]; }

    // What the UI needs to keep the host's controls and the processor together: the value the
    // audio thread last read from a setting's port (the host's value), and whether the plug-in's
    // own window is in the middle of changing it (then the port's old value must not win).
    float lastPortValue (int index) const noexcept { return portSeen[(size_t) index].load(); }
    void setEditorGesture (int index, bool active) noexcept { editorGesture[(size_t) index].store (active); }
    // The host's lv2:enabled as the audio thread last read it (1 when the host connects no port).
    float lastEnabledValue() const noexcept { return enabledSeen.load(); }

private:
    Plugin (double sampleRate, LV2_URID_Map* map, int maxBlock);

    struct Urids
    {
        LV2_URID atomString, atomSequence, atomObject, atomBlank, atomFloat, atomDouble, atomInt, atomLong,
            stateKey, programKey, stateChanged, timePosition, timeBar, timeBarBeat, timeBeat, timeBeatUnit,
            timeBeatsPerBar, timeBpm, timeSpeed, timeFrame;
    };

    // The host's transport as the last time:Position gave it, moved on by every block.
    class PlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        void update (const Urids&, const LV2_Atom_Object*) noexcept;
        void advance (uint32_t numSamples, double sampleRate) noexcept;

    private:
        bool known = false;
        double bpm = 120.0, beats = 0.0, beatUnit = 4.0, speed = 0.0;
        int64_t frame = 0;
    };

    void readEvents() noexcept;
    void applyControlPorts() noexcept;
    void writeEvents() noexcept;
    void process (int offset, int numSamples) noexcept;
    void silence (int offset, int numSamples) noexcept;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    // The framework first (its message loop), then what runs on it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::shared_ptr<void> messageLoop;
    std::unique_ptr<BrakkorProcessor> processor;
    std::array<juce::RangedAudioParameter*, parametertable::numParameters> params {};

    LV2_URID_Map* map;
    Urids urids;
    double sampleRate;
    int maxBlock;
    bool hasRun = false;
    PlayHead playHead;

    std::array<float*, numPorts> ports {};
    std::array<std::atomic<float>, parametertable::numParameters> portSeen;
    std::array<std::atomic<bool>, parametertable::numParameters> editorGesture;
    std::atomic<bool> stateChanged { false };
    std::atomic<float> enabledSeen { 1.0f };

    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
};
} // namespace lv2shell
