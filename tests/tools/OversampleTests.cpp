// brakkor-render --oversample: the processor at N times INPUT's rate, the result at INPUT's rate,
// with the same timing and the same sound apart from the aliasing it removes.

#include <gtest/gtest.h>

#include "Measurements.h"
#include "RenderSession.h"
#include "support/ProcessorTestSupport.h"
#include "tools/ToolTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace tooltest;

namespace
{
RenderOptions optionsWith (int factor, std::vector<ParameterSetting> settings = {})
{
    RenderOptions options;
    options.oversample = factor;
    options.settings = std::move (settings);
    return options;
}

juce::AudioBuffer<float> renderOrFail (const juce::AudioBuffer<float>& input, double rate, const RenderOptions& options)
{
    juce::AudioBuffer<float> output;
    const auto error = analysis::render (input, rate, options, output);
    EXPECT_EQ (error, "") << "at --oversample " << options.oversample.value_or (1);
    return output;
}

juce::String stateXml (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

int loudestSample (const juce::AudioBuffer<float>& signal)
{
    int at = 0;
    for (int i = 1; i < signal.getNumSamples(); ++i)
        if (std::abs (signal.getSample (0, i)) > std::abs (signal.getSample (0, at)))
            at = i;
    return at;
}

// A steady level on both channels: the mono low band carries it through the whole rig, so after
// the first half second the output is a constant times the pump's gain. (The constant itself
// differs a little between rates: low-frequency biquads in single precision are not exact at DC.)
juce::AudioBuffer<float> steadyLevel (double rate, double seconds, float level)
{
    juce::AudioBuffer<float> steady (2, (int) std::lround (seconds * rate));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (steady.getWritePointer (c), level, steady.getNumSamples());
    return steady;
}

// The first sample of each sharp fall through the midpoint between the output's extremes
// after `from`.
std::vector<int> duckOnsets (const juce::AudioBuffer<float>& out, int from)
{
    const float* y = out.getReadPointer (0);
    const auto range = juce::FloatVectorOperations::findMinAndMax (y + from, out.getNumSamples() - from);
    const float lo = std::min (std::abs (range.getStart()), std::abs (range.getEnd()));
    const float hi = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    const float mid = 0.5f * (lo + hi);
    std::vector<int> onsets;
    for (int i = from + 1; i < out.getNumSamples(); ++i)
        if (std::abs (y[i - 1]) > mid && std::abs (y[i]) <= mid)
            onsets.push_back (i);
    return onsets;
}

// Where |y| first passes `level` (downwards when `falling`) at or after `from`, to a fraction of
// a sample.
double crossing (const juce::AudioBuffer<float>& out, int from, float level, bool falling)
{
    const float* y = out.getReadPointer (0);
    for (int i = from + 1; i < out.getNumSamples(); ++i)
    {
        const float a = std::abs (y[i - 1]), b = std::abs (y[i]);
        if (falling ? (a > level && b <= level) : (a < level && b >= level))
            return i - 1 + (a - level) / (a - b);
    }
    return -1.0;
}
} // namespace

TEST (Oversample, FactorOneIsTheRenderWithoutTheOption)
{
    TempFolder scratch;
    writeWav (scratch.file ("in.wav"), makePlucks (2, 44100.0, 0.6), 44100.0, 24);
    const auto plain = runRender ({ scratch.path ("in.wav"), scratch.path ("plain.wav") });
    const auto one = runRender ({ "--oversample", "1", scratch.path ("in.wav"), scratch.path ("one.wav") });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    ASSERT_EQ (one.exitCode, 0) << one.err;
    EXPECT_EQ (scratch.file ("plain.wav").loadFileAsString(), scratch.file ("one.wav").loadFileAsString());
}

// Every other option works alongside: the settings come from the state, preset and --set as
// without oversampling (the same saved state is written), and the sound stays close.
TEST (Oversample, CombinesWithEveryOtherOption)
{
    constexpr double rate = 44100.0;
    TempFolder scratch;
    writeWav (scratch.file ("in.wav"), makePlucks (1, rate, 0.5), rate, 24);
    writeWav (scratch.file ("sc.wav"), makeTone (2, rate, 0.3, 200.0, 0.4), rate, 16);
    ASSERT_EQ (runRender ({ "--preset", "Royal", "--save-state", scratch.path ("royal.state") }).exitCode, 0);

    std::vector<std::string> common { "--state", scratch.path ("royal.state"), "--preset", "Fizz Riot", "--set", "scext=on",
                                      "--set", "pump=70", "--sidechain", scratch.path ("sc.wav"), "--bpm", "128", "--ppq",
                                      "0.5", "--playing", "--preroll", "0.2", "--block", "300" };
    for (const char* factor : { "1", "4" })
    {
        auto args = common;
        args.insert (args.end(), { "--oversample", factor, "--save-state", scratch.path (juce::String (factor) + ".state"),
                                   scratch.path ("in.wav"), scratch.path (juce::String (factor) + ".wav") });
        const auto result = runRender (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        const auto out = readWav (scratch.file (juce::String (factor) + ".wav"));
        EXPECT_EQ (out.sampleRate, rate);
        EXPECT_EQ (out.samples.getNumChannels(), 1);
        EXPECT_EQ (out.samples.getNumSamples(), (int) std::lround (0.5 * rate));
    }
    // The same settings; --oversample is written as the offline factor.
    EXPECT_EQ (stateXml (scratch.file ("4.state")), stateXml (scratch.file ("1.state")).replace ("offline=\"1\"", "offline=\"4\""));
    EXPECT_TRUE (stateXml (scratch.file ("4.state")).contains ("offline=\"4\""));

    // The same sound, oversampled: close to the plain render, not equal to it.
    const auto plain = readWav (scratch.file ("1.wav")).samples;
    auto difference = readWav (scratch.file ("4.wav")).samples;
    difference.addFrom (0, 0, plain, 0, 0, plain.getNumSamples(), -1.0f);
    const auto from = (int) (0.1 * rate), count = plain.getNumSamples() - from;
    EXPECT_GT (difference.getRMSLevel (0, from, count), 0.0f);
    EXPECT_LT (difference.getRMSLevel (0, from, count), 0.5f * plain.getRMSLevel (0, from, count));
}

// Whatever the factor and the host block size, a click in INPUT comes out on the same sample:
// on the dry path the filters' delay is all there is; through the rig the whole response lines up.
TEST (Oversample, AClickLandsOnTheSameSampleAtEveryFactor)
{
    constexpr double rate = 48000.0;
    constexpr int clickAt = 9000;
    juce::AudioBuffer<float> click (1, 16000);
    click.clear();
    click.setSample (0, clickAt, 0.8f);

    const struct
    {
        int factor, block;
    } cases[] = { { 2, 512 }, { 4, 512 }, { 8, 512 }, { 4, 7 }, { 8, 1 }, { 2, 4096 } };

    const std::vector<ParameterSetting> dry { { "mix", "0" } };
    const auto plainDry = renderOrFail (click, rate, optionsWith (1, dry));
    ASSERT_EQ (loudestSample (plainDry), clickAt);

    const auto plainRig = renderOrFail (click, rate, optionsWith (1));
    const auto correlation = [&plainRig] (const juce::AudioBuffer<float>& other, int lag)
    {
        double sum = 0.0;
        for (int i = clickAt - 200; i < clickAt + 4000; ++i)
            sum += (double) plainRig.getSample (0, i) * other.getSample (0, i + lag);
        return sum;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "--oversample " << c.factor << " --block " << c.block);
        auto options = optionsWith (c.factor, dry);
        options.blockSize = c.block;
        const auto dryOut = renderOrFail (click, rate, options);
        ASSERT_EQ (dryOut.getNumSamples(), click.getNumSamples());
        EXPECT_EQ (loudestSample (dryOut), clickAt);
        EXPECT_NEAR (dryOut.getSample (0, clickAt), 0.8f, 0.08f);

        options.settings.clear();
        const auto rig = renderOrFail (click, rate, options);
        int bestLag = 0;
        for (int lag = -20; lag <= 20; ++lag)
            if (correlation (rig, lag) > correlation (rig, bestLag))
                bestLag = lag;
        EXPECT_EQ (bestLag, 0);
    }
}

TEST (Oversample, OutputKeepsInputRateWidthAndLengthWithEveryBusLayout)
{
    TempFolder scratch;
    const struct
    {
        int factor, channels, sidechainChannels;
        double rate;
        int samples;
    } cases[] = { { 2, 1, 0, 44100.0, 10001 }, { 4, 2, 1, 48000.0, 777 }, { 8, 1, 2, 96000.0, 20000 }, { 8, 2, 0, 22050.0, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "--oversample " << c.factor << ", " << c.channels << " channels at " << c.rate);
        auto input = makePlucks (c.channels, c.rate, c.samples / c.rate);
        auto options = optionsWith (c.factor, { { "scext", "on" }, { "pump", "100" } });
        if (c.sidechainChannels > 0)
        {
            writeWav (scratch.file ("sc.wav"), makeTone (c.sidechainChannels, c.rate, 0.1, 150.0, 0.5), c.rate, 24);
            options.sidechainFile = scratch.file ("sc.wav");
        }
        const auto out = renderOrFail (input, c.rate, options);
        ASSERT_EQ (out.getNumChannels(), c.channels);
        ASSERT_EQ (out.getNumSamples(), c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (ch), c.samples);
            EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
            EXPECT_LE (std::max (-range.getStart(), range.getEnd()), 1.0f);
        }
    }
}

