// brakkor-render run as a program: what it writes for valid command lines.

#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "tools/ToolTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace tooltest;

namespace
{
class RenderCli : public ::testing::Test
{
protected:
    TempFolder scratch;

    std::string input (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate, int bits = 24,
                       int formatCode = 1)
    {
        writeWav (scratch.file (name), samples, rate, bits, formatCode);
        return scratch.path (name);
    }

    // Runs the tool and expects a clean success: status 0 and nothing on stderr.
    Wav render (std::vector<std::string> args, const juce::String& output = "out.wav")
    {
        args.push_back (scratch.path (output));
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        return readWav (scratch.file (output));
    }
};

struct FormatCase
{
    const char* name;
    int channels;
    double rate;
    int bits, formatCode, block;
    int prerollBlocks; // of the default 0.1 s: ceil(0.1 x rate / block)
};

class RenderFormats : public RenderCli, public ::testing::WithParamInterface<FormatCase>
{
};
} // namespace

// The tool's output must equal what a host gets by driving the processor over the same file,
// for each input format, width and block size (including a last block shorter than the rest).
TEST_P (RenderFormats, OutputMatchesAHostDrivingTheProcessor)
{
    const auto& c = GetParam();
    const auto in = input ("in.wav", makePlucks (c.channels, c.rate, 0.77), c.rate, c.bits, c.formatCode);

    const auto out = render ({ "--block", std::to_string (c.block), in });

    EXPECT_EQ (out.formatCode, 3);
    EXPECT_EQ (out.bitsPerSample, 32);
    EXPECT_EQ (out.sampleRate, c.rate);
    EXPECT_EQ (out.samples.getNumChannels(), c.channels);
    EXPECT_EQ (out.samples.getNumSamples(), (int) std::lround (0.77 * c.rate));

    const auto expected = renderLikeHost (scratch.file ("in.wav"), c.block, {}, c.prerollBlocks);
    EXPECT_EQ (maxAbsDifference (out.samples, expected), 0.0f);
    // The processor really ran: the rig does not pass a DI through unchanged.
    EXPECT_GT (maxAbsDifference (out.samples, readWav (scratch.file ("in.wav")).samples), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Inputs, RenderFormats,
                          ::testing::Values (FormatCase { "mono16_44k", 1, 44100.0, 16, 1, 512, 9 },
                                             FormatCase { "stereo24_48k_block300", 2, 48000.0, 24, 1, 300, 16 },
                                             FormatCase { "mono32_96k_block64", 1, 96000.0, 32, 1, 64, 150 },
                                             FormatCase { "stereoFloat_22k_block2048", 2, 22050.0, 32, 3, 2048, 2 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderCli, PresetByNameOrIndexGivesTheSameStateAsApplyingItInTheProcessor)
{
    const auto in = input ("in.wav", makePlucks (1, 48000.0, 0.4), 48000.0);
    const auto byName = render ({ "--preset", "Royal", "--save-state", scratch.path ("name.state"), in }, "name.wav");
    const auto byIndex = render ({ "--preset", "4", "--save-state", scratch.path ("index.state"), in }, "index.wav");

    EXPECT_EQ (maxAbsDifference (byName.samples, byIndex.samples), 0.0f);
    EXPECT_EQ (scratch.file ("name.state").loadFileAsString(), scratch.file ("index.state").loadFileAsString());

    BrakkorProcessor reference;
    applyFactoryPreset (reference, 4);
    juce::MemoryBlock expected;
    reference.getStateInformation (expected);
    juce::MemoryBlock written;
    scratch.file ("name.state").loadFileAsData (written);
    EXPECT_TRUE (written == expected);
    EXPECT_EQ (plainValueInState (scratch.file ("name.state"), "octon"), 1.0f);

    const auto expectedAudio = renderLikeHost (scratch.file ("in.wav"), 512, [] (auto& p) { applyFactoryPreset (p, 4); }, 10);
    EXPECT_EQ (maxAbsDifference (byName.samples, expectedAudio), 0.0f);
}

TEST_F (RenderCli, SetReachesEveryKindOfParameterInCommandLineOrder)
{
    const auto in = input ("in.wav", makePlucks (1, 48000.0, 0.3), 48000.0);
    render ({ "--set", "dirt=10", "--set", "dirt=33.3", "--set", "drive=2.5", "--set", "cross=60.4",
              "--set", "octon=on", "--set", "phason=true", "--set", "monolow=off", "--set", "griton=1",
              "--set", "div=1/8", "--set", "fmode=BP", "--set", "out=-3", "--set", "input=-7.5", "--set", "gatethr=-52",
              "--set", "gaterel=250", "--save-state", scratch.path ("s.state"), in });

    const struct
    {
        const char* id;
        float value;
    } expected[] = { { "dirt", 33.3f }, { "drive", 2.5f }, { "cross", 60.0f } /* step 1 */, { "octon", 1.0f },
                     { "phason", 1.0f }, { "monolow", 0.0f }, { "griton", 1.0f }, { "div", 3.0f },
                     { "fmode", 1.0f }, { "out", -3.0f }, { "input", -7.5f }, { "gatethr", -52.0f },
                     { "gaterel", 250.0f }, { "mix", 100.0f } /* untouched */ };
    for (const auto& e : expected)
        EXPECT_NEAR (plainValueInState (scratch.file ("s.state"), e.id), e.value, 1.0e-4f) << e.id;
}

TEST_F (RenderCli, MixAtZeroPassesTheDryInputFromTheFirstSampleOnceThePrerollHasSettledTheGains)
{
    const auto in = input ("in.wav", makePlucks (2, 48000.0, 0.5), 48000.0, 32, 3);
    const auto dry = readWav (scratch.file ("in.wav"));
    const auto settled = render ({ "--set", "mix=0", in }, "settled.wav");
    EXPECT_LT (maxAbsDifference (settled.samples, dry.samples), 1.0e-6f);

    // Without a preroll the output gain glides up from 0 over its first 30 ms after preparation.
    const auto gliding = render ({ "--set", "mix=0", "--preroll", "0", in }, "gliding.wav");
    EXPECT_GT (maxAbsDifference (gliding.samples, dry.samples), 0.01f);
    EXPECT_LT (maxAbsDifference (gliding.samples, dry.samples, (int) (0.031 * 48000.0)), 1.0e-6f);
}

// The preroll is whole blocks of silence through the same processor: the render equals one
// without a preroll over INPUT with that much silence in front, minus that silence. The free-running
// pump and chorus make every block count.
TEST_F (RenderCli, PrerollIsWholeBlocksOfSilenceBeforeTheInput)
{
    const struct
    {
        const char* preroll;
        double rate;
        int block, expectedBlocks;
        std::vector<std::string> more;
    } cases[] = {
        { "0.1", 48000.0, 512, 10, {} },           // 9.375 blocks, rounded up
        { "0.1", 44100.0, 441, 10, {} },           // exactly 10
        { "0.25", 44100.0, 64, 173, { "--bpm", "90" } }, // stopped at 90 BPM: the pump runs at the host tempo
        { "0.001", 48000.0, 4096, 1, {} },
    };

    for (const auto& c : cases)
    {
        const auto dry = makePlucks (2, c.rate, 0.3);
        const auto in = input ("in.wav", dry, c.rate, 32, 3);
        const auto padded = [&] (int blocks) {
            juce::AudioBuffer<float> longer (2, dry.getNumSamples() + blocks * c.block);
            longer.clear();
            for (int ch = 0; ch < 2; ++ch)
                longer.copyFrom (ch, blocks * c.block, dry, ch, 0, dry.getNumSamples());
            return input ("padded.wav", longer, c.rate, 32, 3);
        };
        std::vector<std::string> common { "--block", std::to_string (c.block), "--set", "pump=100", "--set", "div=1/8",
                                          "--set", "choron=on", "--set", "chormix=60" };
        common.insert (common.end(), c.more.begin(), c.more.end());
        const auto run = [&] (std::vector<std::string> args, const juce::String& name) {
            args.insert (args.begin(), common.begin(), common.end());
            return render (args, name);
        };

        const auto prerolled = run ({ "--preroll", c.preroll, in }, "prerolled.wav");
        ASSERT_EQ (prerolled.samples.getNumSamples(), dry.getNumSamples()) << c.preroll;

        for (const int blocks : { c.expectedBlocks, c.expectedBlocks + 1 })
        {
            const auto whole = run ({ "--preroll", "0", padded (blocks) }, "whole.wav");
            juce::AudioBuffer<float> tail (2, dry.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
                tail.copyFrom (ch, 0, whole.samples, ch, blocks * c.block, dry.getNumSamples());
            const auto difference = maxAbsDifference (prerolled.samples, tail);
            if (blocks == c.expectedBlocks)
                EXPECT_EQ (difference, 0.0f) << c.preroll << " s at " << c.rate << " Hz, block " << c.block;
            else
                EXPECT_GT (difference, 1.0e-4f) << c.preroll << " s: one block more must show";
        }
    }
}

TEST_F (RenderCli, StateThenPresetThenSetAreAppliedInThatOrder)
{
    const auto in = input ("in.wav", makePlucks (1, 48000.0, 0.2), 48000.0);
    render ({ "--set", "dirt=10", "--set", "choron=on", "--set", "pump=40", "--save-state", scratch.path ("a.state"), in });

    render ({ "--state", scratch.path ("a.state"), "--save-state", scratch.path ("b.state"), in });
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file ("b.state"), "dirt"), 10.0f);
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file ("b.state"), "choron"), 1.0f);

    // The preset resets everything it does not name, then --set wins over both.
    render ({ "--state", scratch.path ("a.state"), "--preset", "Royal", "--set", "dirt=20",
              "--save-state", scratch.path ("c.state"), in });
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file ("c.state"), "dirt"), 20.0f);
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file ("c.state"), "choron"), 0.0f);
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file ("c.state"), "pump"), 0.0f);
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file ("c.state"), "octon"), 1.0f);
}

