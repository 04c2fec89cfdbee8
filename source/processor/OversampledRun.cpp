#include "processor/OversampledRun.h"

#include <array>
#include <cmath>

#include "processor/HalfBandFirCascade.h"

namespace
{
using Filters = juce::dsp::Oversampling<float>;
using Stage = HalfBandFirCascade::StageDesign;

// Normalised transition widths and stop-band levels of each 2x stage, up and down.

// Linear phase: the first stage keeps the pass band up to 0.44 of the material's rate (21 kHz at
// 48 kHz); the later ones have the material's band far below their transitions. 110 dB asked for
// gives at least 104 dB.
constexpr Stage linearPhaseStages[] = { { 0.05f, -110.0f, 0.06f, -110.0f },
                                        { 0.10f, -110.0f, 0.12f, -110.0f },
                                        { 0.10f, -110.0f, 0.12f, -110.0f } };

// Low latency: the framework's own maximum-quality polyphase IIR cascade, stage for stage.
constexpr Stage lowLatencyStages[] = { { 0.05f, -90.0f, 0.06f, -75.0f },
                                       { 0.10f, -80.0f, 0.12f, -65.0f },
                                       { 0.10f, -70.0f, 0.12f, -55.0f } };

int stageCount (int factor) { return factor >= 8 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0; }

// `upBothWays` gives the upsampling filters on the way down too: the delay of that cascade is
// twice the upsampling delay alone, which the framework does not report apart.
std::unique_ptr<Filters> makeLowLatencyFilters (int factor, bool upBothWays = false)
{
    auto filters = std::make_unique<Filters> ((size_t) OversampledRun::maxChannels);
    filters->clearOversamplingStages();
    for (int s = 0; s < stageCount (factor); ++s)
    {
        const auto& st = lowLatencyStages[s];
        filters->addOversamplingStage (Filters::filterHalfBandPolyphaseIIR, st.upWidth, st.upDb,
                                       upBothWays ? st.upWidth : st.downWidth, upBothWays ? st.upDb : st.downDb);
    }
    // The IIR's delay is a fraction of a sample; the framework delays it on to the next whole one.
    filters->setUsingIntegerLatency (! upBothWays);
    return filters;
}
} // namespace

// One of the two cascades, up and down.
struct OversampledRun::Resampler
{
    std::unique_ptr<Filters> iir;
    std::unique_ptr<HalfBandFirCascade> fir;
    double upsamplingDelay = 0; // samples of the highest rate

    Resampler (int factor, quality::Filters filters, int maxBlockSize)
    {
        if (filters == quality::Filters::lowLatency)
        {
            iir = makeLowLatencyFilters (factor);
            iir->initProcessing ((size_t) maxBlockSize);
            upsamplingDelay = (double) makeLowLatencyFilters (factor, true)->getLatencyInSamples() * factor / 2.0;
        }
        else
        {
            fir = std::make_unique<HalfBandFirCascade> (maxChannels, linearPhaseStages, stageCount (factor));
            fir->initProcessing (maxBlockSize);
            upsamplingDelay = fir->getUpsamplingDelay();
        }
    }

    double getLatencyInSamples() const noexcept
    {
        return iir != nullptr ? (double) iir->getLatencyInSamples() : fir->getLatencyInSamples();
    }

    void reset() noexcept
    {
        if (iir != nullptr)
            iir->reset();
        else
            fir->reset();
    }

    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
    {
        return iir != nullptr ? iir->processSamplesUp (input) : fir->processSamplesUp (input);
    }

    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
    {
        if (iir != nullptr)
            iir->processSamplesDown (output);
        else
            fir->processSamplesDown (output);
    }
};

OversampledRun::OversampledRun (int newFactor, quality::Filters filters, int newMaxBlockSize)
    : factor (newFactor), maxBlockSize (juce::jmax (1, newMaxBlockSize))
{
    jassert (quality::isSupportedFactor (factor) && factor > 1);

    mainFilters = std::make_unique<Resampler> (factor, filters, maxBlockSize);
    sidechainFilters = std::make_unique<Resampler> (factor, filters, maxBlockSize);

    // Delays in samples of the highest rate. The linear-phase ones are whole numbers there; the
    // IIR's upsampling delay is taken to the nearest one, which is as near as the lead can be.
    const auto upDelay = (juce::int64) std::llround (mainFilters->upsamplingDelay);

    // The engine advances its pump phase before using it, so at any rate its pump runs one of its
    // own samples ahead of the audio. Starting the engine factor - 1 samples early keeps that
    // lead at one sample of the material's rate, as without oversampling.
    lead = upDelay - (factor - 1);

    if (filters == quality::Filters::lowLatency)
    {
        alignment = 0;
        latency = (int) std::lround (mainFilters->getLatencyInSamples());
    }
    else
    {
        const auto total = (juce::int64) std::llround (mainFilters->getLatencyInSamples() * factor);
        alignment = (int) ((factor - total % factor) % factor);
        latency = (int) ((total + alignment) / factor);
    }

    work.setSize (2 * maxChannels, maxBlockSize * factor);
    work.clear();
    alignTail.setSize (maxChannels, juce::jmax (alignment, 1));
    alignTail.clear();
}

OversampledRun::~OversampledRun() = default;

int OversampledRun::latencyFor (int factor, quality::Filters filters)
{
    // Worked out once for every factor and filter choice: designing the filters takes a while.
    static const auto table = []
    {
        std::array<std::array<int, 4>, 2> latencies {};
        for (auto f : { quality::Filters::linearPhase, quality::Filters::lowLatency })
            for (int s = 1; s < 4; ++s)
                latencies[(size_t) f][(size_t) s] = OversampledRun (1 << s, f, 1).getLatency();
        return latencies;
    }();
    const int stage = stageCount (factor);
    return quality::isSupportedFactor (factor) ? table[(size_t) filters][(size_t) stage] : 0;
}

void OversampledRun::reset() noexcept
{
    mainFilters->reset();
    sidechainFilters->reset();
    alignTail.clear();
    upsampledPosition = 0;
}

OversampledRun::Upsampled OversampledRun::upsample (float* const* main, int mainChannels, const float* const* sidechain,
                                                    int sidechainChannels, int numSamples) noexcept
{
    const int n = numSamples * factor;

    mainUp = mainFilters->processSamplesUp (
        juce::dsp::AudioBlock<const float> (main, (size_t) mainChannels, (size_t) numSamples));
    juce::dsp::AudioBlock<float> sidechainUp;
    if (sidechainChannels > 0)
        sidechainUp = sidechainFilters->processSamplesUp (
            juce::dsp::AudioBlock<const float> (sidechain, (size_t) sidechainChannels, (size_t) numSamples));

    // The filter's lead-in before the engine's start is not processed.
    Upsampled block;
    block.skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, lead - upsampledPosition);
    block.length = n - block.skip;
    block.offset = block.skip - lead;
    if (block.length > 0)
    {
        for (int c = 0; c < mainChannels; ++c)
            work.copyFrom (c, 0, mainUp.getChannelPointer ((size_t) c) + block.skip, block.length);
        for (int c = 0; c < sidechainChannels; ++c)
            work.copyFrom (maxChannels + c, 0, sidechainUp.getChannelPointer ((size_t) c) + block.skip, block.length);
    }
    return block;
}

void OversampledRun::downsample (float* const* main, int mainChannels, int numSamples, int skip) noexcept
{
    const int n = numSamples * factor;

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

    juce::dsp::AudioBlock<float> output (main, (size_t) mainChannels, (size_t) numSamples);
    mainFilters->processSamplesDown (output);
    upsampledPosition += n;
}
