// The polyphase half-band cascade against the framework's FIR oversampling it stands in for: the
// same delay and the same bits up and down, in every block size, for each factor.
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "engine/FastMath.h"
#include "processor/HalfBandFirCascade.h"

namespace
{
using Stage = HalfBandFirCascade::StageDesign;

// The linear-phase stages of the plug-in, and a short and a long design beside them.
constexpr Stage designs[] = { { 0.05f, -110.0f, 0.06f, -110.0f },
                              { 0.10f, -110.0f, 0.12f, -110.0f },
                              { 0.10f, -110.0f, 0.12f, -110.0f } };
// A wide transition band with a modest stopband needs few taps, while the narrow, deep design of
// longStages needs many, so the kernels meet both ends of filter length. The up and down figures
// differ within each stage, so the two directions run with different filters.
constexpr Stage shortStages[] = { { 0.20f, -40.0f, 0.25f, -30.0f } };
constexpr Stage longStages[] = { { 0.01f, -140.0f, 0.02f, -120.0f } };

std::unique_ptr<juce::dsp::Oversampling<float>> frameworkCascade (int channels, const Stage* stages, int numStages)
{
    auto filters = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) channels);
    // The constructor that takes only a channel count puts in a dummy stage, which has to go
    // before real stages are added.
    filters->clearOversamplingStages();
    for (int s = 0; s < numStages; ++s)
        filters->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, stages[s].upWidth,
                                       stages[s].upDb, stages[s].downWidth, stages[s].downDb);
    // With integer latency on, the framework adds a fractional delay on the way down to round the
    // latency up to whole samples. That would change both the latency and the output bits compared
    // below.
    filters->setUsingIntegerLatency (false);
    return filters;
}

struct CascadeCase
{
    const char* name;
    const Stage* stages;
    int numStages;
};

// The plug-in cases take the first one, two or three entries of the same array. Each stage doubles
// the rate, so three stages give 2 * 2 * 2 = 8x.
const CascadeCase cascades[] = { { "2x", designs, 1 },       { "4x", designs, 2 },          { "8x", designs, 3 },
                                 { "short", shortStages, 1 }, { "long", longStages, 1 } };

// Comparing the bytes is stricter than ==, which takes 0.0f and -0.0f for equal and calls a NaN
// unequal to itself.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

// Both the eight-wide kernel (where the processor has it) and the four-wide one.
class HalfBandFirCascadePaths : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
#if BRAKKOR_AVX2
        if (GetParam() && ! rigmath::detail::processorHasAvx2())
            GTEST_SKIP() << "no AVX2 here";
        // The switch is global, so it is set here, before the test body builds its cascade. A skip
        // in SetUp keeps the body from running.
        rigmath::useAvx2 = GetParam();
#else
        if (GetParam())
            GTEST_SKIP() << "built without the AVX2 kernels";
#endif
    }

    // This runs after a failed or skipped test too, and puts the switch back to what the processor
    // can do, so later tests in the same process don't inherit the Baseline setting.
    void TearDown() override
    {
#if BRAKKOR_AVX2
        rigmath::useAvx2 = rigmath::detail::processorHasAvx2();
#endif
    }
};

INSTANTIATE_TEST_SUITE_P (Kernels, HalfBandFirCascadePaths, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& path) { return path.param ? "Avx2" : "Baseline"; });

