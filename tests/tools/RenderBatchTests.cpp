// brakkor-render with several INPUT files and --out-dir: each OUTPUT as its own render writes it,
// several at once; a file that fails stops nothing else.

#include <gtest/gtest.h>

#include "BatchRender.h"
#include "RenderSession.h"
#include "SystemCalls.h"
#include "tools/ToolTestSupport.h"

#include <thread>

#ifdef __linux__
 #include <sched.h>
#endif

using namespace tooltest;

namespace
{
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (block.begin(), block.end());
}

int countLines (const std::string& text) { return (int) std::count (text.begin(), text.end(), '\n'); }

class RenderBatch : public ::testing::Test
{
protected:
    TempFolder scratch;

    void SetUp() override
    {
        writeWav (scratch.file ("bass.wav"), makePlucks (1, 44100.0, 0.6), 44100.0, 16);
        writeWav (scratch.file ("gtr.wav"), makePlucks (2, 48000.0, 0.9), 48000.0, 24);
        writeWav (scratch.file ("keys.WAV"), makePlucks (2, 48000.0, 0.4), 48000.0, 32, 3);
        writeWav (scratch.file ("kick.wav"), makeTone (1, 48000.0, 0.9, 50.0, 0.8), 48000.0, 16);
        scratch.file ("notes.txt").replaceWithText ("not audio\n");
    }

    // What one render at a time writes for `input`, with the same options.
    std::string alone (std::vector<std::string> options, const juce::String& input)
    {
        const auto output = scratch.file ("alone.wav");
        options.push_back (scratch.path (input));
        options.push_back (output.getFullPathName().toStdString());
        const auto result = runRender (options);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        auto bytes = bytesOf (output);
        output.deleteFile();
        return bytes;
    }
};

struct BatchCase
{
    const char* name;
    std::vector<std::string> options; // "{name}" is that file in the test's folder
    std::vector<const char*> inputs;
    const char* suffix;               // "" for none
    std::vector<const char*> outputs; // in the out-dir, sorted
    const char* jobs;                 // "" for the default
};

const BatchCase batchCases[] = {
    { "PresetAndSettingsOversampled", { "--preset", "Fizz Riot", "--set", "dirt=80", "--oversample", "2" },
      { "bass.wav", "gtr.wav", "keys.WAV" }, "-fizz", { "bass-fizz.wav", "gtr-fizz.wav", "keys-fizz.wav" }, "-j3" },
    { "MoreJobsThanFiles", { "--cabinet", "builtin", "--block", "300" }, { "gtr.wav", "bass.wav" }, "", { "bass.wav", "gtr.wav" }, "-j=8" },
    { "OneJob", { "--set", "pump=80", "--bpm", "128", "--playing" }, { "gtr.wav", "bass.wav", "keys.WAV" }, "",
      { "bass.wav", "gtr.wav", "keys.wav" }, "-j1" },
    { "SidechainWithOneInput", { "--sidechain", "{kick.wav}", "--set", "scext=on", "--set", "pump=100" }, { "gtr.wav" }, "",
      { "gtr.wav" }, "" },
};

class RenderBatchCases : public RenderBatch, public ::testing::WithParamInterface<BatchCase>
{
protected:
    std::vector<std::string> options() const
    {
        std::vector<std::string> args;
        for (juce::String a : GetParam().options)
            args.push_back (a.startsWith ("{") ? scratch.path (a.substring (1, a.length() - 1)) : a.toStdString());
        return args;
    }
};
} // namespace

