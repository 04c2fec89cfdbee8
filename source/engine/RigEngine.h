#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/CabinetFir.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/Generators.h"
#include "engine/GritAndFilter.h"
#include "engine/InputDynamics.h"
#include "engine/InputGate.h"
#include "engine/Modulation.h"
#include "engine/Nonblocking.h"
#include "engine/OutputStage.h"
#include "engine/Pump.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"
#include "engine/ToneStack.h"
#include "engine/Voices.h"

// The signal engine: the stages of the rig in the order of the chain, each a class that owns its
// state (one file each: InputGate.h, InputDynamics.h, Pump.h, Generators.h, Voices.h, CabinetFir.h,
// ToneStack.h, GritAndFilter.h, Modulation.h, OutputStage.h), and the chunk of named working
// arrays (RigChunk.h) through which they hand each other their results. The engine keeps only the
// block-level work: the stages' block starts and ends, the overflow recovery, and
// (ProcessLoop.cpp) the runs of a block, a short run of samples at a time: the shared values
// first, then each channel's chain. Stages never touch each other; what couples two of them is
// an argument or an array of the chunk.
class RigEngine
{
public:
    using Smoothed = rigdesign::Smoothed;

    // `oversampling` is how many engine samples make one sample of the material: 1 in a host;
    // an offline render that runs the engine at a multiple of its input's rate passes that
    // multiple, so that the fixed per-sample followers keep their time in seconds.
    void prepare (double newSampleRate, int maxBlockSize, int outputChannels, int oversampling = 1);
    void reset();
    void buildCabinet();
    void setParameters (const RigParams&) BRAKKOR_NONBLOCKING;
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) BRAKKOR_NONBLOCKING;

    // The folder in which each preparation looks for "cab.wav"; none (the built-in response)
    // until it is set. The processor sets the user's folder; tests point it at folders of their own.
    void setCabinetFolder (const juce::File& folder) { cabinetFolder = folder; }
    juce::File getCabinetFolder() const;

    // Where a cabinet response prepared away from the audio thread is posted; the next block
    // takes it and crossfades to it (CabinetFir.h).
    cabinet::Exchange& getCabinetExchange() noexcept { return cabinetFir.getExchange(); }

    // What the last preparation settled.
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getOversampling() const noexcept { return samplesPerMaterialSample; }

    // The stages, read-only: for tests and tools that look at one stage's state.
    const InputGate& getInputGate() const noexcept { return inputGate; }
    const InputDynamics& getInputDynamics() const noexcept { return inputDynamics; }
    const Pump& getPump() const noexcept { return pump; }
    const Generators& getGenerators() const noexcept { return generators; }
    const Voices& getVoices() const noexcept { return voices; }
    const CabinetFir& getCabinetFir() const noexcept { return cabinetFir; }
    const ToneStack& getToneStack() const noexcept { return toneStack; }
    const GritAndFilter& getGritAndFilter() const noexcept { return gritAndFilter; }
    const Modulation& getModulation() const noexcept { return modulation; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }

private:
    static constexpr int chunkSize = RigChunk::size;

    double sampleRate = 48000.0;
    int numChannels = 2;
    int samplesPerMaterialSample = 1; // the `oversampling` of the last preparation
    juce::File cabinetFolder;

    // The stages, in the order of the chain.
    InputGate inputGate;
    InputDynamics inputDynamics;
    Pump pump;
    Generators generators;
    Voices voices;
    CabinetFir cabinetFir;
    ToneStack toneStack;
    GritAndFilter gritAndFilter;
    Modulation modulation;
    OutputStage outputStage;

    RigChunk chunk;

    // Every stage's reset to one depth (RigChunk.h tells what each depth clears).
    void resetStages (ClearDepth) noexcept;

    // The frame of a run (ProcessLoop.cpp): the shared values, then the channel chains, N
    // channels side by side, writing the results to out.
    void sharedPart (float* const* channel, int n, int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept;
    template <bool Filter, bool Tempo, bool Octave, bool Sub, bool Fuzz> void followers (int len) noexcept;
    template <int N> void generatorAndBassFilters (int len) noexcept;
    template <int N> void channelChains (int len, bool useMonoLow, float* const* out, bool& overflowed) noexcept;

    // The runs of a block one after another; the second copy is the same code compiled for AVX2
    // in one piece, taken on processors that have it (rigmath::useAvx2).
    void processRuns (float* const* channel, int n, int numSamples, const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept;
    BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN void processRunsAvx2 (float* const* channel, int n, int numSamples,
                                                              const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept;

    JUCE_LEAK_DETECTOR (RigEngine)
};
