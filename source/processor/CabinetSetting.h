#pragma once

#include <array>
#include <atomic>
#include <functional>

#include "engine/RigEngine.h"
#include "processor/CabinetChoice.h"

// The processor's cabinet choice and the responses it gives its engines (the one that plays and
// the one for offline renders at another factor), each at its own rate. A new choice is turned
// into responses on the thread that makes it (the editor's, a state restore's) and handed to the
// audio thread through each engine's exchange; the audio thread only reads whether the stage is
// on. Every change of the choice sends a change message.
class CabinetSetting : public juce::ChangeBroadcaster
{
public:
    CabinetSetting (RigEngine& playing, RigEngine& offline) : engines { { { &playing }, { &offline } } } {}

    CabinetChoice get() const;

    // Any thread but the audio thread.
    void set (CabinetChoice newChoice);

    // After each preparation of one of the engines, before its first block at that rate; an
    // engine out of use gets no responses until it is prepared for use again.
    void prepared (RigEngine& engine, bool inUse);

    // Audio thread: whether the response stage runs. A response posted before the stage was
    // switched on is visible to the block that sees it on.
    bool isOn() const noexcept { return on.load (std::memory_order_acquire); }

    // Called on the thread of each change of the choice, after it (set before any change).
    std::function<void()> onChange;

private:
    struct Fed
    {
        RigEngine* engine;
        double rate = 0.0; // of its last preparation for use; 0 while out of use
    };

    void post (const Fed&) const;

    std::array<Fed, 2> engines;
    juce::CriticalSection lock; // never taken on the audio thread
    CabinetChoice choice;
    std::atomic<bool> on { false };

    JUCE_DECLARE_NON_COPYABLE (CabinetSetting)
};
