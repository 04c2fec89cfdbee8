#pragma once

#include <juce_events/juce_events.h>

#include "processor/MidiStream.h"

#include <atomic>
#include <memory>

// A JACK MIDI input port for the standalone program, "Brakkor MIDI:in", whose events go to a
// queue as raw bytes. The framework reaches JACK only for audio, so this is a client of its own,
// with the JACK library loaded at run time as the framework loads it: without JACK installed or
// running the program starts all the same, and the port appears once a server runs (it is
// looked for every two seconds, and again after the server went away). Message thread.
class JackMidiInput : private juce::Timer
{
public:
    explicit JackMidiInput (MidiByteQueue& destination);
    ~JackMidiInput() override;

    bool isOpen() const noexcept;

    static constexpr const char* clientName = "Brakkor MIDI";
    static constexpr const char* portName = "in";

private:
    struct Client;

    void timerCallback() override;
    void open();
    void close();

    MidiByteQueue& queue;
    std::unique_ptr<Client> client;
};