TEST_F (RenderCli, SavedStateRoundTripsToTheSameBytesAndTheSameSound)
{
    const auto in = input ("in.wav", makePlucks (2, 44100.0, 0.5), 44100.0);
    const auto first = render ({ "--preset", "Wah Punk", "--set", "pump=40", "--set", "fenv=-30",
                                 "--save-state", scratch.path ("1.state"), in }, "1.wav");
    const auto second = render ({ "--state", scratch.path ("1.state"), "--save-state", scratch.path ("2.state"), in }, "2.wav");

    EXPECT_EQ (scratch.file ("1.state").loadFileAsString(), scratch.file ("2.state").loadFileAsString());
    EXPECT_EQ (maxAbsDifference (first.samples, second.samples), 0.0f);

    // Without INPUT and OUTPUT only the state is written.
    const auto stateOnly = runRender ({ "--preset", "Wah Punk", "--set", "pump=40", "--set", "fenv=-30",
                                        "--save-state", scratch.path ("3.state") });
    EXPECT_EQ (stateOnly.exitCode, 0) << stateOnly.err;
    EXPECT_EQ (scratch.file ("1.state").loadFileAsString(), scratch.file ("3.state").loadFileAsString());
}

// --cabinet sounds, is kept by --save-state with the file's samples, and --state brings it back
// after the file is gone; "off" is the sound without the option.
TEST_F (RenderCli, CabinetIsRenderedSavedAndRestoredWithoutItsFile)
{
    const auto in = input ("in.wav", makePlucks (2, 44100.0, 0.4), 44100.0);
    juce::AudioBuffer<float> ir (1, 3000);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, std::exp (-0.003f * (float) i) * (i % 5 == 0 ? 0.9f : -0.2f));
    writeWav (scratch.file ("my cab.wav"), ir, 96000.0, 32, 3);

    const auto plain = render ({ in }, "plain.wav");
    const auto off = render ({ "--cabinet", "off", in }, "off.wav");
    const auto builtIn = render ({ "--cabinet", "builtin", in }, "builtin.wav");
    const auto user = render ({ "--cabinet", scratch.path ("my cab.wav"), "--save-state", scratch.path ("cab.state"), in }, "user.wav");
    EXPECT_EQ (maxAbsDifference (plain.samples, off.samples), 0.0f);
    EXPECT_GT (maxAbsDifference (plain.samples, builtIn.samples), 1.0e-3f);
    EXPECT_GT (maxAbsDifference (builtIn.samples, user.samples), 1.0e-3f);

    ASSERT_TRUE (scratch.file ("my cab.wav").deleteFile());
    const auto restored = render ({ "--state", scratch.path ("cab.state"), "--save-state", scratch.path ("again.state"), in }, "restored.wav");
    EXPECT_EQ (maxAbsDifference (user.samples, restored.samples), 0.0f);
    EXPECT_EQ (scratch.file ("cab.state").loadFileAsString(), scratch.file ("again.state").loadFileAsString());
    const auto overridden = render ({ "--state", scratch.path ("cab.state"), "--cabinet", "off", in }, "overridden.wav");
    EXPECT_EQ (maxAbsDifference (plain.samples, overridden.samples), 0.0f);
}

