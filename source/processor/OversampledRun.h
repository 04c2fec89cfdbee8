#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "processor/QualitySettings.h"

// Runs the engine at a multiple of the material's rate, so that the harmonics its shapers make
// above half the material's rate are filtered away instead of folding back as aliasing. Each block
// of the material's rate is upsampled (main bus and sidechain), processed at the higher rate and
// brought back down. The plug-in and the offline renderer share it.
//
// Linear phase: the framework's half-band equiripple FIR cascade (its design and results, computed
// in polyphase form by HalfBandFirCascade), every frequency delayed alike, so the delay is taken
// out as a whole number of samples; stop bands at least 104 dB down and pass bands flat within
// 0.0001 dB in every stage, up and down. Low latency: the framework's polyphase
// IIR half-band cascade (its maximum-quality design), whose delay at low frequencies the
// framework rounds up to a whole number of samples with a fractional delay.
//
// The engine starts with the material's first sample: the upsampling filter's lead-in before it
// is not processed, so that a free-running pump and the play head keep the material's timing.
class OversampledRun
{
public:
    static constexpr int maxChannels = 2;

    // `maxBlockSize` is counted at the material's rate; up to maxChannels of main bus and of
    // sidechain. The engine must be prepared at factor x rate.
    OversampledRun (int factor, quality::Filters filters, int maxBlockSize);
    ~OversampledRun();

    int getFactor() const noexcept { return factor; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    // How many samples of the material's rate the output lags the input.
    int getLatency() const noexcept { return latency; }

    // The same, without building a run: 0 at 1x. The same at every rate.
    static int latencyFor (int factor, quality::Filters filters);

    // Back to the state just after construction: silent filters, the lead-in to skip again.
    void reset() noexcept;

    // Processes up to getMaxBlockSize() samples of `main` in place; they come out getLatency()
    // samples late. `processEngine (main, sidechain, offset)` runs the engine on the block at the
    // higher rate (`sidechain` null when none is given); `offset` is where that block starts in
    // samples of the higher rate, relative to the material block's first sample, counted on the
    // engine's own timeline (the lead-in taken out): what moves a play head position to it.
    template <typename ProcessEngine>
    void process (float* const* main, int mainChannels, const float* const* sidechain, int sidechainChannels,
                  int numSamples, ProcessEngine&& processEngine) noexcept
    {
        mainChannels = juce::jmin (mainChannels, maxChannels);
        sidechainChannels = sidechain != nullptr ? juce::jmin (sidechainChannels, maxChannels) : 0;
        const auto block = upsample (main, mainChannels, sidechain, sidechainChannels, numSamples);
        if (block.length > 0)
        {
            juce::AudioBuffer<float> upMain (work.getArrayOfWritePointers(), mainChannels, block.length);
            juce::AudioBuffer<float> upSidechain (work.getArrayOfWritePointers() + maxChannels,
                                                  juce::jmax (1, sidechainChannels), block.length);
            processEngine (upMain, sidechainChannels > 0 ? &upSidechain : nullptr, block.offset);
        }
        downsample (main, mainChannels, numSamples, block.skip);
    }

private:
    struct Upsampled
    {
        int skip = 0, length = 0;
        juce::int64 offset = 0;
    };

    Upsampled upsample (float* const* main, int mainChannels, const float* const* sidechain, int sidechainChannels,
                        int numSamples) noexcept;
    void downsample (float* const* main, int mainChannels, int numSamples, int skip) noexcept;

    struct Resampler;

    const int factor, maxBlockSize;
    std::unique_ptr<Resampler> mainFilters, sidechainFilters;
    juce::dsp::AudioBlock<float> mainUp;

    juce::int64 lead = 0;     // upsampled samples before the engine's first one
    int alignment = 0;        // upsampled samples of delay that make the whole delay a whole number
    int latency = 0;
    juce::int64 upsampledPosition = 0;

    juce::AudioBuffer<float> work;        // the engine's block: main bus, then sidechain
    juce::AudioBuffer<float> alignTail;   // the last `alignment` processed samples of each main channel
};
