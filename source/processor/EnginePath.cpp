/*
 * Runs the engine over a block, either directly at the host's rate or, at a higher factor, between
 * the filters of an OversampledRun, and then delays the result to reach the reported latency.
 * prepare comes first, since it sets the engine and drops any padding; setReportedLatency then
 * sizes the delay from the filters' own latency. process cuts a long block into pieces the filters
 * can take and gives the engine a song position for each block it runs.
 */
#include "processor/EnginePath.h"

#include <cmath>

void SampleDelay::prepare (int delaySamples)
{
    delay = juce::jmax (0, delaySamples);
    // One sample at least, even for no delay; process returns early then and does not touch it.
    ring.setSize (OversampledRun::maxChannels, juce::jmax (1, delay));
    clear();
}

void SampleDelay::clear() noexcept
{
    ring.clear();
    position = 0;
}

void SampleDelay::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (delay == 0)
        return;
    numChannels = juce::jmin (numChannels, ring.getNumChannels());
    int p = position;
    for (int c = 0; c < numChannels; ++c)
    {
        float* line = ring.getWritePointer (c);
        float* x = channels[c];
        // Each channel starts from the same place, or the second would read where the first
        // stopped.
        p = position;
        for (int i = 0; i < numSamples; ++i)
        {
            // The old sample is read before the new one replaces it, so it comes out exactly delay
            // samples later: with 3, the sample written at slot 0 returns when p has gone through
            // 1 and 2 and is back at 0.
            const float out = line[p];
            line[p] = x[i];
            x[i] = out;
            if (++p == delay)
                p = 0;
        }
    }
    // With no channels the position still moves on as if the samples had passed.
    position = numChannels > 0 ? p : (int) ((position + numSamples) % delay);
}

//==============================================================================
void EnginePath::prepare (RigEngine& newEngine, double newSampleRate, int maxBlockSize, int outputChannels, int newFactor,
                          quality::Filters filters)
{
    engine = &newEngine;
    factor = quality::isSupportedFactor (newFactor) ? newFactor : 1;
    sampleRate = newSampleRate;
    engine->prepare (sampleRate * factor, maxBlockSize * factor, outputChannels, factor);
    run = factor > 1 ? std::make_unique<OversampledRun> (factor, filters, juce::jlimit (1, 8192, maxBlockSize)) : nullptr;
    padding.prepare (0);
}

// A reported latency below the filters' own gives a negative number, which SampleDelay takes as no
// delay.
void EnginePath::setReportedLatency (int samples) { padding.prepare (samples - getOwnLatency()); }

void EnginePath::reset() noexcept
{
    engine->reset();
    if (run != nullptr)
        run->reset();
    padding.clear();
}

void EnginePath::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                          const RigParams& params) noexcept
{
    const int numSamples = main.getNumSamples();
    if (run == nullptr)
    {
        engine->setParameters (params);
        engine->process (main, sidechain);
    }
    else
    {
        // A host's position at the first sample of each of the engine's blocks: where the audio
        // at that point of the stream was, the filters' lead-in taken out. A position moved
        // before 0 is taken on by whole beats, which keeps the pump's phase.
        const bool hasPosition = std::isfinite (params.ppqPosition) && params.ppqPosition >= 0.0
                                 && std::isfinite (params.bpm) && params.bpm > 1.0;
        // At 120 bpm, 48000 Hz and factor 4 this is 2 / 192000 of a beat per engine sample.
        const double beatsPerUpsample = params.bpm / 60.0 / (sampleRate * factor);

        const int mainChannels = juce::jmin (main.getNumChannels(), OversampledRun::maxChannels);
        const int sidechainChannels = sidechain != nullptr ? juce::jmin (sidechain->getNumChannels(), OversampledRun::maxChannels) : 0;
        float* mainAt[OversampledRun::maxChannels] = {};
        const float* sidechainAt[OversampledRun::maxChannels] = {};

        for (int start = 0; start < numSamples; start += run->getMaxBlockSize())
        {
            const int length = juce::jmin (run->getMaxBlockSize(), numSamples - start);
            for (int c = 0; c < mainChannels; ++c)
                mainAt[c] = main.getWritePointer (c) + start;
            for (int c = 0; c < sidechainChannels; ++c)
                sidechainAt[c] = sidechain->getReadPointer (c) + start;

            run->process (mainAt, mainChannels, sidechain != nullptr ? sidechainAt : nullptr, sidechainChannels, length,
                          [&] (juce::AudioBuffer<float>& upMain, const juce::AudioBuffer<float>* upSidechain, juce::int64 offset)
                          {
                              auto blockParams = params;
                              if (hasPosition)
                              {
                                  auto ppq = params.ppqPosition + (double) ((juce::int64) start * factor + offset) * beatsPerUpsample;
                                  // Rounded up to whole beats: -0.25 becomes 0.75 and -1.5 becomes
                                  // 0.5.
                                  if (ppq < 0.0)
                                      ppq += std::ceil (-ppq);
                                  blockParams.ppqPosition = ppq;
                              }
                              engine->setParameters (blockParams);
                              engine->process (upMain, upSidechain);
                          });
        }
    }
    padding.process (main.getArrayOfWritePointers(), main.getNumChannels(), numSamples);
}