// Non-finite and enormous input samples spread over the upsampling filter's length, but the
// engine takes them as silence and the output stays finite.
TEST (Oversample, NonFiniteInputGivesFiniteOutput)
{
    constexpr double rate = 48000.0;
    auto input = makeTone (2, rate, 0.5, 110.0, 0.3);
    for (int i : { 1000, 9000, 9001 })
        input.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 12000, std::numeric_limits<float>::infinity());
    input.setSample (1, 15000, -std::numeric_limits<float>::infinity());
    input.setSample (0, 18000, 1.0e30f);

    for (int factor : { 2, 8 })
    {
        const auto out = renderOrFail (input, rate, optionsWith (factor));
        ASSERT_EQ (out.getNumSamples(), input.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "--oversample " << factor << ", channel " << c << " at " << i;
    }
}

// The tempo pump ducks on the same input sample at 1x and 4x, free-running and following a host
// position, after a preroll (run at the processor's rate: it moves the free-running phase on by
// the same time) or without one. The free-running cases use tempos whose phase step is exact in single precision at
// both rates, so that they compare the timing rather than the phase accumulator's rounding.
TEST (Oversample, TempoPumpDucksOnTheSameSamples)
{
    const std::vector<ParameterSetting> pump { { "pump", "100" }, { "screl", "120" } };

    const struct
    {
        const char* name;
        double rate;
        std::optional<double> bpm;
        double ppq;
        bool playing;
        const char* div;
        double preroll;
    } cases[] = {
        { "no play head (120 BPM)", 65536.0, {}, 0.0, false, "1/4", 0.1 },
        { "no play head, no preroll", 65536.0, {}, 0.0, false, "1/4", 0.0 },
        { "stopped", 48000.0, 87.890625, 2.5, false, "1/8", 0.37 },
        { "playing at 132 BPM from beat 0.3", 48000.0, 132.0, 0.3, true, "1/4", 0.1 },
        { "playing at 90 BPM from beat 1.77", 44100.0, 90.0, 1.77, true, "1/2", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto steady = steadyLevel (c.rate, 2.0, 0.1f);
        std::vector<int> onsets[2];
        for (int f = 0; f < 2; ++f)
        {
            auto options = optionsWith (f == 0 ? 1 : 4, pump);
            options.settings.push_back ({ "div", c.div });
            options.bpm = c.bpm;
            options.ppqStart = c.ppq;
            options.playing = c.playing;
            options.prerollSeconds = c.preroll;
            onsets[f] = duckOnsets (renderOrFail (steady, c.rate, options), (int) (0.5 * c.rate));
        }
        ASSERT_GE (onsets[0].size(), 4u);
        ASSERT_EQ (onsets[0].size(), onsets[1].size());
        for (size_t i = 0; i < onsets[0].size(); ++i)
            EXPECT_LE (std::abs (onsets[1][i] - onsets[0][i]), 1) << "duck " << i << " at " << onsets[0][i];
    }
}

// The sidechain follower keeps its attack and release in seconds: the duck it drives starts,
// deepens and recovers on the same samples at 1x and 4x.
TEST (Oversample, SidechainEnvelopeKeepsItsTiming)
{
    constexpr double rate = 48000.0;
    TempFolder scratch;
    const auto steady = steadyLevel (rate, 1.5, 0.1f);

    // A steady burst with 1 ms raised-cosine edges: a level whose peak the follower sees alike at
    // every rate (a tone's peaks fall between samples differently at each rate).
    const int burstStart = (int) (0.6 * rate), burstEnd = (int) (0.9 * rate), edge = (int) (0.001 * rate);
    juce::AudioBuffer<float> sidechain (1, steady.getNumSamples());
    sidechain.clear();
    for (int i = burstStart; i < burstEnd + edge; ++i)
    {
        const double in = juce::jlimit (0.0, 1.0, (double) (i - burstStart) / edge);
        const double out = juce::jlimit (0.0, 1.0, (double) (burstEnd + edge - i) / edge);
        const double shape = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::min (in, out));
        sidechain.setSample (0, i, (float) (0.12 * shape));
    }
    writeWav (scratch.file ("sc.wav"), sidechain, rate, 32, 3);

    const struct
    {
        const char* attackMs;
        const char* releaseMs;
    } cases[] = { { "0.5", "5" }, { "8", "180" }, { "30", "40" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attackMs << " ms, release " << c.releaseMs << " ms");
        // The pump's gain: the output over the same render without the pump (the wet level is
        // a slightly different constant at each rate, and the pump multiplies it).
        juce::AudioBuffer<float> gain[2];
        for (int f = 0; f < 2; ++f)
        {
            auto options = optionsWith (f == 0 ? 1 : 4, { { "scext", "on" }, { "pump", "100" }, { "scatk", c.attackMs },
                                                          { "screl", c.releaseMs } });
            options.sidechainFile = scratch.file ("sc.wav");
            gain[f] = renderOrFail (steady, rate, options);
            options.settings[1].value = "0";
            const auto open = renderOrFail (steady, rate, options);
            for (int i = 0; i < gain[f].getNumSamples(); ++i)
                gain[f].setSample (0, i, gain[f].getSample (0, i) / open.getSample (0, i));
        }

        const float deepest = std::abs (gain[0].getSample (0, burstEnd));
        ASSERT_LT (deepest, 0.8f);
        EXPECT_NEAR (std::abs (gain[1].getSample (0, burstEnd)), deepest, 0.002f);
        for (int i = burstEnd + (int) (0.3 * rate); i < gain[0].getNumSamples(); i += 1000)
            EXPECT_NEAR (std::abs (gain[1].getSample (0, i)), std::abs (gain[0].getSample (0, i)), 0.002f) << "at " << i;

        // The coefficients 1 - exp (-1 / (time x rate)) are worked out in single precision, each
        // off by up to about 2^-23 (the rounding of numbers near 1): a share of the coefficient
        // that grows with the rate, and by which a crossing may drift over the time since the edge.
        const auto drift = [] (const char* ms) { return std::ldexp (1.0, -23) * std::atof (ms) * 0.001 * rate * (1.0 + 4.0); };
        for (float share : { 0.25f, 0.5f, 0.75f })
        {
            const float level = 1.0f - share * (1.0f - deepest);
            const double attack = crossing (gain[0], burstStart, level, true);
            EXPECT_NEAR (crossing (gain[1], burstStart, level, true), attack, 1.0 + drift (c.attackMs) * (attack - burstStart))
                << "falling through " << share << " of the duck";
            const double release = crossing (gain[0], burstEnd, level, false);
            EXPECT_NEAR (crossing (gain[1], burstEnd, level, false), release, 1.0 + drift (c.releaseMs) * (release - burstEnd))
                << "rising through " << share << " of the duck";
        }
    }
}