// Rendering again replaces OUTPUT and the saved state of an earlier run in place, under names
// outside ASCII as well, and leaves no staging file behind.
TEST_F (RenderCli, ReplacesAnExistingOutputAndSavedStateUnderAnyName)
{
    const juce::String source (juce::CharPointer_UTF8 ("b\xc3\xa4ss.wav")), output (juce::CharPointer_UTF8 ("aus\xc3\x9f.wav")),
        state (juce::CharPointer_UTF8 ("z\xc3\xbc.state"));
    const auto in = input (source, makePlucks (2, 44100.0, 0.5), 44100.0);
    scratch.file (output).replaceWithText ("earlier");
    scratch.file (state).replaceWithText ("earlier");

    const auto replaced = render ({ "--set", "dirt=20", "--save-state", scratch.path (state), in }, output);
    const auto fresh = render ({ "--set", "dirt=20", in }, "fresh.wav");
    EXPECT_EQ (replaced.samples.getNumSamples(), 22050);
    EXPECT_EQ (maxAbsDifference (replaced.samples, fresh.samples), 0.0f);
    EXPECT_FLOAT_EQ (plainValueInState (scratch.file (state), "dirt"), 20.0f);
    juce::StringArray expected;
    expected.addArray ({ output, source, juce::String ("fresh.wav"), state });
    EXPECT_EQ (scratch.listing(), expected);
}

