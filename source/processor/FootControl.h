#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "processor/MidiStream.h"

#include <functional>
#include <map>
#include <vector>

class BrakkorProcessor;

// The standalone program played from a MIDI foot controller: a program change loads the preset
// of that number in the preset menu's order (factory presets first, then the user's), and a
// learned controller moves its setting over the setting's whole range. What was learned, and the
// channel listened to, live in the program's settings, never in a state or a preset.
//
// MIDI arrives as raw bytes on the device threads (handleIncomingMidiMessage) and on the JACK
// process thread (getStreamQueue); both only queue them. Parsing and everything after it happen
// on the message thread, which changes settings in gestures as the player's hand does: a pedal
// movement is one gesture, which ends when the pedal has rested for gestureRestMs.
class FootControl : public juce::MidiInputCallback,
                    private juce::Timer
{
public:
    // settings may be null (nothing is kept). currentProcessor gives the processor that MIDI acts
    // on, or nullptr while there is none (the standalone program replaces it on a reset).
    FootControl (juce::PropertySet* settings, std::function<BrakkorProcessor*()> currentProcessor);
    ~FootControl() override;

    // The standalone program's instance, which its windows offer to learn from, or nullptr (in
    // the plug-ins). Message thread.
    static FootControl* getInstance();
    void makeInstance();

    // From the framework's MIDI inputs: any device thread, one at a time or not.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    // For one more input that delivers raw bytes from a single thread (JACK MIDI).
    MidiByteQueue& getStreamQueue() noexcept { return streamQueue; }

    // Reads what the inputs queued and acts on it; the timer calls it every few milliseconds.
    void processPending();
    // Acts on one complete message (message thread).
    void handleMessage (const juce::MidiMessage&);

    // 0 listens to every channel, 1 to 16 to that channel only.
    int getChannel() const noexcept { return channel; }
    void setChannel (int newChannel);

    // The next controller that arrives is assigned to parameterId (taking it from any setting
    // that had it), and the setting follows it from then on.
    void startLearning (const juce::String& parameterId);
    void cancelLearning();
    const juce::String& getLearning() const noexcept { return learning; }
    // The controller number that moves parameterId, or -1.
    int getController (const juce::String& parameterId) const;
    void forget (const juce::String& parameterId);
    // Controller number to parameter id.
    const std::map<int, juce::String>& getAssignments() const noexcept { return assignments; }

    // Settings keys in the program's properties file.
    static constexpr const char* assignmentsKey = "midiLearn";
    static constexpr const char* channelKey = "midiChannel";
    static constexpr int gestureRestMs = 300;

private:
    void timerCallback() override;
    void loadSettings();
    void saveSettings();
    void loadProgram (BrakkorProcessor&, int number);
    void moveSetting (BrakkorProcessor&, const juce::String& parameterId, int value);
    void endGestures (bool onlyRested);

    juce::PropertySet* settings;
    std::function<BrakkorProcessor*()> currentProcessor;

    juce::SpinLock deviceWriters; // the device threads take turns; none of them is an audio thread
    MidiByteQueue deviceQueue, streamQueue;
    MidiByteParser parser;

    int channel = 0;
    juce::String learning;
    std::map<int, juce::String> assignments;

    struct OpenGesture
    {
        juce::RangedAudioParameter* parameter;
        juce::uint32 lastMove;
    };
    BrakkorProcessor* gestureProcessor = nullptr;
    std::vector<OpenGesture> gestures;

    JUCE_DECLARE_NON_COPYABLE (FootControl)
};