// Same rig, same sound: on the demo DI the 4x render's octave bands from 40 Hz to 5 kHz stay
// within 1 dB of the plain render's (the followers that run per sample keep their time in
// seconds).
TEST (Oversample, DemoClipKeepsItsOctaveBandLevels)
{
    TempFolder scratch;
    const auto made = runProgram (BRAKKOR_DEMO_CLIP_PATH, { scratch.path ("demo.wav") });
    ASSERT_EQ (made.exitCode, 0) << made.err;
    const auto demo = readWav (scratch.file ("demo.wav"));

    for (const char* preset : { "", "The Brakkor", "Royal", "Synth Bass", "Fizz Riot" })
    {
        SCOPED_TRACE (*preset == 0 ? "defaults" : preset);
        auto options = optionsWith (4);
        if (*preset != 0)
            options.preset = juce::String (preset);
        analysis::BandComparison bands;
        ASSERT_EQ (analysis::compareOctaveBands (demo.samples, demo.sampleRate, options, bands), "");
        ASSERT_EQ (bands.plain.size(), 7u);
        for (size_t b = 0; b < bands.plain.size(); ++b)
            EXPECT_NEAR (bands.oversampled[b].levelDb, bands.plain[b].levelDb, 1.0) << bands.plain[b].lowHz << " Hz band";
    }
}

