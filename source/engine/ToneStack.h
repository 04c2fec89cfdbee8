#pragma once

// Tone stack: body peak, presence peak, cabinet low-pass, in that order. Their designs follow
// the knobs at block rate, written into coefficient sets that both channels share.

#include "engine/Biquad.h"
#include "engine/DesignHelpers.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <cmath>
#include <type_traits>

class ToneStack
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    struct State
    {
        // The sets that both channels' filters share, rewritten in place; second-order
        // pass-through sets at first, so that the filters never change order later.
        Coefficients::Ptr cabCoefficients { new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f) };
        Coefficients::Ptr bodyCoefficients { new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f) };
        Coefficients::Ptr presenceCoefficients { new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f) };
        float cabHz = 18000.0f, bodyDb = 0.0f, presenceDb = 0.0f; // wanted designs
        float lastCabHz = -1.0f, lastBodyDb = 999.0f, lastPresenceDb = 999.0f; // designs in the sets

        // Running; they answer only to preparation.
        RigBiquad cabFilter[2], bodyFilter[2], presenceFilter[2];
    };

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        for (int c = 0; c < 2; ++c)
        {
            state.cabFilter[c].coefficients = state.cabCoefficients;
            state.bodyFilter[c].coefficients = state.bodyCoefficients;
            state.presenceFilter[c].coefficients = state.presenceCoefficients;
        }
        // Values no update can want, so that the first block designs all three filters.
        state.lastCabHz = -1.0f;
        state.lastBodyDb = 999.0f;
        state.lastPresenceDb = 999.0f;
    }

    void setParameters (const RigParams& p, const KnobAmounts& k) noexcept
    {
        state.cabHz = (3500.0f * k.bite + 1700.0f) * p.cabTrim;
        state.bodyDb = 7.0f * k.drive + p.bodyDb;
        state.presenceDb = -2.0f * k.fuzz + 5.0f * k.bite + p.presenceDb;
    }

    void reset (ClearDepth depth) noexcept
    {
        if (depth == ClearDepth::running)
            return;
        for (int c = 0; c < 2; ++c)
        {
            state.cabFilter[c].reset();
            state.bodyFilter[c].reset();
            state.presenceFilter[c].reset();
        }
    }

    // Once per block, before its runs: writes new designs into the shared coefficient sets. The
    // assignment reuses the set's storage, so nothing is allocated on the audio thread. Any move
    // builds: waiting for moves to add up would leave a design short of a control that stops,
    // and the sound would depend on how the controls got there (set by a host while running or
    // before the first block, as a reopened project does).
    void startBlock() noexcept
    {
        using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
        using rigdesign::belowNyquist;
        const auto peakGain = [] (float db) { return std::max (rigdesign::dbToGain (db), 1.0e-15f); };

        if (std::abs (state.cabHz - state.lastCabHz) > 0.0f)
        {
            state.lastCabHz = state.cabHz;
            const float hz = belowNyquist (juce::jlimit (1500.0f, 19000.0f, state.cabHz), rate);
            *state.cabCoefficients = Designs::makeLowPass (rate, hz, 0.9f);
        }

        if (std::abs (state.bodyDb - state.lastBodyDb) > 0.0f)
        {
            state.lastBodyDb = state.bodyDb;
            *state.bodyCoefficients = Designs::makePeakFilter (rate, belowNyquist (95.0f, rate), 0.8f, peakGain (state.bodyDb));
        }

        if (std::abs (state.presenceDb - state.lastPresenceDb) > 0.0f)
        {
            state.lastPresenceDb = state.presenceDb;
            *state.presenceCoefficients = Designs::makePeakFilter (rate, belowNyquist (900.0f, rate), 0.7f, peakGain (state.presenceDb));
        }
    }

    // Once per block, after its runs.
    void endBlock() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            state.bodyFilter[c].snapToZero();
            state.presenceFilter[c].snapToZero();
            state.cabFilter[c].snapToZero();
        }
    }

    // The three filters in turn over k.y.
    template <int N>
    void run (RigChunk& k, int len) noexcept
    {
#if BRAKKOR_CHAIN_PAIR
        run<N> (k, len, NoHandOver {});
#else
        runChains<N> (k, len);
#endif
    }

#if BRAKKOR_CHAIN_PAIR
    // The same, with both channels of each finished sample handed to then (i, y) (Biquad.h).
    template <int N, typename Then>
    void run (RigChunk& k, int len, Then&& then) noexcept
    {
        static_assert (N == 2 || std::is_same_v<std::decay_t<Then>, NoHandOver>);
        if constexpr (N == 2)
        {
            RigBiquad* const chains[2][3] = { { &state.bodyFilter[0], &state.presenceFilter[0], &state.cabFilter[0] },
                                              { &state.bodyFilter[1], &state.presenceFilter[1], &state.cabFilter[1] } };
            float* const data[2] = { k.y[0], k.y[1] };
            processChainPair<3> (chains, data, len, then);
        }
        else
        {
            runChains<N> (k, len);
        }
    }
#endif

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    double rate = 48000.0;
    State state;

    template <int N>
    void runChains (RigChunk& k, int len) noexcept
    {
        RigBiquad* chains[(size_t) N][3];
        float* data[(size_t) N];
        for (int c = 0; c < N; ++c)
        {
            chains[c][0] = &state.bodyFilter[c];
            chains[c][1] = &state.presenceFilter[c];
            chains[c][2] = &state.cabFilter[c];
            data[c] = k.y[c];
        }
        processChains (chains, data, len);
    }
};
