// The renderer's command line, value parsing and cancellation, called in-process.

#include <gtest/gtest.h>

#include "Options.h"
#include "RenderSession.h"
#include "Settings.h"
#include "processor/BrakkorProcessor.h"
#include "tools/ToolTestSupport.h"

using namespace tooltest;

namespace
{
// Calls the renderer's parser, value reader and session directly, without starting the tool. The
// parsing tests send a list of words to parseOptions() and look at the options or the error text
// that comes back. The settings tests that read parameters need a real BrakkorProcessor, whose
// parameters supply ranges, choices and defaults. The last two tests cancel a session from its own
// progress callback and take a play head from preroll into playback. No test creates workDir: it
// only serves to resolve relative names.
const juce::File workDir ("/work/dir");

// An empty error in the result means the line was accepted. Tests that read several options assert
// this first, so a refused line stops them with its cause instead of a string of wrong values.
ParsedOptions parse (const std::vector<const char*>& args)
{
    juce::StringArray list;
    for (auto* a : args)
        list.add (a);
    return parseOptions (list, workDir);
}
} // namespace

TEST (RenderOptions, PlainRunTakesDefaultsAndResolvesPathsFromTheWorkingFolder)
{
    const auto parsed = parse ({ "in.wav", "/abs/out.wav" });
    ASSERT_EQ (parsed.error, "");
    const auto& o = parsed.options;
    // A relative name is placed under the working folder, while one that starts with a slash is
    // kept as it is.
    EXPECT_EQ (o.input, workDir.getChildFile ("in.wav"));
    EXPECT_EQ (o.output, juce::File ("/abs/out.wav"));
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_DOUBLE_EQ (o.prerollSeconds, 0.1);
    EXPECT_FALSE (o.oversample);
    EXPECT_FALSE (o.bpm.has_value());
    EXPECT_FALSE (o.preset.has_value());
    EXPECT_TRUE (o.settings.empty());
    EXPECT_EQ (o.stateFile, juce::File());
    EXPECT_EQ (o.sidechainFile, juce::File());
}

// The line mixes "--name value" with "--name=value". --ppq and --playing are accepted because
// --bpm is there too, and the -2 after --ppq is taken as its value although it starts with a dash.
TEST (RenderOptions, EveryOptionIsReadInBothSpellingsAndSettingsKeepTheirOrder)
{
    const auto parsed = parse ({ "--block", "128", "--state=s.bin", "--preset", "The Brakkor", "--set", "dirt=10",
                                 "--sidechain", "sc.wav", "--set=div=1/8", "--bpm", "128.5", "--ppq", "-2",
                                 "--playing", "--save-state", "out.state", "--set", "dirt=20", "--preroll=0.5",
                                 "--oversample=8", "--realtime-oversample", "2", "--oversample-filters=low-latency",
                                 "--as-realtime", "in.wav", "out.wav" });
    ASSERT_EQ (parsed.error, "");
    const auto& o = parsed.options;
    EXPECT_EQ (o.blockSize, 128);
    EXPECT_EQ (o.oversample, 8);
    EXPECT_EQ (o.realtimeOversample, 2);
    EXPECT_EQ (o.oversampleFilters, quality::Filters::lowLatency);
    EXPECT_TRUE (o.asRealtime);
    EXPECT_EQ (o.stateFile, workDir.getChildFile ("s.bin"));
    EXPECT_EQ (*o.preset, "The Brakkor");
    EXPECT_EQ (o.sidechainFile, workDir.getChildFile ("sc.wav"));
    EXPECT_DOUBLE_EQ (*o.bpm, 128.5);
    EXPECT_DOUBLE_EQ (o.ppqStart, -2.0);
    EXPECT_TRUE (o.playing);
    EXPECT_DOUBLE_EQ (o.prerollSeconds, 0.5);
    EXPECT_EQ (o.saveStateFile, workDir.getChildFile ("out.state"));
    // Asserted because the lines below index the list and would read past its end if entries were
    // missing.
    ASSERT_EQ (o.settings.size(), 3u);
    EXPECT_EQ (o.settings[0].id + "=" + o.settings[0].value, "dirt=10");
    // In --set=div=1/8 the first '=' ends the option's name and the second parts the id from its
    // value.
    EXPECT_EQ (o.settings[1].id + "=" + o.settings[1].value, "div=1/8");
    // dirt was set to 10 and then to 20, and both entries stay. --set may be repeated, unlike
    // --preset or --preroll, which are refused when given twice.
    EXPECT_EQ (o.settings[2].id + "=" + o.settings[2].value, "dirt=20");
}