// The aliasing the issue is about: a 2637 Hz sine through the two fizziest presets. What lies
// away from its harmonics drops by at least 15 dB at 4x and 25 dB at 8x.
TEST (Oversample, AliasingOfATestToneDrops)
{
    for (const char* preset : { "Fizz Riot", "The Brakkor" })
    {
        SCOPED_TRACE (preset);
        analysis::AliasingResult plain, four, eight;
        ASSERT_EQ (analysis::measureAliasing (preset, 1, plain), "");
        ASSERT_EQ (analysis::measureAliasing (preset, 4, four), "");
        ASSERT_EQ (analysis::measureAliasing (preset, 8, eight), "");
        EXPECT_GT (plain.inharmonicDb, -30.0); // plainly audible without oversampling
        EXPECT_LE (four.inharmonicDb, plain.inharmonicDb - 15.0);
        EXPECT_LE (eight.inharmonicDb, plain.inharmonicDb - 25.0);
    }
}

TEST (Oversample, ProgressCountsInputSamplesUpToTheWholeLength)
{
    TempFolder scratch;
    writeWav (scratch.file ("in.wav"), makePlucks (1, 48000.0, 0.5), 48000.0, 24);
    auto options = optionsWith (8);
    options.blockSize = 1000;
    options.input = scratch.file ("in.wav");
    options.output = scratch.file ("out.wav");

    std::vector<juce::int64> reports;
    RenderSession session (options);
    ASSERT_EQ (session.run ([&reports] (juce::int64 done, juce::int64 total) {
        EXPECT_EQ (total, 24000);
        reports.push_back (done);
    }), "");
    ASSERT_FALSE (reports.empty());
    EXPECT_TRUE (std::is_sorted (reports.begin(), reports.end()));
    EXPECT_EQ (reports.back(), 24000);
}

