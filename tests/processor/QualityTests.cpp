// The oversampling settings in the plug-in: the saved state's "QUALITY" child, the latency each
// factor and filter choice reports and the output's alignment to it, the switch to offline
// renders, bypass, and a change of factor while audio runs.

#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <atomic>
#include <cmath>
#include <thread>

using quality::Filters;
using testsupport::setParameter;
using testsupport::saved;

namespace
{
juce::String xmlOf (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::MemoryBlock envelope (const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out << xml;
    out.writeByte (0);
    return out.getMemoryBlock();
}

quality::Settings settings (int playing, int offline, Filters filters) { return { playing, offline, filters }; }

// A processor as a host prepares it: stereo, no cabinet file, the given settings.
struct Rig
{
    testsupport::TempFolder noCabinetFile;
    BrakkorProcessor processor;

    Rig (const quality::Settings& s, double rate = 48000.0, int block = 512, bool offline = false)
    {
        processor.engine.setCabinetFolder (noCabinetFile.dir);
        testsupport::setLayout (processor, 2);
        processor.setQualitySettings (s);
        processor.setNonRealtime (offline);
        processor.prepareToPlay (rate, block);
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int block = 512)
    {
        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, juce::jmin (block, out.getNumSamples() - start));
            processor.processBlock (view, midi);
        }
        return out;
    }
};

juce::AudioBuffer<float> clickAt (int at, int length = 16384)
{
    juce::AudioBuffer<float> click (2, length);
    click.clear();
    click.setSample (0, at, 0.8f);
    click.setSample (1, at, 0.8f);
    return click;
}

int loudestSample (const juce::AudioBuffer<float>& signal, int channel = 0)
{
    int at = 0;
    for (int i = 1; i < signal.getNumSamples(); ++i)
        if (std::abs (signal.getSample (channel, i)) > std::abs (signal.getSample (channel, at)))
            at = i;
    return at;
}

// A click with its top octaves taken off (a 16-sample raised cosine), which every filter choice
// delays alike: the IIR filters' delay is exact at low frequencies only.
juce::AudioBuffer<float> smoothClickAt (int at, int length = 16384)
{
    juce::AudioBuffer<float> click (2, length);
    click.clear();
    for (int i = -8; i <= 8; ++i)
        for (int c = 0; c < 2; ++c)
            click.setSample (c, at + i, 0.4f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) i / 8.0f)));
    return click;
}

// Where the peak is, to a fraction of a sample (a parabola through the top three samples).
double peakPosition (const juce::AudioBuffer<float>& signal, int channel = 0)
{
    const int at = loudestSample (signal, channel);
    const double a = signal.getSample (channel, at - 1), b = signal.getSample (channel, at), c = signal.getSample (channel, at + 1);
    return at + 0.5 * (a - c) / (a - 2.0 * b + c);
}

constexpr Filters bothFilters[] = { Filters::linearPhase, Filters::lowLatency };
} // namespace

// What earlier builds saved has no "QUALITY" child: it loads as 1x, the same offline, linear
// phase, whatever was set before; the defaults write no child, so such a state saves the same
// bytes. Other settings go round through the state.
TEST (QualitySettings, TravelInTheSavedState)
{
    BrakkorProcessor plain;
    const auto defaults = saved (plain);
    ASSERT_TRUE (xmlOf (defaults).contains ("<PARAMS>"));
    EXPECT_FALSE (xmlOf (defaults).contains ("QUALITY"));

    BrakkorProcessor source;
    const auto chosen = settings (4, 8, Filters::lowLatency);
    source.setQualitySettings (chosen);
    setParameter (source, "dirt", 12.0f);
    const auto state = saved (source);
    EXPECT_TRUE (xmlOf (state).contains ("<QUALITY playing=\"4\" offline=\"8\" filters=\"low latency\"/>")) << xmlOf (state);

    BrakkorProcessor copy;
    copy.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy.getQualitySettings(), chosen);
    EXPECT_EQ (copy.parameters.getRawParameterValue ("dirt")->load(), 12.0f);
    EXPECT_EQ (saved (copy), state);

    // Back to a state without the child: everything at its default again, bytes and all.
    copy.setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_EQ (copy.getQualitySettings(), quality::Settings {});
    EXPECT_EQ (saved (copy), defaults);
}

