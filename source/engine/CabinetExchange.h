#pragma once

// Cabinet responses prepared away from the audio thread and handed to it without a lock: one
// waiting to be taken, one given back to be freed by the side that prepared it.

#include "engine/Cabinet.h"

#include <atomic>
#include <memory>

namespace cabinet
{
// A response ready to run at one engine rate: its taps and both channels' FIR histories, all
// allocated where it was prepared.
struct PreparedResponse
{
    double sampleRate = 0.0;
    std::vector<float> taps;
    std::vector<float> history[2];
};

// The response at sampleRate from a user's file, or with no file the one "cab.wav" in
// legacyFolder or the built-in chain gives (buildResponse), with cleared histories.
std::unique_ptr<PreparedResponse> prepareResponse (const FileResponse* file, const juce::File& legacyFolder,
                                                   double sampleRate);

// One producer side (never the audio thread; callers on several threads serialise it themselves)
// and the audio thread. The audio thread takes a response only while the one it gave back before
// has been collected, so it never has to free anything.
class Exchange
{
public:
    Exchange() = default;
    ~Exchange() { clear(); }

    // Producer: frees what was given back, then leaves `response` waiting in place of any
    // response not yet taken.
    void post (std::unique_ptr<PreparedResponse> response)
    {
        delete given.exchange (nullptr);
        delete waiting.exchange (response.release());
    }

    // Producer, while no block is processed (or at the end): drops everything.
    void clear()
    {
        delete given.exchange (nullptr);
        delete waiting.exchange (nullptr);
    }

    // Audio thread: the response waiting, or null. Each one taken goes back through giveBack.
    PreparedResponse* take() noexcept
    {
        if (given.load (std::memory_order_acquire) != nullptr)
            return nullptr;
        return waiting.exchange (nullptr, std::memory_order_acq_rel);
    }

    // Audio thread: hands a taken response (or what it now holds) back for freeing.
    void giveBack (PreparedResponse* response) noexcept { given.store (response, std::memory_order_release); }

private:
    std::atomic<PreparedResponse*> waiting { nullptr }, given { nullptr };

    JUCE_DECLARE_NON_COPYABLE (Exchange)
};
} // namespace cabinet