TEST_F (RenderCli, CutOffInputRendersTheSamplesItHoldsWithAWarning)
{
    const auto in = input ("in.wav", makePlucks (2, 48000.0, 0.5), 48000.0, 16);
    const auto whole = scratch.file ("in.wav").getSize();
    ASSERT_TRUE (scratch.file ("in.wav").loadFileAsString().isNotEmpty());
    {
        juce::MemoryBlock bytes;
        scratch.file ("in.wav").loadFileAsData (bytes);
        scratch.file ("in.wav").replaceWithData (bytes.getData(), (size_t) whole - 4000); // 1000 frames gone
    }

    const auto result = runRender ({ in, scratch.path ("out.wav") });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("cut short"), std::string::npos) << result.err;
    EXPECT_EQ (readWav (scratch.file ("out.wav")).samples.getNumSamples(), 24000 - 1000);
}

TEST_F (RenderCli, ListingsPrintOneLinePerParameterAndPresetAndVersionNamesTheProduct)
{
    const auto version = runRender ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.out, "brakkor-render (Brakkor 1.0.0, Tandrel Audio)\n");

    const auto params = runRender ({ "--list-params" });
    EXPECT_EQ (params.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (params.out).trimEnd()).size(),
               BrakkorProcessor().getParameters().size());

    const auto presets = runRender ({ "--list-presets" });
    EXPECT_EQ (presets.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (juce::String (presets.out).trimEnd());
    ASSERT_EQ (lines.size(), (int) getFactoryPresets().size());
    EXPECT_EQ (lines[3], juce::String ("3  ") + getFactoryPresets()[3].name);
}

//==============================================================================
// The host play head: tempo and position drive the tempo pump.
namespace
{
constexpr double pumpRate = 48000.0;

constexpr double toneHz = 125.0;
constexpr int toneWindow = 768; // 16 ms: whole periods of the tone and of its octave below

// Where in each cycle the output is quietest, in seconds after a cycle start at t = 0: the pump
// is deepest right at the start of its cycle, so the quietest window starts there.
double quietestPointInCycle (const juce::AudioBuffer<float>& out, double cycleSeconds)
{
    const int hop = 48; // 1 ms
    const auto envelope = rmsEnvelope (out, toneWindow, hop);
    const auto hopsPerCycle = cycleSeconds * pumpRate / hop;
    std::vector<double> folded ((size_t) std::lround (hopsPerCycle), 0.0);
    const int skip = (int) (0.3 * pumpRate / hop); // after the first ramps
    for (int i = skip; i < (int) envelope.size(); ++i)
        folded[(size_t) std::lround (std::fmod (i, hopsPerCycle)) % folded.size()] += envelope[(size_t) i];
    const auto quietest = std::min_element (folded.begin(), folded.end()) - folded.begin();
    return (double) quietest * hop / pumpRate;
}

double cyclicDistance (double a, double b, double cycle)
{
    const auto d = std::fmod (std::abs (a - b), cycle);
    return std::min (d, cycle - d);
}
} // namespace

