#pragma once

// The cabinet FIR on the guitar voice: runs the response it is given (Cabinet.h builds one at
// every preparation), each channel with its own history, and the path's make-up gain.

#include "engine/Cabinet.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <utility>
#include <vector>

class CabinetFir
{
public:
    struct State
    {
        std::vector<float> response; // taps at the engine's rate; none runs the gain alone
        bool on = true;

        // Running; they answer only to preparation. The last taps - 1 inputs, then room for one
        // run (cabinet::historyLength).
        std::vector<float> history[2];
    };

    // Takes the response to run and sizes both histories for it, cleared.
    void prepare (std::vector<float>&& taps)
    {
        state.response = std::move (taps);
        for (auto& h : state.history)
            h.assign (cabinet::historyLength (state.response.size()), 0.0f);
    }

    void setParameters (const RigParams& p) noexcept { state.on = p.useCabinetIR; }

    void reset (ClearDepth depth) noexcept
    {
        if (depth == ClearDepth::running)
            return;
        for (auto& h : state.history)
            std::fill (h.begin(), h.end(), 0.0f);
    }

    bool isOn() const noexcept { return state.on; }

    // Channel c's guitar signal, len samples (at most a chunk), through the response and the gain.
    void run (float* data, int c, int len) noexcept
    {
        if (! state.response.empty())
            cabinet::firRun (state.response.data(), (int) state.response.size(), state.history[c].data(), data, len);
        for (int i = 0; i < len; ++i)
            data[i] = 1.95f * data[i];
    }

    // Read-only, for tests and tools.
    const State& getState() const noexcept { return state; }

private:
    State state;
};
