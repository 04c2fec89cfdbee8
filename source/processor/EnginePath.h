#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

#include "engine/RigEngine.h"
#include "processor/OversampledRun.h"
#include "processor/QualitySettings.h"

// A delay of whole samples on up to two channels, for the latency one path lacks behind the
// other and for the dry signal of a bypassed plug-in. Sized in preparation.
class SampleDelay
{
public:
    void prepare (int delaySamples);
    void clear() noexcept;
    int getDelay() const noexcept { return delay; }
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    int delay = 0, position = 0;
    juce::AudioBuffer<float> ring;
};

// One way through the processor for one oversampling factor: the engine it runs, the filters up
// and down around it (none at 1x) and the delay that pads its latency to the one reported.
class EnginePath
{
public:
    // The engine is prepared here, at `factor` times `sampleRate`.
    void prepare (RigEngine& engine, double sampleRate, int maxBlockSize, int outputChannels, int factor,
                  quality::Filters filters);
    void setReportedLatency (int samples);

    int getFactor() const noexcept { return factor; }
    // The engine it runs; prepare() must have been called.
    const RigEngine& getEngine() const noexcept { return *engine; }
    // The latency of the filters alone.
    int getOwnLatency() const noexcept { return run != nullptr ? run->getLatency() : 0; }

    // Silent filters and delay, the engine's running state cleared: as just prepared.
    void reset() noexcept;

    // Sets the engine's parameters and runs it over `main` in place (and `sidechain`, when given),
    // the result padded to the reported latency. `params` carries the host's position at the
    // block's first sample, which the path moves for each block the engine runs.
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                  const RigParams& params) noexcept;

private:
    RigEngine* engine = nullptr;
    int factor = 1;
    double sampleRate = 48000.0;
    std::unique_ptr<OversampledRun> run;
    SampleDelay padding;
};