// With --out-dir every file named is an INPUT, in order; -j in each of make's spellings.
TEST (RenderOptions, BatchTakesItsInputsInOrder)
{
    for (auto* jobs : { "-j3", "-j=3", "-j" })
    {
        // jobs stands last so that, for the bare -j, the "3" pushed afterwards is the very next
        // word. All three forms must give 3.
        std::vector<const char*> args { "--out-dir", "renders", "--suffix", " lead", "b.wav", "/abs/a.wav", "c.wav", jobs };
        if (juce::String (jobs) == "-j")
            args.push_back ("3");
        const auto parsed = parse (args);
        ASSERT_EQ (parsed.error, "") << jobs;
        const auto& o = parsed.options;
        EXPECT_TRUE (o.isBatch());
        // rendersAudio() is false for a batch as well as for a run that only saves state, so
        // isBatch() is needed to tell them apart.
        EXPECT_FALSE (o.rendersAudio());
        EXPECT_EQ (o.outDir, workDir.getChildFile ("renders"));
        EXPECT_EQ (o.suffix, " lead");
        EXPECT_EQ (o.jobs, 3);
        // The order is that of the command line, not of the alphabet: b.wav stays ahead of a.wav.
        const std::vector<juce::File> inputs { workDir.getChildFile ("b.wav"), juce::File ("/abs/a.wav"), workDir.getChildFile ("c.wav") };
        EXPECT_EQ (o.batchInputs, inputs);
    }
    const auto one = parse ({ "--out-dir", "renders", "--sidechain", "kick.wav", "take.wav" });
    ASSERT_EQ (one.error, "");
    // Without -j the value stays empty instead of becoming some default number.
    EXPECT_FALSE (one.options.jobs.has_value());
    EXPECT_EQ (one.options.batchInputs.size(), 1u);
}

TEST (RenderOptions, ListingsAndStateOnlyRunsNeedNoFiles)
{
    EXPECT_TRUE (parse ({ "--list-params" }).options.listParams);
    EXPECT_TRUE (parse ({ "--list-presets" }).options.listPresets);
    EXPECT_TRUE (parse ({ "-h" }).options.help);
    // --save-state makes a line without audio files valid, since there is still something to
    // write.
    const auto stateOnly = parse ({ "--preset", "Royal", "--save-state", "royal.state" });
    EXPECT_EQ (stateOnly.error, "");
    EXPECT_FALSE (stateOnly.options.rendersAudio());
    // A file name that starts with a dash, after "--".
    EXPECT_EQ (parse ({ "--", "-in.wav", "out.wav" }).options.input, workDir.getChildFile ("-in.wav"));
}