// The out-dir is made when it is missing; it holds the OUTPUTs and nothing else.
TEST_P (RenderBatchCases, WritesWhatOneRenderAtATimeWrites)
{
    const auto& c = GetParam();
    auto args = options();
    args.insert (args.end(), { "--out-dir", scratch.path ("renders") });
    if (*c.suffix != 0)
        args.insert (args.end(), { "--suffix", c.suffix });
    if (*c.jobs != 0)
        args.push_back (c.jobs);
    for (auto* input : c.inputs)
        args.push_back (scratch.path (input));

    const auto result = runRender (args);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_EQ (result.out, "");

    const auto renders = scratch.file ("renders");
    juce::StringArray expected;
    for (auto* output : c.outputs)
        expected.add (output);
    juce::StringArray written;
    for (const auto& f : renders.findChildFiles (juce::File::findFilesAndDirectories, false))
        written.add (f.getFileName());
    written.sort (false);
    EXPECT_EQ (written, expected);

    for (size_t i = 0; i < c.inputs.size(); ++i)
    {
        const auto name = juce::File (scratch.path (c.inputs[i])).getFileNameWithoutExtension();
        const auto output = renders.getChildFile (name + c.suffix + ".wav");
        ASSERT_TRUE (output.existsAsFile()) << output.getFullPathName();
        EXPECT_TRUE (bytesOf (output) == alone (options(), c.inputs[i])) << c.inputs[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Options, RenderBatchCases, ::testing::ValuesIn (batchCases),
                          [] (const auto& test) { return std::string (test.param.name); });

// Each failing file gets a line naming it and its cause; the others are written; a summary ends
// it and the status is 1. No saved state is written, and no OUTPUT of a failed file.
TEST_F (RenderBatch, AFileThatFailsStopsNoOther)
{
    const auto renders = scratch.file ("renders");
    ASSERT_TRUE (renders.createDirectory());
    const auto result = runRender ({ "-j", "2", "--save-state", scratch.path ("batch.state"), "--out-dir",
                                     renders.getFullPathName().toStdString(), scratch.path ("bass.wav"),
                                     scratch.path ("notes.txt"), scratch.path ("missing.wav"), scratch.path ("gtr.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (countLines (result.err), 3) << result.err;
    EXPECT_NE (result.err.find ("brakkor-render: 'notes.txt': INPUT '" + scratch.path ("notes.txt") + "' is not a WAV file"),
               std::string::npos) << result.err;
    EXPECT_NE (result.err.find ("brakkor-render: 'missing.wav': INPUT '" + scratch.path ("missing.wav") + "' does not exist"),
               std::string::npos) << result.err;
    EXPECT_NE (result.err.find ("brakkor-render: 2 of 4 files failed; the other 2 are in '" + renders.getFullPathName().toStdString() + "'\n"),
               std::string::npos) << result.err;

    const juce::StringArray both { "bass.wav", "gtr.wav" };
    juce::StringArray written;
    for (const auto& f : renders.findChildFiles (juce::File::findFilesAndDirectories, false))
        written.add (f.getFileName());
    written.sort (false);
    EXPECT_EQ (written, both);
    EXPECT_TRUE (bytesOf (renders.getChildFile ("gtr.wav")) == alone ({}, "gtr.wav"));
    EXPECT_FALSE (scratch.file ("batch.state").exists());
}

// Once every file is rendered the saved state is written once, as one render writes it; a
// warning that every render gives is told once.
TEST_F (RenderBatch, SavedStateAndWarningsOnceForTheBatch)
{
    const auto result = runRender ({ "--set", "scext=on", "--save-state", scratch.path ("batch.state"), "--out-dir",
                                     scratch.path ("renders"), scratch.path ("bass.wav"), scratch.path ("gtr.wav") });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "brakkor-render: warning: External Sidechain is on but no --sidechain is given, so the pump follows the tempo\n");

    const auto single = runRender ({ "--set", "scext=on", "--save-state", scratch.path ("single.state") });
    ASSERT_EQ (single.exitCode, 0) << single.err;
    EXPECT_TRUE (bytesOf (scratch.file ("batch.state")) == bytesOf (scratch.file ("single.state")));
}

// Cancelled before the first block: nothing is written, and every file says so.
TEST_F (RenderBatch, CancelledBatchWritesNothing)
{
    RenderOptions options;
    options.outDir = scratch.file ("renders");
    ASSERT_TRUE (options.outDir.createDirectory());
    options.batchInputs = { scratch.file ("bass.wav"), scratch.file ("gtr.wav"), scratch.file ("keys.WAV") };
    const auto plan = planBatch (options);
    ASSERT_EQ (plan.error, "");

    BatchRender batch (options, plan.jobs);
    const std::atomic<bool> cancel { true };
    int finished = 0;
    batch.run (2, &cancel, [&] (size_t, const BatchResult&) { ++finished; });
    EXPECT_EQ (batch.countFailed(), 3);
    for (const auto& result : batch.getResults())
        EXPECT_EQ (result.error, RenderSession::cancelledMessage);
    EXPECT_LE (finished, 3);
    EXPECT_TRUE (options.outDir.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

// The largest INPUT starts first, so that a long take does not run alone at the end; every
// OUTPUT still goes to its own INPUT's name.
TEST_F (RenderBatch, LargestFilesFirst)
{
    RenderOptions options;
    options.outDir = scratch.file ("renders");
    ASSERT_TRUE (options.outDir.createDirectory());
    options.batchInputs = { scratch.file ("bass.wav"), scratch.file ("gtr.wav"), scratch.file ("keys.WAV") };
    ASSERT_LT (scratch.file ("bass.wav").getSize(), scratch.file ("keys.WAV").getSize());
    ASSERT_LT (scratch.file ("keys.WAV").getSize(), scratch.file ("gtr.wav").getSize());
    const auto plan = planBatch (options);
    ASSERT_EQ (plan.error, "");

    BatchRender batch (options, plan.jobs);
    std::vector<size_t> finished;
    batch.run (1, nullptr, [&] (size_t index, const BatchResult&) { finished.push_back (index); });
    EXPECT_EQ (finished, (std::vector<size_t> { 1, 2, 0 }));
    EXPECT_EQ (batch.countFailed(), 0);
    EXPECT_TRUE (bytesOf (options.outDir.getChildFile ("bass.wav")) == alone ({}, "bass.wav"));
}

// The last line counts what is left; when nothing is, it says so.
TEST_F (RenderBatch, SummaryWhenEveryFileFails)
{
    struct Case
    {
        std::vector<std::string> inputs;
        std::string summary;
    };
    const Case cases[] = { { { "missing.wav" }, "brakkor-render: the file failed\n" },
                           { { "missing.wav", "notes.txt" }, "brakkor-render: all 2 files failed\n" },
                           { { "missing.wav", "gtr.wav" }, "brakkor-render: 1 of 2 files failed; the other 1 is in '" } };
    for (const auto& c : cases)
    {
        std::vector<std::string> args { "--out-dir", scratch.path ("renders") };
        for (const auto& input : c.inputs)
            args.push_back (scratch.path (input));
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find (c.summary), std::string::npos) << result.err;
    }
}

TEST (BatchThreads, TakeJobsElseTheCoresAndNeverMoreThanTheFiles)
{
    RenderOptions options;
    EXPECT_EQ (batchThreads (options, 1000), usableCores());
    EXPECT_LE (usableCores(), juce::jmax (1, (int) std::thread::hardware_concurrency()));
    EXPECT_EQ (batchThreads (options, 1), 1);
    options.jobs = 3;
    EXPECT_EQ (batchThreads (options, 1000), 3);
    EXPECT_EQ (batchThreads (options, 2), 2);
}

#ifdef __linux__
// Under taskset (or a container's share of the cores) the batch takes the cores it may use, not
// all the machine has: more threads than that would only take turns.
TEST (BatchThreads, DefaultIsTheCoresOfTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ (sched_getaffinity (0, sizeof (saved), &saved), 0);
    std::size_t first = 0;
    while (! CPU_ISSET (first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (first, &one);
    ASSERT_EQ (sched_setaffinity (0, sizeof (one), &one), 0);
    const int threads = batchThreads (RenderOptions(), 1000);
    sched_setaffinity (0, sizeof (saved), &saved);
    EXPECT_EQ (threads, 1);
}
#endif
