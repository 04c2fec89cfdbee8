#include "OversampledRun.h"

#include <cmath>

namespace
{
using Filters = juce::dsp::Oversampling<float>;

// Normalised transition widths of each 2x stage, up and down. The first stage keeps the pass
// band up to 0.44 of the material's rate (21 kHz at 48 kHz); the later ones have the material's
// band far below their transitions. 110 dB asked for gives at least 104 dB.
struct StageWidths
{
    float up, down;
};
constexpr StageWidths stageWidths[] = { { 0.05f, 0.06f }, { 0.10f, 0.12f }, { 0.10f, 0.12f } };
constexpr float stopBandDb = -110.0f;

int stageCount (int factor) { return factor >= 8 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0; }

// Delay of one linear-phase half-band filter, in samples of its higher rate.
juce::int64 halfBandDelay (float width)
{
    return (juce::int64) juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, stopBandDb)
               ->getFilterOrder()
           / 2;
}

std::unique_ptr<Filters> makeFilters (int factor, int numChannels)
{
    auto filters = std::make_unique<Filters> ((size_t) numChannels);
    filters->clearOversamplingStages();
    for (int s = 0; s < stageCount (factor); ++s)
        filters->addOversamplingStage (Filters::filterHalfBandFIREquiripple, stageWidths[s].up, stopBandDb,
                                       stageWidths[s].down, stopBandDb);
    return filters;
}
} // namespace

bool OversampledRun::isSupportedFactor (int f) noexcept { return f == 1 || f == 2 || f == 4 || f == 8; }

OversampledRun::OversampledRun (int newFactor, int bufferChannels, int numMainChannels, int newSidechainOffset,
                                int numSidechainChannels, int maxBlockSize)
    : factor (newFactor),
      mainChannels (numMainChannels),
      sidechainOffset (newSidechainOffset),
      sidechainChannels (numSidechainChannels)
{
    jassert (isSupportedFactor (factor) && factor > 1);

    mainFilters = makeFilters (factor, mainChannels);
    mainFilters->initProcessing ((size_t) maxBlockSize);
    if (sidechainChannels > 0)
    {
        sidechainFilters = makeFilters (factor, sidechainChannels);
        sidechainFilters->initProcessing ((size_t) maxBlockSize);
    }

    // Delays in samples of the highest rate: stage s runs at 2^(s+1) times the material's rate.
    juce::int64 upDelay = 0, downDelay = 0;
    for (int s = 0; s < stageCount (factor); ++s)
    {
        const auto scale = (juce::int64) (factor >> (s + 1));
        upDelay += halfBandDelay (stageWidths[s].up) * scale;
        downDelay += halfBandDelay (stageWidths[s].down) * scale;
    }
    jassert (std::abs ((double) mainFilters->getLatencyInSamples() * factor - (double) (upDelay + downDelay)) < 1.0e-3);

    // The engine advances its pump phase before using it, so at any rate its pump runs one of its
    // own samples ahead of the audio. Starting the processor factor - 1 samples early keeps that
    // lead at one sample of the material's rate, as without oversampling.
    lead = upDelay - (factor - 1);
    const auto total = upDelay + downDelay;
    alignment = (int) ((factor - total % factor) % factor);
    latency = (int) ((total + alignment) / factor);

    work.setSize (bufferChannels, maxBlockSize * factor);
    alignTail.setSize (mainChannels, juce::jmax (alignment, 1));
    alignTail.clear();
}

OversampledRun::~OversampledRun() = default;

void OversampledRun::process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int numSamples,
                              const std::function<void (juce::int64)>& onProcessorBlock)
{
    const int n = numSamples * factor;

    auto mainUp = mainFilters->processSamplesUp (
        juce::dsp::AudioBlock<const float> (buffer.getArrayOfReadPointers(), (size_t) mainChannels, (size_t) numSamples));
    juce::dsp::AudioBlock<float> sidechainUp;
    if (sidechainFilters != nullptr)
        sidechainUp = sidechainFilters->processSamplesUp (juce::dsp::AudioBlock<const float> (
            buffer.getArrayOfReadPointers() + sidechainOffset, (size_t) sidechainChannels, (size_t) numSamples));

    // The filter's lead-in before the processor's start is not processed.
    const int skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, lead - upsampledPosition);
    const int length = n - skip;
    if (length > 0)
    {
        work.setSize (work.getNumChannels(), length, false, false, true);
        work.clear();
        for (int c = 0; c < mainChannels; ++c)
            work.copyFrom (c, 0, mainUp.getChannelPointer ((size_t) c) + skip, length);
        for (int c = 0; c < sidechainChannels; ++c)
            work.copyFrom (sidechainOffset + c, 0, sidechainUp.getChannelPointer ((size_t) c) + skip, length);

        if (onProcessorBlock)
            onProcessorBlock (upsampledPosition + skip - lead);
        processor.processBlock (work, midi);
    }

    // The stream going down: the processed samples (silence before the first), `alignment` late.
    for (int c = 0; c < mainChannels; ++c)
    {
        float* down = mainUp.getChannelPointer ((size_t) c);
        const float* processed = work.getReadPointer (c);
        float* tail = alignTail.getWritePointer (c);
        const auto streamSample = [&] (int i) { return i < skip ? 0.0f : processed[i - skip]; };

        float carried[8]; // alignment < factor <= 8
        for (int i = 0; i < alignment; ++i)
            carried[i] = streamSample (n - alignment + i);
        for (int i = n - 1; i >= alignment; --i)
            down[i] = streamSample (i - alignment);
        for (int i = 0; i < alignment; ++i)
        {
            down[i] = tail[i];
            tail[i] = carried[i];
        }
    }

    juce::dsp::AudioBlock<float> output (buffer.getArrayOfWritePointers(), (size_t) mainChannels, (size_t) numSamples);
    mainFilters->processSamplesDown (output);
    upsampledPosition += n;
}