TEST (RenderOptions, BadCommandLinesAreRejectedWithTheirCause)
{
    // Many rows sit at the edge of what is accepted: --block refuses 65537, and --preroll, with
    // its range of 0 to 60, refuses 61. nan and inf are words that C's number readers accept, yet
    // they are refused here, as is 0.1s with text after the number. Where --preroll is given as 0
    // and then 1, the first value is zero, so the repeat must be noticed from the option having
    // been given and not from its value.
    const struct
    {
        std::vector<const char*> args;
        const char* cause;
    } cases[] = {
        { { "--frobnicate", "in.wav", "out.wav" }, "unknown option '--frobnicate'" },
        { { "in.wav" }, "expected INPUT.wav and OUTPUT.wav" },
        { {}, "expected INPUT.wav and OUTPUT.wav" },
        { { "a.wav", "b.wav", "c.wav" }, "too many arguments: 'c.wav'" },
        { { "in.wav", "out.wav", "--block" }, "--block needs a value" },
        { { "--block", "0", "in.wav", "out.wav" }, "--block needs a whole number" },
        { { "--block", "65537", "in.wav", "out.wav" }, "--block needs a whole number" },
        { { "--block", "12.5", "in.wav", "out.wav" }, "--block needs a whole number" },
        { { "--oversample", "-4", "in.wav", "out.wav" }, "--oversample needs 1, 2, 4 or 8, not '-4'" },
        { { "--oversample", "4.0", "in.wav", "out.wav" }, "--oversample needs 1, 2, 4 or 8" },
        { { "--oversample", "", "in.wav", "out.wav" }, "--oversample needs 1, 2, 4 or 8, not ''" },
        { { "--oversample", "2", "--oversample", "4", "in.wav", "out.wav" }, "--oversample is given twice" },
        { { "--realtime-oversample", "3", "in.wav", "out.wav" }, "--realtime-oversample needs 1, 2, 4 or 8, not '3'" },
        { { "--oversample-filters", "iir", "in.wav", "out.wav" },
          "--oversample-filters needs linear-phase or low-latency, not 'iir'" },
        { { "--as-realtime=1", "in.wav", "out.wav" }, "--as-realtime takes no value" },
        { { "--bpm", "0", "in.wav", "out.wav" }, "--bpm needs a tempo" },
        { { "--bpm", "fast", "in.wav", "out.wav" }, "--bpm needs a tempo" },
        { { "--bpm", "nan", "in.wav", "out.wav" }, "--bpm needs a tempo" },
        { { "--bpm", "120", "--ppq", "x", "in.wav", "out.wav" }, "--ppq needs a position" },
        { { "--preroll", "-0.1", "in.wav", "out.wav" }, "--preroll needs a time in seconds from 0 to 60, not '-0.1'" },
        { { "--preroll", "61", "in.wav", "out.wav" }, "--preroll needs a time in seconds" },
        { { "--preroll", "inf", "in.wav", "out.wav" }, "--preroll needs a time in seconds" },
        { { "--preroll", "0.1s", "in.wav", "out.wav" }, "--preroll needs a time in seconds" },
        { { "--preroll", "0", "--preroll", "1", "in.wav", "out.wav" }, "--preroll is given twice" },
        { { "--ppq", "1", "in.wav", "out.wav" }, "--ppq needs --bpm" },
        { { "--playing", "in.wav", "out.wav" }, "--playing needs --bpm" },
        { { "--playing=yes", "--bpm", "120", "in.wav", "out.wav" }, "--playing takes no value" },
        { { "--preset", "Init", "--preset", "Royal", "in.wav", "out.wav" }, "--preset is given twice" },
        { { "--set", "dirt", "in.wav", "out.wav" }, "--set needs ID=VALUE" },
        { { "--set", "=5", "in.wav", "out.wav" }, "--set needs ID=VALUE" },
        { { "--state", "", "in.wav", "out.wav" }, "--state needs a file name" },
        { { "--list-params", "in.wav" }, "take no INPUT or OUTPUT" },
        { { "", "out.wav" }, "INPUT and OUTPUT need file names" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray list;
        for (auto* a : c.args)
            list.add (a);
        // Only the error is looked at; what the options hold after a refusal is left open.
        const auto error = parseOptions (list, workDir).error;
        EXPECT_TRUE (error.contains (c.cause)) << list.joinIntoString (" ") << " gave: " << error;
    }
}

TEST (RenderSettings, ValuesAreReadAsEachParameterKindExpects)
{
    BrakkorProcessor processor;
    // A choice is read as its index: among 1/1, 1/2, 1/4 and 1/8 the text 1/8 gives 3, while the
    // text 2 is taken as an index and stays 2. Switches become 1 or 0 in any case of letters, but
    // 0.5 is refused. Being out of range is treated in two ways: 100.1 for dirt passes through
    // unchanged, while index 4 for div, one past the last, is an error.
    const struct
    {
        const char* id;
        const char* text;
        float expected; // NaN: rejected
        // Compared in rejected rows only; an accepted row must give an empty error.
        const char* cause;
    } cases[] = {
        { "dirt", "33.3", 33.3f, "" },
        { "dirt", "0", 0.0f, "" },
        { "dirt", "100", 100.0f, "" },
        { "out", "+3", 3.0f, "" },
        { "out", "-12", -12.0f, "" },
        { "drive", "2.5", 2.5f, "" },
        { "dirt", "abc", NAN, "bad value 'abc' for dirt: expected a number from 0 to 100" },
        { "dirt", "", NAN, "bad value '' for dirt" },
        { "dirt", "50%", NAN, "bad value '50%' for dirt" },
        { "dirt", "inf", NAN, "bad value 'inf' for dirt" },
        { "dirt", "100.1", 100.1f, "" }, // clamped when set, as a host does
        { "out", "-12.5", -12.5f, "" },
        { "octon", "on", 1.0f, "" },
        { "octon", "OFF", 0.0f, "" },
        { "octon", "true", 1.0f, "" },
        { "octon", "False", 0.0f, "" },
        { "octon", "1", 1.0f, "" },
        { "octon", "0", 0.0f, "" },
        { "octon", "maybe", NAN, "bad value 'maybe' for octon: expected on, off, true, false, 1 or 0" },
        { "octon", "0.5", NAN, "bad value '0.5' for octon" },
        { "div", "1/8", 3.0f, "" },
        { "div", "1/1", 0.0f, "" },
        { "div", "2", 2.0f, "" },
        { "fmode", "bp", 1.0f, "" },
        { "fmode", "HP", 2.0f, "" },
        { "div", "1/3", NAN, "bad value '1/3' for div: expected one of 1/1, 1/2, 1/4, 1/8 or an index from 0 to 3" },
        { "div", "4", NAN, "bad value '4' for div" },
        { "fmode", "-1", NAN, "bad value '-1' for fmode" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // An unknown id gives a null pointer, which the next line would dereference, so the test
        // has to stop here.
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto plain = parsePlainValue (*parameter, c.text);
        // NaN compares unequal to everything, itself included, so the marker can be found with
        // isnan() but not with ==.
        if (std::isnan (c.expected))
        {
            EXPECT_TRUE (plain.error.contains (c.cause)) << c.id << "=" << c.text << " gave: " << plain.error;
        }
        else
        {
            EXPECT_EQ (plain.error, "") << c.id << "=" << c.text;
            EXPECT_FLOAT_EQ (plain.value, c.expected) << c.id << "=" << c.text;
        }
    }
}

TEST (RenderSettings, OutOfRangeValuesAreClampedAsAHostDoes)
{
    BrakkorProcessor processor;
    // Filled by hand, so the parser plays no part. parsePlainValue() lets numbers beyond the range
    // through, and this test shows that the limit holds once applySettings() has run.
    RenderOptions options;
    options.settings.push_back ({ "cross", "1000" });
    options.settings.push_back ({ "out", "-40" });
    ASSERT_EQ (applySettings (processor, options), "");
    // getRawParameterValue() gives the value in the parameter's own units, not on the 0 to 1 scale
    // a host uses: 1000 for cross ends up as 500.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("cross")->load(), 500.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("out")->load(), -12.0f);
}

// A name must match in full, though not in case, so Roya finds nothing. Indexes run from 0 to 8. A
// miss gives an empty result and not a number, because 0 is a valid index.
TEST (RenderSettings, PresetsAreFoundByNameInAnyCaseOrByIndex)
{
    EXPECT_EQ (findFactoryPreset ("Royal"), 4);
    EXPECT_EQ (findFactoryPreset ("the brakkor"), 3);
    EXPECT_EQ (findFactoryPreset ("0"), 0);
    EXPECT_EQ (findFactoryPreset ("8"), 8);
    EXPECT_FALSE (findFactoryPreset ("9").has_value());
    EXPECT_FALSE (findFactoryPreset ("-1").has_value());
    EXPECT_FALSE (findFactoryPreset ("Roya").has_value());
}

TEST (RenderSettings, ParameterListShowsEveryParameterWithRangeAndDefault)
{
    BrakkorProcessor processor;
    const auto lines = describeParameters (processor);
    // There must be as many lines as parameters. The fixed positions used below, such as 42 for
    // phason, shift when a parameter is added or moved ahead of them.
    ASSERT_EQ (lines.size(), processor.getParameters().size());
    // The space makes the id match as a whole; a longer id that merely begins with dirt would not
    // pass. The space before 70 below does the same for the default, where 170 would otherwise
    // pass.
    EXPECT_TRUE (lines[0].startsWith ("dirt ")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("0 to 100, step 0.1")) << lines[0];
    EXPECT_TRUE (lines[0].trimEnd().endsWith (" 70")) << lines[0];
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("1/1, 1/2, 1/4, 1/8")) << "choices of div";
    EXPECT_TRUE (lines[42].startsWith ("phason ")) << lines[42];
    EXPECT_TRUE (lines[42].trimEnd().endsWith ("off")) << lines[42];
    // The settings added after the first build's come last.
    EXPECT_TRUE (lines[43].startsWith ("input ")) << lines[43];
    EXPECT_TRUE (lines[43].contains ("-24 to 24, step 0.1")) << lines[43];
    EXPECT_TRUE (lines[44].startsWith ("gatethr ")) << lines[44];
    EXPECT_TRUE (lines[44].trimEnd().endsWith (" -80")) << lines[44];
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("gaterel ")) << lines[lines.size() - 1];
    EXPECT_TRUE (lines[lines.size() - 1].trimEnd().endsWith (" 100")) << lines[lines.size() - 1];
}

