#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// A processor at 2x oversampling (so there is a latency to line the dry signal up with) and its
// input: a tone that the rig changes beyond recognition.
struct Rig
{
    testsupport::TempFolder noCabinetFile;
    BrakkorProcessor p;
    juce::MidiBuffer midi;
    int position = 0;

    Rig()
    {
        p.engine.setCabinetFolder (noCabinetFile.dir);
        testsupport::setLayout (p, 2);
        p.setQualitySettings ({ 2, 0, quality::Filters::lowLatency });
        p.prepareToPlay (rate, blockSize);
    }

    static float input (int n, int c) { return 0.5f * std::sin (0.031f * (float) n + 0.4f * (float) c); }

    // The next `blocks` blocks, each set bypassed or not before it runs.
    juce::AudioBuffer<float> run (int blocks, bool bypassed)
    {
        p.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, input (position + i, c));
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            position += blockSize;
        }
        return out;
    }
};
} // namespace

// Bypassed, the output goes over to the input delayed by the latency the host was told, within
// the crossfade's length; switched back, it is the rig's output to the last bit, as if it had
// never been bypassed (the rig ran all along).
TEST (Bypass, CrossfadesToTheAlignedDrySignalAndBackToTheRig)
{
    Rig bypassed, never;
    const int latency = bypassed.p.getLatencySamples();
    ASSERT_GT (latency, 0);
    const int fade = (int) std::lround (BrakkorProcessor::bypassFadeSeconds * rate);

    bypassed.run (4, false);
    never.run (4, false);
    const int start = bypassed.position;
    const auto dry = bypassed.run (12, true);
    const auto wet = never.run (12, false);

    float largestStep = 0.0f, largestWetStep = 0.0f;
    for (int i = 1; i < dry.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            largestStep = std::max (largestStep, std::abs (dry.getSample (c, i) - dry.getSample (c, i - 1)));
            largestWetStep = std::max (largestWetStep, std::abs (wet.getSample (c, i) - wet.getSample (c, i - 1)));
            // Between the rig and the dry signal all the way.
            const float w = wet.getSample (c, i), d = Rig::input (start + i - latency, c), o = dry.getSample (c, i);
            EXPECT_LE (o, std::max (w, d) + 1e-6f);
            EXPECT_GE (o, std::min (w, d) - 1e-6f);
            if (i > fade + 1) // the last step of the ramp may round
            {
                ASSERT_EQ (o, d) << "sample " << i;
            }
        }
    // No click: no step larger than the signals' own.
    EXPECT_LE (largestStep, std::max (largestWetStep, 0.5f * 0.031f * 1.01f) * 1.5f);

    const auto back = bypassed.run (8, false);
    const auto reference = never.run (8, false);
    for (int i = fade + 2; i < back.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (back.getSample (c, i), reference.getSample (c, i)) << "sample " << i;
}

// The bypass is the host's (or the window's) and goes in no saved state: the bytes are the same
// whether it is on or off, and a restored state leaves it as it is.
TEST (Bypass, IsNoPartOfTheSavedState)
{
    BrakkorProcessor p;
    const auto off = testsupport::saved (p);
    p.getBypassParameter()->setValueNotifyingHost (1.0f);
    EXPECT_EQ (testsupport::saved (p), off);
    testsupport::restore (p, off);
    EXPECT_TRUE (p.getBypassParameter()->get());

    // Nor is it one of the settings hosts list with the 43.
    for (auto* param : p.getParameters())
        EXPECT_NE (param, p.getBypassParameter());
    EXPECT_EQ (juce::String (juce::String (BrakkorProcessor::bypassId).hashCode()), juce::String ((int) 0x62797073));
}

// A block larger than the host announced plays the dry signal alone while bypassed.
TEST (Bypass, AnOversizedBlockIsStillBypassed)
{
    Rig rig;
    rig.run (2, true);
    rig.run (8, true);
    juce::AudioBuffer<float> big (2, blockSize * 3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < big.getNumSamples(); ++i)
            big.setSample (c, i, Rig::input (rig.position + i, c));
    rig.p.processBlock (big, rig.midi);
    const int latency = rig.p.getLatencySamples();
    for (int i = 0; i < big.getNumSamples(); ++i)
        ASSERT_EQ (big.getSample (0, i), Rig::input (rig.position + i - latency, 0)) << i;
}
