#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "processor/MidiStream.h"

#include <atomic>
#include <memory>

// A JACK MIDI input port for the standalone program, "Brakkor MIDI:in", whose events go to a
// queue as raw bytes. The framework reaches JACK only for audio, so this is a client of its own,
// with the JACK library loaded at run time as the framework loads it: without JACK installed or
// running the program starts all the same, and the port appears once a server runs (it is
// looked for every second, and again after the server went away). The sources the player
// ticked in the settings dialog are remembered in the program's settings and connected again
// whenever they or the port appear. Message thread.
class JackMidiInput : private juce::Timer
{
public:
    // settings may be null (no source is remembered).
    JackMidiInput (MidiByteQueue& destination, juce::PropertySet* settings);
    ~JackMidiInput() override;

    bool isOpen() const noexcept;

    // Every JACK MIDI output there is ("client:port"); empty while no server runs.
    juce::StringArray getSources() const;
    bool isConnected (const juce::String& source) const;
    // Connects or disconnects a source and remembers the choice.
    void setConnected (const juce::String& source, bool shouldBeConnected);

    static constexpr const char* clientName = "Brakkor MIDI";
    static constexpr const char* portName = "in";
    static constexpr const char* settingsKey = "jackMidiInputs";

private:
    struct Client;

    void timerCallback() override;
    void open();
    void close();
    void connectRemembered();

    MidiByteQueue& queue;
    juce::PropertySet* settings;
    juce::StringArray remembered;
    juce::StringArray present; // the sources seen at the last look, so that only new ones are connected
    std::unique_ptr<Client> client;
};