// A state an earlier build wrote ("Fizz Riot", 2x while playing, 8x offline, low latency), kept as
// it was saved: later builds must read the same settings and save the same bytes (with the
// settings added since at their defaults).
TEST (QualitySettings, StateFileOfThisFormatLoadsAndSavesTheSameBytes)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (juce::File (BRAKKOR_SOURCE_DIR "/tests/processor/saved-states/fizz-riot-2x-playing-8x-offline.state")
                     .loadFileAsData (block));
    BrakkorProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getQualitySettings(), settings (2, 8, Filters::lowLatency));
    EXPECT_EQ (p.getLatencySamples(), 6);
    EXPECT_EQ (p.parameters.getRawParameterValue ("gtrfuzz")->load(), 92.0f);
    EXPECT_EQ (saved (p), testsupport::withLaterSettingsAtDefaults (block));
}

// A value that is not one of a setting's own leaves that setting at its default; the others and
// every parameter still load. Of two children, the first is in effect.
TEST (QualitySettings, BadValuesFallBackOneByOne)
{
    const struct
    {
        const char* children;
        quality::Settings expected;
    } cases[] = {
        { R"(<QUALITY playing="2" offline="same" filters="linear phase"/>)", settings (2, 0, Filters::linearPhase) },
        { R"(<QUALITY playing="3" offline="8" filters="low latency"/>)", settings (1, 8, Filters::lowLatency) },
        { R"(<QUALITY playing="4.0" offline="16" filters="low latency"/>)", settings (1, 0, Filters::lowLatency) },
        { R"(<QUALITY playing=" 8" offline="-2" filters="Low Latency"/>)", settings (1, 0, Filters::linearPhase) },
        { R"(<QUALITY playing="" offline="nan" filters="" extra="1"/>)", settings (1, 0, Filters::linearPhase) },
        { R"(<QUALITY offline="2"/>)", settings (1, 2, Filters::linearPhase) },
        { R"(<QUALITY playing="8"/><QUALITY playing="2"/>)", settings (8, 0, Filters::linearPhase) },
        { R"(<QUALITY><QUALITY playing="8"/></QUALITY>)", settings (1, 0, Filters::linearPhase) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children);
        BrakkorProcessor p;
        p.setQualitySettings (settings (8, 4, Filters::lowLatency));
        const auto block = envelope (juce::String (R"(<?xml version="1.0" encoding="UTF-8"?><PARAMS>)")
                                     + R"(<PARAM id="dirt" value="33.0"/>)" + c.children + "</PARAMS>");
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getQualitySettings(), c.expected);
        EXPECT_EQ (p.parameters.getRawParameterValue ("dirt")->load(), 33.0f);
    }
}

// Each factor and filter choice reports its latency, and the output comes exactly that late, at
// 44.1 and 48 kHz, in blocks larger than the host announced too. The linear-phase filters take
// longer than the low-latency ones; 1x adds nothing.
TEST (QualityLatency, OutputComesExactlyTheReportedLatencyLate)
{
    constexpr int at = 3000;
    for (double rate : { 44100.0, 48000.0 })
        for (int factor : { 1, 2, 4, 8 })
        {
            int latencies[2] {};
            for (int f = 0; f < 2; ++f)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << factor << "x, " << quality::filtersName (bothFilters[f]));
                Rig rig (settings (factor, 0, bothFilters[f]), rate, 256);
                setParameter (rig.processor, "mix", 0.0f); // the dry signal alone
                const int latency = latencies[f] = rig.processor.getLatencySamples();
                EXPECT_EQ (latency == 0, factor == 1);

                const auto smooth = rig.run (smoothClickAt (at), 1000);
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR (peakPosition (smooth, c), at + latency, 0.1);
                EXPECT_NEAR (smooth.getSample (0, at + latency), 0.8f, 0.01f);

                if (bothFilters[f] == Filters::linearPhase)
                {
                    const auto sharp = rig.run (clickAt (at), 1000);
                    EXPECT_EQ (loudestSample (sharp), at + latency);
                }
            }
            if (factor > 1)
            {
                EXPECT_GT (latencies[0], latencies[1]);
            }
        }
}

