#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <memory>

// Runs a processor at a multiple of the material's rate, so that the harmonics its shapers make
// above half the material's rate are filtered away instead of folding back as aliasing. Each block
// of the material's rate is upsampled (main bus and sidechain), processed at the higher rate and
// brought back down.
//
// The filters are the framework's half-band equiripple FIR cascade: linear phase, so every
// frequency is delayed alike and the delay is taken out as a whole number of samples; stop bands
// at least 104 dB down and pass bands flat within 0.0001 dB in every stage, up and down.
//
// The processor starts with the material's first sample: the upsampling filter's lead-in before
// it is not processed, so that a free-running pump and the play head keep the material's timing.
class OversampledRun
{
public:
    // The supported factors: 1 (no oversampling), 2, 4 and 8.
    static bool isSupportedFactor (int factor) noexcept;

    // `buffer` holds the main bus in channels [0, mainChannels) and the sidechain in
    // [sidechainOffset, sidechainOffset + sidechainChannels); `maxBlockSize` is counted at the
    // material's rate. The processor must be prepared at factor x rate for factor x maxBlockSize.
    OversampledRun (int factor, int bufferChannels, int mainChannels, int sidechainOffset, int sidechainChannels,
                    int maxBlockSize);
    ~OversampledRun();

    int getFactor() const noexcept { return factor; }

    // How many samples of the material's rate the output lags the input.
    int getLatency() const noexcept { return latency; }

    // Processes the first `numSamples` of `buffer` in place; the main bus comes out `getLatency()`
    // samples late. `onProcessorBlock`, when given, is told the processor's position (in samples
    // of the higher rate since its first one) before each of its blocks.
    void process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int numSamples,
                  const std::function<void (juce::int64)>& onProcessorBlock = {});

private:
    const int factor, mainChannels, sidechainOffset, sidechainChannels;
    std::unique_ptr<juce::dsp::Oversampling<float>> mainFilters, sidechainFilters;

    juce::int64 lead = 0;     // upsampled samples before the processor's first one
    int alignment = 0;        // upsampled samples of delay that make the whole delay a whole number
    int latency = 0;
    juce::int64 upsampledPosition = 0;

    juce::AudioBuffer<float> work;        // the processor's block
    juce::AudioBuffer<float> alignTail;   // the last `alignment` processed samples of each main channel
    juce::MidiBuffer midi;
};