TEST_F (RenderCli, PumpFollowsTheHostTempoAndPositionOnlyWhilePlaying)
{
    const auto in = input ("tone.wav", makeTone (1, pumpRate, 2.5, toneHz, 0.3), pumpRate, 32, 3);
    const std::vector<std::string> pump { "--set", "pump=100", "--set", "div=1/1", "--set", "screl=50" };
    const auto with = [&] (std::vector<std::string> more) {
        auto args = pump;
        args.insert (args.end(), more.begin(), more.end());
        args.push_back (in);
        return args;
    };

    const struct
    {
        const char* name;
        std::vector<std::string> hostArgs;
        double cycle, quietAt;
    } cases[] = {
        { "no play head: 120 BPM from phase 0", {}, 0.5, 0.0 },
        { "stopped: tempo only", { "--bpm", "120", "--ppq", "0.5" }, 0.5, 0.0 },
        { "playing: synced to position", { "--bpm", "120", "--ppq", "0.5", "--playing" }, 0.5, 0.25 },
        { "playing at 90 BPM", { "--bpm", "90", "--playing" }, 60.0 / 90.0, 0.0 },
        { "playing at 90 BPM from beat 0.25", { "--bpm", "90", "--ppq", "0.25", "--playing" }, 60.0 / 90.0, 0.75 * 60.0 / 90.0 },
        // The default preroll is 10 blocks of 512: free-running, the pump has moved on by them.
        { "no play head, prerolled", { "--preroll", "0.1" }, 0.5, 0.5 - 5120.0 / pumpRate },
        { "stopped, prerolled", { "--preroll", "0.1", "--bpm", "120", "--ppq", "0.5" }, 0.5, 0.5 - 5120.0 / pumpRate },
        // Playing, the position at INPUT's first sample is START whatever came before.
        { "playing, prerolled", { "--preroll", "0.1", "--bpm", "120", "--ppq", "0.5", "--playing" }, 0.5, 0.25 },
    };

    for (const auto& c : cases)
    {
        auto hostArgs = c.hostArgs;
        if (std::find (hostArgs.begin(), hostArgs.end(), "--preroll") == hostArgs.end())
            hostArgs.insert (hostArgs.begin(), { "--preroll", "0" });
        const auto out = render (with (hostArgs));
        const auto quiet = quietestPointInCycle (out.samples, c.cycle);
        // Within 5 ms: a position one 512-sample block off (10.7 ms) fails.
        EXPECT_LT (cyclicDistance (quiet, c.quietAt, c.cycle), 0.005) << c.name << ": quietest at " << quiet;
    }

    // And the pump really ducks: the loudest part of a cycle is far above the quietest.
    const auto out = render (with ({ "--bpm", "120", "--playing" }));
    const auto envelope = rmsEnvelope (out.samples, toneWindow, toneWindow);
    const auto [lo, hi] = std::minmax_element (envelope.begin() + 20, envelope.end());
    EXPECT_GT (*hi, 2.5f * *lo);
}