// The offline factor applies while the host renders offline; the latency reported is the larger
// of the two factors' and stays across the switch, so the output is aligned alike in both modes
// (the faster path is padded), and the sound is the other factor's.
TEST (QualityLatency, OfflineSwitchChangesTheFactorNotTheLatency)
{
    constexpr int at = 5000;
    const struct
    {
        quality::Settings s;
        int largerFactor;
    } cases[] = { { settings (2, 8, Filters::lowLatency), 8 },
                  { settings (8, 1, Filters::linearPhase), 8 },
                  { settings (1, 4, Filters::linearPhase), 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.s.playing << "x playing, " << c.s.offline << "x offline");
        const int expectedLatency = Rig (settings (c.largerFactor, 0, c.s.filters)).processor.getLatencySamples();

        Rig rig (c.s);
        EXPECT_EQ (rig.processor.getLatencySamples(), expectedLatency);
        EXPECT_EQ (rig.processor.getProcessingFactor(), c.s.playing);
        setParameter (rig.processor, "mix", 0.0f);
        const auto live = rig.run (smoothClickAt (at));

        rig.processor.setNonRealtime (true); // as the framework's wrappers do between blocks
        EXPECT_EQ (rig.processor.getProcessingFactor(), c.s.offline);
        const auto bounce = rig.run (smoothClickAt (at));
        EXPECT_EQ (rig.processor.getLatencySamples(), expectedLatency);
        EXPECT_NEAR (peakPosition (live), at + expectedLatency, 0.1);
        EXPECT_NEAR (peakPosition (bounce), at + expectedLatency, 0.1);

        // Through the rig the two factors sound different.
        setParameter (rig.processor, "mix", 100.0f);
        setParameter (rig.processor, "dirt", 100.0f);
        const auto fizz = rig.run (smoothClickAt (at));
        rig.processor.setNonRealtime (false);
        const auto liveFizz = rig.run (smoothClickAt (at));
        double difference = 0.0;
        for (int i = 0; i < fizz.getNumSamples(); ++i)
            difference += std::abs (fizz.getSample (0, i) - liveFizz.getSample (0, i));
        EXPECT_GT (difference, 1.0e-3);
    }
}

// A bypassed plug-in delays its dry signal by the latency it reports, so a host's compensation
// stays right; extra output channels are silent.
TEST (QualityLatency, BypassDelaysTheDrySignalAlike)
{
    for (const auto& s : { settings (4, 0, Filters::linearPhase), settings (2, 8, Filters::lowLatency), quality::Settings {} })
    {
        Rig rig (s);
        const int latency = rig.processor.getLatencySamples();
        auto buffer = clickAt (700, 2000);
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += 300)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (300, buffer.getNumSamples() - start));
            rig.processor.processBlockBypassed (view, midi);
        }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (loudestSample (buffer, c), 700 + latency);
            EXPECT_EQ (buffer.getSample (c, 700 + latency), 0.8f);
        }
    }
}

// A change of factor while a host's audio thread runs blocks: the paths are prepared again on the
// changing thread with processing suspended (the host's thread skips blocks meanwhile, as the
// wrappers do), the new latency is reported and the output stays finite.
TEST (QualitySettings, ChangeWhileAudioRunsPreparesOffTheAudioThread)
{
    Rig rig (quality::Settings {}, 48000.0, 256);
    auto& processor = rig.processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop; ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (n * 256 + i)));
            const juce::ScopedLock lock (processor.getCallbackLock());
            if (processor.isSuspended())
                continue;
            processor.processBlock (buffer, midi);
            ++blocks;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;
        }
    });

    const quality::Settings steps[] = { settings (2, 0, Filters::lowLatency), settings (8, 4, Filters::linearPhase),
                                        settings (4, 1, Filters::lowLatency), quality::Settings {} };
    for (const auto& s : steps)
    {
        const int before = blocks;
        processor.setQualitySettings (s);
        EXPECT_FALSE (processor.isSuspended());
        EXPECT_EQ (processor.getProcessingFactor(), s.playing);
        EXPECT_EQ (processor.getLatencySamples(), Rig (s).processor.getLatencySamples());
        while (blocks < before + 20)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}
