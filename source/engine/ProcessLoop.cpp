#include "engine/RigEngine.h"

#include <cmath>

void RigEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const int n = std::min (main.getNumChannels(), 2);
    const int numSamples = main.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return;

    toneStack.startBlock();
    pump.startBlock();
    cabinetFir.startBlock();

    float* channel[2] = { main.getWritePointer (0), n > 1 ? main.getWritePointer (1) : nullptr };
    bool overflowed = false;
#if BRAKKOR_AVX2
    if (rigmath::useAvx2)
        processRunsAvx2 (channel, n, numSamples, sidechain, overflowed);
    else
#endif
        processRuns (channel, n, numSamples, sidechain, overflowed);

    toneStack.endBlock();

    // A finite but enormous input can still overflow a state; start clean rather than stay silent.
    if (overflowed)
        resetStages (ClearDepth::everything);
}

void RigEngine::processRuns (float* const* channel, int n, int numSamples,
                             const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept
{
    const bool useMonoLow = inputDynamics.monoLow() && n == 2;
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

    // The input section: the rig and the dry signal of the mix both take the trimmed, gated input.
    inputGate.run (k, n, len);

    // The smoothed controls of the stages that run on every sample.
    inputDynamics.controls (k, len);
    pump.controls (k, len);
    voices.controls (k, len);
    outputStage.controls (k, len);

    gritAndFilter.controls (k, len);

    for (int i = 0; i < len; ++i)
        k.peak[i] = n > 1 ? std::max (std::abs (k.in[0][i]), std::abs (k.in[1][i])) : std::abs (k.in[0][i]);

    for (int i = 0; i < len; ++i)
        k.mono[i] = n > 1 ? (k.in[1][i] + k.in[0][i]) / 2.0f : k.in[0][i];

    const bool filter = gritAndFilter.filterOn(), tempo = pump.tempoOnly (sidechain);
    rigdesign::withFlags ([this, len] (auto... on) { followers<decltype (on)::value...> (len); },
                          filter, tempo, generators.octaveRuns(), generators.subRuns(), generators.fuzzRuns());

    inputDynamics.compressor (k, len, n, inputDynamics.monoLow() && n == 2); // with the high-pass and the shared low band
    if (tempo)
        pump.duckFromPhases (k, len);
    else
        pump.run (k, offset, len, sidechain);
    if (filter)
        gritAndFilter.filterCoefficients (k, len);

    generators.controls (k, len);
    generators.shape (k, len);
    modulation.controls (k, len);
    voices.shaping (k, len);
}

// The followers of stages that share nothing but the run, in one loop: the LFOs' phases, the
// filter's envelope (while the filter is on), the pump's tempo phase (while no external
// sidechain leads it) and the generators' detectors and followers (those of the octave, the sub
// and the octave fuzz that run). Each keeps its own order of samples; their recursions overlap.
template <bool Filter, bool Tempo, bool Octave, bool Sub, bool Fuzz>
void RigEngine::followers (int len) noexcept
{
    constexpr bool front = Octave || Sub || Fuzz;
    auto& k = chunk;
    auto lfo = modulation.phaseSteps();
    auto envelope = gritAndFilter.envelopeSteps();
    auto pumpPhase = pump.phaseSteps();
    auto generatorSteps = generators.frontSteps<Octave, Sub, Fuzz>();
    for (int i = 0; i < len; ++i)
    {
        lfo (k, i);
        if constexpr (Filter)
            envelope (k, i);
        if constexpr (Tempo)
            pumpPhase (k, i);
        if constexpr (front)
            generatorSteps (k, i);
    }
    modulation.keep (lfo);
    if constexpr (Filter)
        gritAndFilter.keep (envelope);
    if constexpr (Tempo)
        pump.keep (pumpPhase);
    if constexpr (front)
        generators.keep (generatorSteps);
}

// The filters of two stages that share nothing but the run, in one loop: the generators' filters
// behind their shapers (while the sub or the octave fuzz runs) and the bass voice's low-pass and
// growl band-pass. Their recursions overlap.
template <int N>
void RigEngine::generatorAndBassFilters (int len) noexcept
{
    auto& k = chunk;
#if BRAKKOR_CHAIN_PAIR
    if (len <= 0)
        return;
    auto darken = voices.darkenSteps<N>();
    if (generators.backRuns())
    {
        auto back = generators.backSteps();
        back.start (k);
        darken.start (k);
        for (int i = 1; i < len; ++i)
        {
            back (k, i);
            darken (k, i);
        }
        back.finish (k, len);
        darken.finish (k, len);
        generators.keep (back);
    }
    else
    {
        darken.start (k);
        for (int i = 1; i < len; ++i)
            darken (k, i);
        darken.finish (k, len);
    }
    voices.keep (darken);
#else
    generators.back (k, len);
#endif
}

// The channel chains for the run, side by side; read the input from the chunk, write to out.
template <int N>
void RigEngine::channelChains (int len, bool useMonoLow, float* const* out, bool& overflowed) noexcept
{
    auto& k = chunk;
    inputDynamics.split<N> (k, len, useMonoLow, generators.octaveOn());
    generatorAndBassFilters<N> (len);

    for (int c = 0; c < N; ++c)
    {
        voices.guitar (k, c, len);
        float* y = k.y[c];
        for (int i = 0; i < len; ++i)
            y[i] = (y[i] + k.octFuzzOut[i]) * k.fuzzLevel[i];
        if (cabinetFir.isOn())
            cabinetFir.run (y, c, len);
    }
    cabinetFir.endRun (len);

    voices.bass<N> (k, len);
    for (int c = 0; c < N; ++c)
    {
        float* y = k.y[c];
        for (int i = 0; i < len; ++i)
        {
            const float bassSum = 3.0f * k.low[c][i] + k.bass[c][i] + 2.0f * k.subOut[i];
            y[i] = y[i] * k.guitarFactor[i] + bassSum * k.bassFactor[i];
        }
    }

    const bool grit = gritAndFilter.gritOn(), filter = gritAndFilter.filterOn();
    const bool chorus = modulation.chorusOn(), phaser = modulation.phaserOn();
#if BRAKKOR_CHAIN_PAIR
    if constexpr (N == 2)
    {
        // The output stage's lift takes each sample from the last stage before it that finishes
        // one sample at a time (the tone stack, the filter or the phaser), in that stage's loop,
        // so that their recursions overlap; after the grit or the chorus it runs on its own.
        enum class Last { toneStackStage, gritStage, filterStage, chorusStage, phaserStage };
        const Last last = phaser ? Last::phaserStage : chorus ? Last::chorusStage : filter ? Last::filterStage : grit ? Last::gritStage : Last::toneStackStage;
        auto lift = outputStage.liftSteps();
        const auto handOver = [&k, &lift] (int i, __m128 y) noexcept { lift (k, i, y); };
        if (last == Last::toneStackStage)
            toneStack.run<N> (k, len, handOver);
        else
            toneStack.run<N> (k, len);
        if (grit)
            for (int c = 0; c < N; ++c)
                gritAndFilter.grit (k, c, len);
        if (last == Last::filterStage)
            gritAndFilter.filter<N> (k, len, handOver);
        else if (filter)
            gritAndFilter.filter<N> (k, len);
        if (chorus)
            for (int c = 0; c < N; ++c)
                modulation.chorus (k, c, len);
        if (phaser)
            modulation.phaser<N> (k, len, handOver);
        if (last == Last::gritStage || last == Last::chorusStage)
            for (int i = 0; i < len; ++i)
                lift (k, i);
        outputStage.keep (lift);
        outputStage.finish<N> (k, len, out, overflowed);
        return;
    }
#endif
    toneStack.run<N> (k, len);
    if (grit)
        for (int c = 0; c < N; ++c)
            gritAndFilter.grit (k, c, len);
    if (filter)
        gritAndFilter.filter<N> (k, len);
    if (chorus)
        for (int c = 0; c < N; ++c)
            modulation.chorus (k, c, len);
    if (phaser)
        modulation.phaser<N> (k, len);

    outputStage.run<N> (k, len, out, overflowed);
}

template void RigEngine::channelChains<1> (int, bool, float* const*, bool&) noexcept;
template void RigEngine::channelChains<2> (int, bool, float* const*, bool&) noexcept;