TEST_P (HalfBandFirCascadePaths, GivesTheFrameworksDelayAndBits)
{
    constexpr int channels = 2, maxBlock = 300;
    // Neither side is prepared again between these sizes, so the filter history must carry over
    // from a block of 1 to one of 300. No entry may exceed maxBlock.
    const int blockSizes[] = { 1, 7, 16, 17, 64, 300, 33, 2, 255, 300 };

    for (const auto& c : cascades)
    {
        SCOPED_TRACE (c.name);
        auto reference = frameworkCascade (channels, c.stages, c.numStages);
        reference->initProcessing ((size_t) maxBlock);
        HalfBandFirCascade cascade (channels, c.stages, c.numStages);
        cascade.initProcessing (maxBlock);
        EXPECT_EQ (cascade.getFactor(), (int) reference->getOversamplingFactor());
        EXPECT_EQ (cascade.getLatencyInSamples(), (double) reference->getLatencyInSamples());

        juce::Random random (42);
        juce::AudioBuffer<float> in (channels, maxBlock), out (channels, maxBlock), expected (channels, maxBlock);
        // Nothing is reset between rounds: each starts on the history the last one left. Round 0
        // is noise scaled by 2^0 down to 2^-29, round 1 a square wave of 50 samples a cycle. In
        // round 2 the blocks over 60 samples (64, 300, 255, 300) are silent and the shorter ones
        // are noise, so the filters also ring out and start again.
        for (int round = 0; round < 3; ++round)
        {
            for (int n : blockSizes)
            {
                // Noise at every level, a full-scale step and silence, in turns.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        in.setSample (ch, i, round == 1 ? (i % 50 < 25 ? 1.0f : -1.0f)
                                             : round == 2 && n > 60 ? 0.0f
                                                                    : (random.nextFloat() * 2 - 1) * std::exp2 (-(float) random.nextInt (30)));
                juce::dsp::AudioBlock<const float> input (in.getArrayOfReadPointers(), (size_t) channels, (size_t) n);
                auto ours = cascade.processSamplesUp (input);
                auto theirs = reference->processSamplesUp (input);
                // Asserted, because the loops below index both blocks by the length of ours.
                ASSERT_EQ (ours.getNumSamples(), theirs.getNumSamples());
                ASSERT_EQ (ours.getNumChannels(), (size_t) channels);
                for (size_t ch = 0; ch < (size_t) channels; ++ch)
                    for (size_t i = 0; i < ours.getNumSamples(); ++i)
                    {
                        ASSERT_TRUE (sameBits (ours.getSample ((int) ch, (int) i), theirs.getSample ((int) ch, (int) i)))
                            << "up, block of " << n << ", channel " << ch << " at " << i;
                        // Something of the caller's own goes down: the samples bent a little.
                        const float bent = std::tanh (1.5f * theirs.getSample ((int) ch, (int) i));
                        // Both sides get the same value, worked out from the reference after the
                        // comparison, so a difference on the way down comes from the down filters
                        // alone. The blocks are views of each side's own buffers, and
                        // processSamplesDown takes its input from there.
                        ours.setSample ((int) ch, (int) i, bent);
                        theirs.setSample ((int) ch, (int) i, bent);
                    }

                juce::dsp::AudioBlock<float> ourOut (out.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                juce::dsp::AudioBlock<float> theirOut (expected.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                cascade.processSamplesDown (ourOut);
                reference->processSamplesDown (theirOut);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (out.getSample (ch, i), expected.getSample (ch, i)))
                            << "down, block of " << n << ", channel " << ch << " at " << i;
            }
        }
    }
}

// After reset() the cascade starts again from silence, as a new one does.
TEST (HalfBandFirCascade, ResetForgetsEverything)
{
    HalfBandFirCascade used (1, designs, 2), fresh (1, designs, 2);
    used.initProcessing (64);
    fresh.initProcessing (64);

    juce::AudioBuffer<float> loud (1, 64), a (1, 64), b (1, 64);
    // A fixed pattern without a random source: 7919 % 13 is 2, so sample 1 is 2/13 - 0.5, about
    // -0.35, and the values stay between -0.5 and about 0.42.
    for (int i = 0; i < 64; ++i)
        loud.setSample (0, i, (float) ((i * 7919) % 13) / 13.0f - 0.5f);
    const auto run = [&] (HalfBandFirCascade& cascade, juce::AudioBuffer<float>& out)
    {
        auto up = cascade.processSamplesUp (juce::dsp::AudioBlock<const float> (loud.getArrayOfReadPointers(), 1, 64));
        juce::ignoreUnused (up);
        juce::dsp::AudioBlock<float> block (out);
        cascade.processSamplesDown (block);
    };
    // This pass only fills the filters with history; the next run overwrites its output in a.
    // Without the reset between them, the tail of this pass would show at the start of the second.
    run (used, a);
    used.reset();
    run (used, a);
    run (fresh, b);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (sameBits (a.getSample (0, i), b.getSample (0, i))) << i;
}
