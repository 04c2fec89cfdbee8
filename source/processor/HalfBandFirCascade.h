#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// A cascade of 2x half-band equiripple FIR stages, up and down: the framework's
// dsp::Oversampling with filterHalfBandFIREquiripple stages, the same coefficients, delays and
// results sample for sample, computed in polyphase form. Every other tap of a half-band filter is
// zero and the centre one is 1/2, so one phase of each 2x step is a plain delay and the other a
// symmetric filter of half the length; that filter runs over a whole block at once, several
// output samples side by side, instead of moving its state along every sample.
//
// Each output sample sums its taps in the framework's order, so the results carry the same bits.
class HalfBandFirCascade
{
public:
    struct StageDesign
    {
        float upWidth, upDb, downWidth, downDb; // normalised transition widths, stop-band levels
    };

    HalfBandFirCascade (int numChannels, const StageDesign* stages, int numStages);
    ~HalfBandFirCascade();

    // `maxBlockSize` is counted at the lowest rate.
    void initProcessing (int maxBlockSize);
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << (int) stages.size(); }

    // The delay up and down, in samples of the lowest rate, as the framework counts it.
    double getLatencyInSamples() const noexcept;
    // The delay of the upsampling filters alone, in samples of the highest rate.
    double getUpsamplingDelay() const noexcept;

    // Up to maxBlockSize samples of each channel; the result lives in the cascade until the
    // next call. Channels beyond numChannels are not processed.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // Takes the block that processSamplesUp gave (as the caller has changed it) down to
    // `output`'s length at the lowest rate.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    struct Stage;
    std::vector<std::unique_ptr<Stage>> stages;
    const int numChannels;
};
