#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/Nonblocking.h"

#include <array>
#include <cstdint>
#include <optional>

// MIDI events as raw bytes from one input (a device thread or the JACK process callback) to the
// message thread: one writer, one reader, no lock and no allocation on either side. Each event
// keeps its bounds, so that a broken one cannot spoil the next.
class MidiByteQueue
{
public:
    // Queues one event, or nothing when it does not fit or is longer than maxEventSize (system
    // exclusive messages, of no use here). Returns whether it was queued.
    bool push (const std::uint8_t* bytes, int size) noexcept BRAKKOR_NONBLOCKING;

    // Reader side: the next event's bytes into dest (maxEventSize of room), and its size; 0 when
    // the queue is empty.
    int pop (std::uint8_t* dest) noexcept;

    static constexpr int capacity = 4096;
    static constexpr int maxEventSize = 255;

private:
    juce::AbstractFifo fifo { capacity };
    std::array<std::uint8_t, capacity> buffer {};
};

// Reads the channel messages in one event the way a MIDI cable is read: real-time bytes anywhere,
// running status, system messages skipped. A data byte without a status, a message cut short by
// the next status byte or by the end of the event, and the inside of a system-exclusive message
// are dropped; nothing carries over into the next event.
class MidiByteParser
{
public:
    // The completed channel message, if this byte finished one.
    std::optional<juce::MidiMessage> feed (std::uint8_t byte);
    void endOfEvent() noexcept;

private:
    std::uint8_t status = 0; // the running status; 0 while none applies
    std::array<std::uint8_t, 2> data {};
    int have = 0;
    int need = 0;
};