// The plug-in's own settings: --save-state writes --oversample as the offline factor beside
// --realtime-oversample and the filters; a --state that holds them renders as they say, offline
// at the offline factor and with --as-realtime at the factor while playing, on time either way.
TEST (Oversample, PlugInSettingsTravelThroughTheState)
{
    constexpr double rate = 48000.0;
    TempFolder scratch;
    const auto run = [&] (std::vector<std::string> args, const char* output)
    {
        args.insert (args.end(), { scratch.path ("in.wav"), scratch.path (output) });
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        return readWav (scratch.file (output)).samples;
    };

    ASSERT_EQ (runRender ({ "--preset", "Fizz Riot", "--realtime-oversample", "2", "--oversample", "4", "--oversample-filters",
                            "low-latency", "--save-state", scratch.path ("q.state") })
                   .exitCode,
               0);
    EXPECT_TRUE (stateXml (scratch.file ("q.state")).contains (R"(<QUALITY playing="2" offline="4" filters="low latency"/>)"));

    writeWav (scratch.file ("in.wav"), makePlucks (2, rate, 0.5), rate, 24);
    const auto fromState = run ({ "--state", scratch.path ("q.state") }, "state.wav");
    const auto explicitly = run ({ "--preset", "Fizz Riot", "--oversample", "4", "--oversample-filters", "low-latency" }, "four.wav");
    const auto plain = run ({ "--preset", "Fizz Riot" }, "plain.wav");
    EXPECT_TRUE (testsupport::sameSamples (fromState, explicitly));
    EXPECT_FALSE (testsupport::sameSamples (fromState, plain));

    // Live, the factor while playing runs, padded to the offline factor's latency and aligned.
    const auto live = run ({ "--state", scratch.path ("q.state"), "--as-realtime" }, "live.wav");
    const auto two = run ({ "--preset", "Fizz Riot", "--oversample", "2", "--realtime-oversample", "2", "--oversample-filters",
                           "low-latency" },
                         "two.wav");
    EXPECT_TRUE (testsupport::sameSamples (live, two));
    EXPECT_FALSE (testsupport::sameSamples (live, fromState));

    // A smooth click on the dry path comes out where it went in.
    juce::AudioBuffer<float> click (1, 8000);
    click.clear();
    for (int i = -8; i <= 8; ++i)
        click.setSample (0, 4000 + i, 0.4f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) i / 8.0f)));
    writeWav (scratch.file ("in.wav"), click, rate, 32, 3);
    for (const char* mode : { "--as-realtime", "--preroll=0.1" })
    {
        SCOPED_TRACE (mode);
        const auto out = run ({ "--state", scratch.path ("q.state"), "--set", "mix=0", mode }, "click.wav");
        ASSERT_EQ (out.getNumSamples(), 8000);
        EXPECT_EQ (loudestSample (out), 4000);
        EXPECT_NEAR (out.getSample (0, 4000), 0.8f, 0.01f);
    }
}
