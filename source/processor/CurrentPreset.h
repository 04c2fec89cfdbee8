#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

// The preset the processor's settings came from: its name, whether it is a factory or a user
// preset, and whether any of the 43 settings has moved since it was loaded or saved. Message
// thread, but for the saved state, which hosts may save and restore from another thread.
// Listeners (the window, the host's program name) get a change message, on the message thread,
// when the name, the kind or the modified mark changes.
class CurrentPreset : public juce::ChangeBroadcaster,
                      private juce::Timer
{
public:
    enum class Kind
    {
        none,
        factory,
        user
    };

    explicit CurrentPreset (juce::AudioProcessorValueTreeState& parameters);
    ~CurrentPreset() override;

    Kind getKind() const;
    bool isSet() const { return getKind() != Kind::none; }
    bool isUser() const { return getKind() == Kind::user; }
    // Empty when no preset is current.
    juce::String getName() const;
    // A user preset's file, relative to the preset folder with '/' between folders
    // ("Live/Solo.brakkorpreset"); empty for a factory preset.
    juce::String getRelativePath() const;
    // Whether the settings differ from those the preset was loaded or saved with.
    bool isModified() const;

    // The settings as they are now are the preset's: called after loading or saving one.
    void setFactory (const juce::String& presetName);
    void setUser (const juce::String& presetName, const juce::String& pathInFolder);
    void clear();
    // The current user preset's file was renamed; the settings it is compared with stay.
    void renameTo (const juce::String& presetName, const juce::String& pathInFolder);

    // The "PRESET" child of a saved state: an invalid tree when no preset is current, so that a
    // state of defaults keeps its bytes.
    juce::ValueTree toSavedState() const;
    // From a restored state's "PRESET" child, after its settings were applied. An invalid or
    // malformed child leaves no preset current.
    void restoreFromSavedState (const juce::ValueTree& child);

    static constexpr const char* savedStateType = "PRESET";

    // Called on the thread of each change of the name, the kind or the file, after it (set before
    // any change).
    std::function<void()> onChange;

private:
    void timerCallback() override;
    void takeSnapshot();
    void set (Kind newKind, const juce::String& newName, const juce::String& newPath, bool forceModified);

    juce::AudioProcessorValueTreeState& parameters;
    juce::CriticalSection lock;
    std::vector<std::atomic<float>*> live;
    std::vector<float> snapshot;

    Kind kind = Kind::none;
    juce::String name, relativePath;
    // A state saved while modified stays modified after it is reopened.
    bool modifiedWhenRestored = false;
    std::atomic<bool> lastReportedModified { false };

    JUCE_DECLARE_NON_COPYABLE (CurrentPreset)
};
