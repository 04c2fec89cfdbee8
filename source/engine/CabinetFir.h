#pragma once

// The cabinet FIR on the guitar voice: runs the response it is given (Cabinet.h builds one at
// every preparation), each channel with its own history, and the path's make-up gain.
//
// A new response (prepared away from the audio thread and posted to the exchange) or the switch
// turned on or off takes effect at a block's start and is crossfaded over fadeSeconds, the old
// and the new path both running meanwhile. The response replaced goes back through the exchange
// when the fade is over, so the audio thread neither allocates nor frees.

#include "engine/ExactCompare.h"
#include "engine/Cabinet.h"
#include "engine/CabinetExchange.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

class CabinetFir
{
public:
    // How long a change of the response or of the switch is crossfaded.
    static constexpr double fadeSeconds = 0.02;

    struct State
    {
        std::vector<float> response; // taps at the engine's rate; none runs the gain alone
        bool on = true;               // as the record asks; the path follows at a block's start

        // Running; they answer only to preparation. The last taps - 1 inputs, then room for one
        // run (cabinet::historyLength).
        std::vector<float> history[2];
    };

    CabinetFir() = default;
    ~CabinetFir() { delete fading; }

    // Takes the response to run and sizes both histories for it, cleared; drops whatever was
    // being faded or waited in the exchange (no block runs during preparation).
    void prepare (std::vector<float>&& taps, double sampleRate)
    {
        state.response = std::move (taps);
        for (auto& h : state.history)
            h.assign (cabinet::historyLength (state.response.size()), 0.0f);
        rate = sampleRate;
        fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
        fadeLeft = 0;
        settled = false;
        delete fading;
        fading = nullptr;
        exchange.clear();
    }

    void setParameters (const RigParams& p) noexcept { state.on = p.useCabinetIR; }

    void reset (ClearDepth depth) noexcept
    {
        if (depth == ClearDepth::running)
            return;
        // The overflow recovery ends a fade at once.
        if (depth == ClearDepth::everything && fadeLeft > 0)
            endRun (fadeLeft);
        for (auto& h : state.history)
            std::fill (h.begin(), h.end(), 0.0f);
    }

    // Where responses prepared elsewhere are posted; the next block takes one.
    cabinet::Exchange& getExchange() noexcept { return exchange; }

    // At a block's start: takes a waiting response and starts a fade when it or the switch
    // changed. The first block after preparation starts as it is asked to, with no fade.
    void startBlock() noexcept
    {
        auto* next = fadeLeft == 0 ? exchange.take() : nullptr;
        if (next != nullptr && ! fits (*next))
        {
            exchange.giveBack (next); // prepared for another rate: never used
            next = nullptr;
        }

        const bool fade = settled && (running || state.on);
        if (! settled)
            running = state.on;
        settled = true;
        if (next == nullptr && (fadeLeft > 0 || state.on == running))
            return;

        if (next != nullptr)
        {
            if (running && state.on)
                carryInputs (*next);
            std::swap (state.response, next->taps);
            for (int c = 0; c < 2; ++c)
                std::swap (state.history[c], next->history[c]);
        }
        else if (state.on)
        {
            // Back on after a pause: what the history holds is long past.
            for (auto& h : state.history)
                std::fill (h.begin(), h.end(), 0.0f);
        }

        if (! fade)
        {
            if (next != nullptr)
                exchange.giveBack (next);
            return;
        }

        fadeFromFir = running;
        fading = next; // the old response when there is one; else the old path ran on the same taps
        running = state.on;
        fadeLeft = fadeLength;
    }

    // Whether run has anything to do in this block.
    bool isOn() const noexcept { return running || fadeLeft > 0; }

    // Channel c's guitar signal, len samples (at most a chunk), through the response and the
    // gain, or during a fade through both paths, mixed from the old to the new.
    void run (float* data, int c, int len) noexcept
    {
        if (fadeLeft == 0)
        {
            runPath (state.response, state.history[c], data, len);
            return;
        }

        std::copy (data, data + len, old);
        if (running)
            runPath (state.response, state.history[c], data, len);
        if (fadeFromFir)
        {
            auto& taps = fading != nullptr ? fading->taps : state.response;
            auto& history = fading != nullptr ? fading->history[c] : state.history[c];
            runPath (taps, history, old, len);
        }
        const int done = fadeLength - fadeLeft;
        const float step = 1.0f / (float) fadeLength;
        for (int i = 0; i < len; ++i)
        {
            const float g = std::min (1.0f, (float) (done + i + 1) * step);
            data[i] = old[i] + g * (data[i] - old[i]);
        }
    }

    // After every channel's run: the fade moves on, and at its end the old response goes back.
    void endRun (int len) noexcept
    {
        if (fadeLeft == 0)
            return;
        fadeLeft = std::max (0, fadeLeft - len);
        if (fadeLeft == 0 && fading != nullptr)
        {
            exchange.giveBack (fading);
            fading = nullptr;
        }
    }

    // Read-only, for tests and tools.
    const State& getState() const noexcept { return state; }

private:
    static void runPath (const std::vector<float>& taps, std::vector<float>& history, float* data, int len) noexcept
    {
        if (! taps.empty())
            cabinet::firRun (taps.data(), (int) taps.size(), history.data(), data, len);
        for (int i = 0; i < len; ++i)
            data[i] = 1.95f * data[i];
    }

    bool fits (const cabinet::PreparedResponse& r) const noexcept
    {
        return exact::equal (r.sampleRate, rate) && ! r.taps.empty() && r.history[0].size() == cabinet::historyLength (r.taps.size())
               && r.history[1].size() == r.history[0].size();
    }

    // The inputs a new response's histories start from: the latest that the running path holds,
    // so that its first outputs are whole convolutions.
    void carryInputs (cabinet::PreparedResponse& next) noexcept
    {
        const auto oldTaps = state.response.size(), newTaps = next.taps.size();
        if (oldTaps == 0 || newTaps == 0)
            return;
        const auto kept = (long) std::min (oldTaps, newTaps) - 1;
        for (int c = 0; c < 2; ++c)
            std::copy (state.history[c].begin() + ((long) oldTaps - 1 - kept), state.history[c].begin() + ((long) oldTaps - 1),
                       next.history[c].begin() + ((long) newTaps - 1 - kept));
    }

    State state;
    cabinet::Exchange exchange;
    cabinet::PreparedResponse* fading = nullptr; // taken from the exchange, given back at the fade's end
    double rate = 0.0;
    bool running = false;   // the path as it runs now, or as a fade ends
    bool fadeFromFir = false;
    bool settled = false;   // false until the first block after preparation
    int fadeLength = 960, fadeLeft = 0;
    alignas (16) float old[RigChunk::size]; // one channel's signal through the path faded out

    JUCE_DECLARE_NON_COPYABLE (CabinetFir)
};