TEST_F (RenderCli, ExternalSidechainDucksTheMainSignalWhileItIsLoud)
{
    // Main: a steady stereo tone. Sidechain: silent, then loud from 0.5 s to 1.0 s, then silent.
    constexpr double rate = 48000.0;
    const auto in = input ("main.wav", makeTone (2, rate, 2.0, 120.0, 0.3), rate, 32, 3); // whole periods in 0.25 s
    auto burst = makeTone (1, rate, 1.0, 220.0, 0.8);
    burst.clear (0, 0, (int) (0.5 * rate));
    const auto sc = input ("sc.wav", burst, rate); // shorter than main: padded with silence

    const auto ducked = render ({ "--sidechain", sc, "--set", "scext=on", "--set", "pump=100", in }, "ducked.wav");
    EXPECT_EQ (ducked.samples.getNumSamples(), (int) (2.0 * rate));
    const auto before = meanRms (ducked.samples, rate, 0.125, 0.375);
    const auto during = meanRms (ducked.samples, rate, 0.625, 0.875);
    const auto after = meanRms (ducked.samples, rate, 1.625, 1.875);
    EXPECT_LT (during, 0.5f * before);
    EXPECT_GT (after, 0.8f * before);

    // With External Sidechain off the same sidechain does nothing, and the tool says so.
    const auto result = runRender ({ "--sidechain", sc, "--set", "pump=100", in, scratch.path ("plain.wav") });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("External Sidechain is off"), std::string::npos) << result.err;
    const auto plain = readWav (scratch.file ("plain.wav"));
    // Whole cycles of the tempo pump (1/4 at 120 BPM) in each window, so only the sidechain could differ.
    EXPECT_NEAR (meanRms (plain.samples, rate, 0.625, 0.875) / meanRms (plain.samples, rate, 1.625, 1.875), 1.0f, 0.05f);

    // The reverse: External Sidechain on with no sidechain file is the tempo pump, and the tool says so.
    const auto tempo = runRender ({ "--set", "scext=on", "--set", "pump=100", in, scratch.path ("tempo.wav") });
    EXPECT_EQ (tempo.exitCode, 0) << tempo.err;
    EXPECT_EQ (tempo.err, "brakkor-render: warning: External Sidechain is on but no --sidechain is given, so the pump "
                          "follows the tempo\n");
    const auto tempoOnly = render ({ "--set", "pump=100", in }, "tempo-only.wav");
    EXPECT_EQ (maxAbsDifference (readWav (scratch.file ("tempo.wav")).samples, tempoOnly.samples), 0.0f);
}

TEST_F (RenderCli, StereoSidechainFeedsAMonoMainBus)
{
    constexpr double rate = 44100.0;
    const auto in = input ("main.wav", makeTone (1, rate, 1.0, 110.0, 0.3), rate);
    auto burst = makeTone (2, rate, 1.5, 300.0, 0.8); // longer than main: cut
    burst.clear (0, 0, (int) (0.5 * rate));
    burst.clear (1, 0, (int) (0.5 * rate));
    const auto sc = input ("sc.wav", burst, rate);

    const auto out = render ({ "--sidechain", sc, "--set", "scext=true", "--set", "pump=100", in });
    EXPECT_EQ (out.samples.getNumSamples(), (int) rate);
    EXPECT_LT (meanRms (out.samples, rate, 0.625, 0.875), 0.5f * meanRms (out.samples, rate, 0.125, 0.375));
}

//==============================================================================
// The reference renders made from the same description by an independent implementation.
TEST (RenderGolden, ReferenceRendersAreReproduced)
{
    const juce::File golden (BRAKKOR_GOLDEN_DIR);
    const struct
    {
        const char* input;
        std::vector<std::string> args;
        const char* reference;
    } cases[] = {
        { "pluck-stereo-48k.wav", {}, "default.ref.wav" },
        { "mixed-stereo-48k.wav",
          { "--preset", "The Brakkor", "--set", "choron=1", "--set", "chormix=50", "--set", "phason=1", "--set", "phasmix=40" },
          "brakkor-mod.ref.wav" },
        { "pluck-mono-44k.wav", { "--set", "pump=80", "--set", "div=3", "--bpm", "128", "--playing" }, "pump-synced.ref.wav" },
    };

    TempFolder scratch;
    for (const auto& c : cases)
    {
        auto args = c.args;
        // The references start straight after preparation.
        args.insert (args.begin(), { "--preroll", "0" });
        args.push_back (golden.getChildFile (c.input).getFullPathName().toStdString());
        args.push_back (scratch.path ("out.wav"));
        const auto result = runRender (args);
        ASSERT_EQ (result.exitCode, 0) << c.reference << ": " << result.err;

        const auto out = readWav (scratch.file ("out.wav"));
        const auto reference = readWav (golden.getChildFile (c.reference));
        EXPECT_EQ (out.sampleRate, reference.sampleRate) << c.reference;
        EXPECT_LE (maxAbsDifference (out.samples, reference.samples), 1.0e-4f) << c.reference;
    }
}
