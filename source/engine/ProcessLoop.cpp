#include "engine/RigEngine.h"

#include "engine/Generators.h"
#include "engine/GritAndFilter.h"
#include "engine/InputDynamics.h"
#include "engine/Modulation.h"
#include "engine/OutputStage.h"
#include "engine/Pump.h"
#include "engine/ToneStack.h"
#include "engine/Voices.h"

#include <cmath>

namespace
{
// The values a smoothed control takes over the next len samples, one step per sample.
inline void nextValues (RigEngine::Smoothed& value, float* out, int len) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill (out, out + len, value.getTargetValue());
        return;
    }
    for (int i = 0; i < len; ++i)
        out[i] = value.getNextValue();
}

// Advances a smoothed control whose values nobody needs right now.
inline void skipValues (RigEngine::Smoothed& value, int len) noexcept
{
    for (int i = 0; i < len && value.isSmoothing(); ++i)
        value.getNextValue();
}

// Smoothed controls move on every sample; their values are written out only for a stage that runs.
inline void advanceValues (bool needed, RigEngine::Smoothed& value, float* out, int len) noexcept
{
    if (needed)
        nextValues (value, out, len);
    else
        skipValues (value, len);
}
} // namespace

void RigEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const int n = std::min (main.getNumChannels(), 2);
    const int numSamples = main.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return;

    updateToneFilters();
    preparePumpBlock();

    float* channel[2] = { main.getWritePointer (0), n > 1 ? main.getWritePointer (1) : nullptr };
    bool overflowed = false;
#if BRAKKOR_AVX2
    if (rigmath::useAvx2)
        processRunsAvx2 (channel, n, numSamples, sidechain, overflowed);
    else
#endif
        processRuns (channel, n, numSamples, sidechain, overflowed);

    flushToneFilters();

    if (overflowed)
        restartAfterOverflow();
}

void RigEngine::processRuns (float* const* channel, int n, int numSamples,
                             const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept
{
    const bool useMonoLow = monoLow && n == 2;
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int len = std::min (chunkSize, numSamples - offset);
        sharedPart (channel, n, offset, len, sidechain);
        float* out[2] = { channel[0] + offset, n > 1 ? channel[1] + offset : nullptr };
        if (n == 2)
            channelChains<2> (len, useMonoLow, out, overflowed);
        else
            channelChains<1> (len, useMonoLow, out, overflowed);
    }
}

#if BRAKKOR_AVX2
void RigEngine::processRunsAvx2 (float* const* channel, int n, int numSamples,
                                 const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept
{
    processRuns (channel, n, numSamples, sidechain, overflowed);
}
#endif

// Everything the channels share, for each sample of the run, in the order of the chain.
void RigEngine::sharedPart (float* const* channel, int n, int offset, int len,
                            const juce::AudioBuffer<float>* sidechain) noexcept
{
    auto& k = chunk;

    // Non-finite input counts as silence, so that it never reaches a state or the dry path.
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < len; ++i)
        {
            const float v = channel[c][offset + i];
            k.in[c][i] = std::isfinite (v) ? v : 0.0f;
        }

    k.fuzzDriveSteady = ! fuzzDrive.isSmoothing();
    nextValues (fuzzDrive, k.fuzzDrive, len);
    nextValues (compThresholdDb, k.compThresholdDb, len);
    nextValues (compRatio, k.compRatio, len);
    nextValues (fuzzLevel, k.fuzzLevel, len);
    nextValues (pumpDepth, k.pumpDepth, len);
    nextValues (outputGain, k.outputGain, len);
    nextValues (mix, k.mix, len);
    nextValues (blend, k.blend, len);
    for (int i = 0; i < len; ++i)
    {
        const float b = k.blend[i];
        k.guitarFactor[i] = 1.5f * b;
        k.bassFactor[i] = 1.0f - 0.4f * b;
        k.outputLevel[i] = 0.17f - 0.07f * b;
    }

    for (int i = 0; i < len; ++i)
        k.peak[i] = n > 1 ? std::max (std::abs (k.in[0][i]), std::abs (k.in[1][i])) : std::abs (k.in[0][i]);

    compressor (len);
    pumpGains (offset, len, sidechain);

    if (monoLow && n == 2)
        monoLowBand (len);

    advanceValues (filterOn, cutoff, k.cutoff, len);
    advanceValues (filterOn, resonance, k.resonance, len);
    advanceValues (filterOn, filterEnvAmount, k.filterEnvAmount, len);
    if (filterOn)
        filterCoefficients (len);

    for (int i = 0; i < len; ++i)
        k.mono[i] = n > 1 ? (k.in[1][i] + k.in[0][i]) / 2.0f : k.in[0][i];

    const bool subRuns = subLevel > 0.001f;
    crossingDetectors (len, octaveOn, subRuns);

    advanceValues (octaveOn, octSub, k.octSub, len);
    advanceValues (octaveOn, octUp, k.octUp, len);
    if (octaveOn)
        octaveGenerator (len);

    advanceValues (gritOn, gritDrive, k.gritDrive, len);
    advanceValues (gritOn, gritMix, k.gritMix, len);

    lfos (len);

    advanceValues (chorusOn, chorusDepth, k.chorusDepth, len);
    advanceValues (chorusOn, chorusMix, k.chorusMix, len);
    advanceValues (phaserOn, phaserDepth, k.phaserDepth, len);
    advanceValues (phaserOn, phaserMix, k.phaserMix, len);

    if (subRuns)
        subGenerator (len);
    else
        std::fill (k.subOut, k.subOut + len, 0.0f);

    if (octFuzzLevel > 0.001f)
        octaveFuzz (len);
    else
        std::fill (k.octFuzzOut, k.octFuzzOut + len, 0.0f);

    voiceShaping (len);
}

// The channel chains for the run, side by side; read the input from the chunk, write to out.
template <int N>
void RigEngine::channelChains (int len, bool useMonoLow, float* const* out, bool& overflowed) noexcept
{
    auto& k = chunk;
    inputAndSplit<N> (len, useMonoLow);

    for (int c = 0; c < N; ++c)
    {
        guitarVoice (c, len);
        float* y = k.y[c];
        for (int i = 0; i < len; ++i)
            y[i] = (y[i] + k.octFuzzOut[i]) * k.fuzzLevel[i];
        if (useCabIR)
        {
            if (! cabIR.empty())
                cabinet::firRun (cabIR.data(), (int) cabIR.size(), cabHistory[c].data(), y, len);
            for (int i = 0; i < len; ++i)
                y[i] = 1.95f * y[i];
        }
    }

    bassVoices<N> (len);
    for (int c = 0; c < N; ++c)
    {
        float* y = k.y[c];
        for (int i = 0; i < len; ++i)
        {
            const float bassSum = 3.0f * k.low[c][i] + k.bass[c][i] + 2.0f * k.subOut[i];
            y[i] = y[i] * k.guitarFactor[i] + bassSum * k.bassFactor[i];
        }
    }

    toneStack<N> (len);
    if (gritOn)
        for (int c = 0; c < N; ++c)
            grit (c, len);
    if (filterOn)
        multimodeFilter<N> (len);
    if (chorusOn)
        for (int c = 0; c < N; ++c)
            chorus (c, len);
    if (phaserOn)
        phaser<N> (len);

    outputStage<N> (len, out, overflowed);
}

template void RigEngine::channelChains<1> (int, bool, float* const*, bool&) noexcept;
template void RigEngine::channelChains<2> (int, bool, float* const*, bool&) noexcept;
