#pragma once

// Input section, first in the chain: the input trim and the noise gate, on the input before the
// rig and before the dry signal of the mix is taken. At 0 dB trim with the gate off it touches
// nothing, so the rig hears the input bit for bit.

#include "engine/ExactCompare.h"
#include "engine/DesignHelpers.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>

// Kept out of the chain's flattened loops, which then carry only the test for the defaults.
#if defined(__GNUC__) || defined(__clang__)
 #define BRAKKOR_GATE_NOINLINE __attribute__ ((noinline))
#elif defined(_MSC_VER)
 #define BRAKKOR_GATE_NOINLINE __declspec (noinline)
#else
 #define BRAKKOR_GATE_NOINLINE
#endif

class InputGate
{
public:
    // The gate closes only when the input has stayed this far under its threshold for the hold
    // time: a note that wobbles around the threshold does not chatter, and the hold outlasts the
    // longest gap between the peaks of a low B's cycle (32 ms).
    static constexpr float hysteresisDb = 6.0f;
    static constexpr float holdSeconds = 0.05f;
    static constexpr float attackSeconds = 0.001f;
    // The release is the time the gain takes to fall 60 dB; under -100 dB it is silence.
    static constexpr float releaseDepth = 0.001f;
    static constexpr float silentGain = 0.00001f;

    struct State
    {
        rigdesign::Smoothed trimGain;
        bool gateOn = false;
        float openLevel = 1.0f, closeLevel = 0.5f; // linear, after the trim
        float releaseCoeff = 0.999f;               // gain factor per sample while closing
        float attackStep = 1.0f / 48.0f;           // gain step per sample while opening
        int holdSamples = 2400;

        // Running (reset() opens the gate).
        bool open = true;
        int holdLeft = 2400;
        float gain = 1.0f;
    };

    InputGate() { state.trimGain.setCurrentAndTargetValue (1.0f); }

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        const float fs = (float) sampleRate;
        state.trimGain.reset (sampleRate, 0.03);
        state.holdSamples = std::max (1, (int) std::lround (holdSeconds * fs));
        state.attackStep = 1.0f / std::max (1.0f, attackSeconds * fs);
    }

    void setParameters (const RigParams& p) noexcept
    {
        using namespace rigdesign;
        setTarget (state.trimGain, dbToGain (clampTo (p.inputDb, -24.0f, 24.0f)));

        const bool on = p.gateThresholdDb > gateOffDb;
        if (on && ! state.gateOn)
            state.holdLeft = state.holdSamples; // switched on: a note already sounding keeps it open
        state.gateOn = on;
        const float threshold = clampTo (p.gateThresholdDb, gateOffDb, 0.0f);
        state.openLevel = dbToGain (threshold);
        state.closeLevel = dbToGain (threshold - hysteresisDb);
        const float releaseSamples = clampTo (p.gateReleaseMs, 10.0f, 1000.0f) * 0.001f * (float) rate;
        state.releaseCoeff = std::exp (std::log (releaseDepth) / releaseSamples);
    }

    void reset (ClearDepth) noexcept
    {
        state.open = true;
        state.holdLeft = state.holdSamples;
        state.gain = 1.0f;
    }

    // Whether the gate is shut or shutting (the lamp); false while it is off.
    bool isClosing() const noexcept { return state.gateOn && ! state.open; }
    float gateGain() const noexcept { return state.gain; }

    // Trims and gates the run's input k.in of n channels in place.
    void run (RigChunk& k, int n, int len) noexcept
    {
        // At the defaults nothing is left to do.
        if (state.gateOn || ! exact::equal (state.gain, 1.0f) || state.trimGain.isSmoothing() || ! exact::equal (state.trimGain.getTargetValue(), 1.0f))
            trimAndGate (k, n, len);
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    double rate = 48000.0;
    State state;

    BRAKKOR_GATE_NOINLINE void trimAndGate (RigChunk& k, int n, int len) noexcept
    {
        if (state.trimGain.isSmoothing())
        {
            for (int i = 0; i < len; ++i)
            {
                const float g = state.trimGain.getNextValue();
                for (int c = 0; c < n; ++c)
                    k.in[c][i] *= g;
            }
        }
        else if (const float g = state.trimGain.getTargetValue(); ! exact::equal (g, 1.0f))
        {
            for (int c = 0; c < n; ++c)
                for (int i = 0; i < len; ++i)
                    k.in[c][i] *= g;
        }

        if (! state.gateOn && exact::equal (state.gain, 1.0f))
            return;
        gate (k, n, len);
    }

    void gate (RigChunk& k, int n, int len) noexcept
    {
        bool open = state.open;
        int holdLeft = state.holdLeft;
        float gain = state.gain;
        const bool on = state.gateOn;
        const float openLevel = state.openLevel, closeLevel = state.closeLevel;

        for (int i = 0; i < len; ++i)
        {
            if (on)
            {
                const float level = n > 1 ? std::max (std::abs (k.in[0][i]), std::abs (k.in[1][i])) : std::abs (k.in[0][i]);
                if (level >= closeLevel)
                {
                    holdLeft = state.holdSamples;
                    open = open || level >= openLevel;
                }
                else if (holdLeft > 0)
                {
                    --holdLeft;
                }
                else
                {
                    open = false;
                }
            }
            else
            {
                open = true;
            }

            if (open)
                gain = std::min (1.0f, gain + state.attackStep);
            else if ((gain *= state.releaseCoeff) < silentGain)
                gain = 0.0f;

            for (int c = 0; c < n; ++c)
                k.in[c][i] *= gain;
        }

        state.open = open;
        state.holdLeft = holdLeft;
        state.gain = gain;
    }
};