TEST (RenderSession, CancelledRunLeavesNoFileBehind)
{
    TempFolder scratch;
    writeWav (scratch.file ("in.wav"), makePlucks (2, 48000.0, 1.0), 48000.0, 24);

    RenderOptions options;
    options.input = scratch.file ("in.wav");
    options.output = scratch.file ("out.wav");
    options.saveStateFile = scratch.file ("out.state");

    std::atomic<bool> cancel { false };
    int blocks = 0;
    RenderSession session (options);
    // Reads as cancel = (++blocks == 3): the third progress call raises the flag from inside the
    // run. The flag is passed by address, so it must outlive run().
    const auto error = session.run ([&] (juce::int64, juce::int64) { cancel = ++blocks == 3; }, &cancel);

    EXPECT_EQ (error, RenderSession::cancelledMessage);
    // A fourth progress call would make this 4 and would also set the flag back to false, so the
    // run has to act on the flag before it reports again.
    EXPECT_EQ (blocks, 3);
    EXPECT_EQ (scratch.listing(), juce::StringArray ("in.wav"));
}

TEST (RenderPlayHead, StandsStillAtTheStartAndStoppedDuringThePrerollThenFollowsTheSamples)
{
    RenderPlayHead playHead (120.0, 2.0, true, 48000.0);
    playHead.setPrerolling (true);
    playHead.setSamplePosition (96000); // ignored while prerolling
    // A copy of the position at this moment. It does not follow the play head, so it is fetched
    // again once the preroll is over.
    auto info = *playHead.getPosition();
    EXPECT_EQ (*info.getBpm(), 120.0);
    EXPECT_FALSE (info.getIsPlaying());
    EXPECT_EQ (*info.getPpqPosition(), 2.0);
    EXPECT_EQ (*info.getTimeInSamples(), 0);

    // The position set during the preroll was kept and merely not shown: 96000 appears below
    // without a second call to setSamplePosition().
    playHead.setPrerolling (false);
    info = *playHead.getPosition();
    EXPECT_TRUE (info.getIsPlaying());
    EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 6.0); // 2 s at 120 BPM after beat 2
    EXPECT_EQ (*info.getTimeInSamples(), 96000);
}
