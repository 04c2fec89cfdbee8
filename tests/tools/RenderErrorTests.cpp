// brakkor-render's failures: each exits 2 with one line on stderr naming the cause, and neither
// creates OUTPUT nor touches an OUTPUT that was already there (nor leaves a hidden file behind).

#include <gtest/gtest.h>

#include <map>

#include "tools/ToolTestSupport.h"

using namespace tooltest;

namespace
{
// Starts the renderer once for each refused command line in a table and checks both its answer and
// the folder it was pointed at. For each row SetUp() makes the input files, run() turns
// placeholders into real paths and starts the tool, and expectFailureNamingTheCause() judges the
// exit code and output. Both tests compare names and bytes from before and after the run, so
// anything a test writes itself must be in place before the first snapshot. They differ in whether
// files already stand where output would go.
struct ErrorCase
{
    // Becomes the last part of the test's name, as in
    // Causes/RenderErrors.FailsWithoutCreatingOutput/MissingInput. GoogleTest needs it to be
    // unique in the table and made of letters, digits and underscores.
    const char* name;
    // Fixtures made by SetUp: in.wav (mono, 44.1 kHz), in48.wav (stereo, 48 kHz), three.wav,
    // eight.wav, notes.txt, empty.wav, headless.wav, nested.state, link.wav (a symbolic link to
    // in.wav) and the folders sub and folder.wav; out.wav is the output.
    std::vector<std::string> args;
    // A part of the expected stderr line, looked for with find(). Placeholders work here as in
    // args, so a message that quotes a path is checked against the real path.
    const char* cause;
};

// Some rows depend on which check comes first. OutputIsTheStateFile names a kept.state.wav that
// SetUp() does not make, so the clash of paths must be reported before the missing file.
// SidechainThreeChannels pairs two 48 kHz files, so no rate mismatch gets in the way. In batch
// rows the output comes from folder, input name and suffix: in.wav with suffix 48 gives in48.wav,
// which is already another input, the sidechain or the cabinet file. notes.txt/renders cannot be
// made because its parent is a plain file.
const ErrorCase errorCases[] = {
    { "MissingInput", { "{missing.wav}", "{out.wav}" }, "INPUT '{dir}/missing.wav' does not exist" },
    { "InputIsAFolder", { "{dir}", "{out.wav}" }, "is a directory" },
    { "InputNotWav", { "{notes.txt}", "{out.wav}" }, "INPUT '{dir}/notes.txt' is not a WAV file" },
    { "InputEmpty", { "{empty.wav}", "{out.wav}" }, "is not a WAV file" },
    { "InputWavWithoutFormat", { "{headless.wav}", "{out.wav}" }, "a WAV file of a kind that cannot be read" },
    { "InputThreeChannels", { "{three.wav}", "{out.wav}" }, "has 3 channels; only mono and stereo" },
    { "InputEightBit", { "{eight.wav}", "{out.wav}" }, "holds 8-bit PCM samples" },
    { "UnknownParameter", { "--set", "nope=1", "{in.wav}", "{out.wav}" }, "unknown parameter id 'nope' (see --list-params)" },
    { "MistypedParameter", { "--set", "drt=1", "{in.wav}", "{out.wav}" }, "unknown parameter id 'drt' (did you mean 'dirt'?)" },
    { "ParameterByItsName", { "--set", "Dirt=1", "{in.wav}", "{out.wav}" }, "(did you mean 'dirt'?)" },
    { "ParameterByASharedName", { "--set", "Octave=1", "{in.wav}", "{out.wav}" }, "(did you mean 'gtroct' or 'octon'?)" },
    { "MistypedPreset", { "--preset", "wah punc", "{in.wav}", "{out.wav}" }, "unknown preset 'wah punc' (did you mean 'Wah Punk'?)" },
    { "UnknownPresetName", { "--preset", "Nope", "{in.wav}", "{out.wav}" }, "unknown preset 'Nope'" },
    { "UnknownPresetIndex", { "--preset", "9", "{in.wav}", "{out.wav}" }, "unknown preset '9'" },
    { "MalformedFloat", { "--set", "dirt=lots", "{in.wav}", "{out.wav}" }, "bad value 'lots' for dirt" },
    { "MalformedBool", { "--set", "octon=maybe", "{in.wav}", "{out.wav}" }, "bad value 'maybe' for octon" },
    { "MalformedChoice", { "--set", "div=1/3", "{in.wav}", "{out.wav}" }, "bad value '1/3' for div" },
    { "SetWithoutValue", { "--set", "dirt", "{in.wav}", "{out.wav}" }, "--set needs ID=VALUE" },
    { "MissingState", { "--state", "{none.state}", "{in.wav}", "{out.wav}" }, "state file '{dir}/none.state' does not exist" },
    { "NotAState", { "--state", "{notes.txt}", "{in.wav}", "{out.wav}" }, "is not a saved Brakkor state" },
    { "DeeplyNestedState", { "--state", "{nested.state}", "{in.wav}", "{out.wav}" }, "state file '{dir}/nested.state' is not a saved Brakkor state" },
    { "MissingSidechain", { "--sidechain", "{none.wav}", "{in.wav}", "{out.wav}" }, "sidechain '{dir}/none.wav' does not exist" },
    { "SidechainThreeChannels", { "--sidechain", "{three.wav}", "{in48.wav}", "{out.wav}" }, "sidechain '{dir}/three.wav' has 3 channels" },
    { "SidechainRateMismatch", { "--sidechain", "{in.wav}", "{in48.wav}", "{out.wav}" }, "sidechain runs at 44100 Hz but INPUT at 48000 Hz" },
    { "OutputFolderMissing", { "{in.wav}", "{nowhere/out.wav}" }, "cannot write OUTPUT '{dir}/nowhere/out.wav': folder" },
    { "OutputFolderMissingWithSidechainNote", { "--sidechain", "{in48.wav}", "{in48.wav}", "{nowhere/out.wav}" }, "cannot write OUTPUT" },
    { "OutputIsAFolder", { "{in.wav}", "{folder.wav}" }, "OUTPUT '{dir}/folder.wav' is a directory" },
    { "OutputIsInput", { "{in.wav}", "{in.wav}" }, "OUTPUT '{dir}/in.wav' is the same file as INPUT" },
    { "OutputIsInputSpelledOtherwise", { "{in.wav}", "{sub}/.././in.wav" }, "is the same file as INPUT" },
    { "OutputIsALinkToInput", { "{in.wav}", "{link.wav}" }, "OUTPUT '{dir}/link.wav' is the same file as INPUT" },
    { "OutputIsTheSidechain", { "--sidechain", "{in.wav}", "{in48.wav}", "{in.wav}" }, "is the same file as the sidechain" },
    { "OutputIsTheStateFile", { "--state", "{kept.state.wav}", "{in.wav}", "{kept.state.wav}" }, "is the same file as the --state file" },
    { "OutputIsTheCabinetFile", { "--cabinet", "{in48.wav}", "{in.wav}", "{in48.wav}" }, "OUTPUT '{dir}/in48.wav' is the same file as the --cabinet file" },
    { "SavedStateIsTheCabinetFile", { "--cabinet", "{in48.wav}", "--save-state", "{in48.wav}" }, "--save-state '{dir}/in48.wav' is the same file as the --cabinet file" },
    { "BatchOutputIsTheCabinetFile", { "--out-dir", "{dir}", "--suffix", "48", "--cabinet", "{in48.wav}", "{in.wav}" }, "OUTPUT '{dir}/in48.wav' is the same file as the --cabinet file" },
    { "SavedStateIsInput", { "--save-state", "{link.wav}", "{in.wav}", "{out.wav}" }, "--save-state '{dir}/link.wav' is the same file as INPUT" },
    { "SavedStateIsOutput", { "--save-state", "{out.wav}", "{in.wav}", "{out.wav}" }, "is the same file as OUTPUT" },
    { "OutputNotWav", { "{in.wav}", "{out.mp3}" }, "OUTPUT '{dir}/out.mp3' does not end in .wav: the output is always a WAV file" },
    { "OutputWithoutExtension", { "{in.wav}", "{out}" }, "does not end in .wav" },
    { "SaveStateFolderMissing", { "--save-state", "{nowhere/s.state}", "{in.wav}", "{out.wav}" }, "cannot write saved state" },
    { "CabinetNotWav", { "--cabinet", "{notes.txt}", "{in.wav}", "{out.wav}" }, "cabinet file '{dir}/notes.txt' is not a WAV file" },
    { "CabinetMissing", { "--cabinet", "{none.wav}", "{in.wav}", "{out.wav}" }, "cabinet file '{dir}/none.wav' does not exist" },
    { "CabinetEmpty", { "--cabinet", "{empty.wav}", "--save-state", "{s.state}" }, "cabinet file '{dir}/empty.wav' is not a WAV file" },
    { "CabinetWithoutValue", { "--cabinet=", "{in.wav}", "{out.wav}" }, "--cabinet needs off, builtin or a WAV file" },
    { "UnknownOption", { "--loud", "{in.wav}", "{out.wav}" }, "unknown option '--loud' (see --help)" },
    { "MistypedOption", { "--blok", "64", "{in.wav}", "{out.wav}" }, "unknown option '--blok' (did you mean '--block'?)" },
    { "BlockZero", { "--block", "0", "{in.wav}", "{out.wav}" }, "--block needs a whole number" },
    { "BlockNotANumber", { "--block", "big", "{in.wav}", "{out.wav}" }, "--block needs a whole number" },
    { "OversampleZero", { "--oversample", "0", "{in.wav}", "{out.wav}" }, "--oversample needs 1, 2, 4 or 8, not '0'" },
    { "OversampleThree", { "--oversample", "3", "{in.wav}", "{out.wav}" }, "--oversample needs 1, 2, 4 or 8, not '3'" },
    { "OversampleSixteen", { "--oversample=16", "{in.wav}", "{out.wav}" }, "--oversample needs 1, 2, 4 or 8, not '16'" },
    { "OversampleText", { "--oversample", "four", "{in.wav}", "{out.wav}" }, "--oversample needs 1, 2, 4 or 8, not 'four'" },
    { "OptionWithoutValue", { "{in.wav}", "{out.wav}", "--preset" }, "--preset needs a value" },
    { "BpmNotPositive", { "--bpm", "-120", "{in.wav}", "{out.wav}" }, "--bpm needs a tempo" },
    { "PlayingWithoutBpm", { "--playing", "{in.wav}", "{out.wav}" }, "--playing needs --bpm" },
    { "PrerollNegative", { "--preroll", "-1", "{in.wav}", "{out.wav}" }, "--preroll needs a time in seconds" },
    { "MissingOutput", { "{in.wav}" }, "expected INPUT.wav and OUTPUT.wav" },
    { "ExtraArgument", { "{in.wav}", "{out.wav}", "{more.wav}" }, "too many arguments: '{dir}/more.wav' (several INPUT files need --out-dir DIR)" },
    { "BatchWithoutInputs", { "--out-dir", "{sub}" }, "--out-dir needs INPUT.wav files" },
    { "BatchSidechainWithSeveralInputs", { "--out-dir", "{sub}", "--sidechain", "{in48.wav}", "{in.wav}", "{in48.wav}" }, "--sidechain feeds one INPUT" },
    { "BatchInputTwice", { "--out-dir", "{sub}", "{in.wav}", "{link.wav}" }, "INPUT '{dir}/link.wav' is given twice" },
    { "BatchTwoInputsOneOutput", { "--out-dir", "{sub}", "{in.wav}", "{folder.wav}/in.wav" },
      "INPUT '{dir}/in.wav' and INPUT '{dir}/folder.wav/in.wav' would both be rendered to '{dir}/sub/in.wav'" },
    { "BatchOutputIsItsInput", { "--out-dir", "{dir}", "{in.wav}" }, "OUTPUT '{dir}/in.wav' is the same file as INPUT '{dir}/in.wav'" },
    { "BatchOutputIsAnotherInput", { "--out-dir", "{dir}", "--suffix", "48", "{in.wav}", "{in48.wav}" }, "OUTPUT '{dir}/in48.wav' is the same file as INPUT '{dir}/in48.wav'" },
    { "BatchOutputIsTheSidechain", { "--out-dir", "{dir}", "--suffix", "48", "--sidechain", "{in48.wav}", "{in.wav}" }, "is the same file as the sidechain" },
    { "BatchOutputIsTheStateFile", { "--out-dir", "{dir}", "--suffix", ".state", "--state", "{kept.state.wav}", "{kept.wav}" }, "is the same file as the --state file" },
    { "BatchSavedStateIsAnOutput", { "--out-dir", "{sub}", "--save-state", "{sub}/in48.wav", "{in.wav}", "{in48.wav}" }, "--save-state '{dir}/sub/in48.wav' is the same file as OUTPUT" },
    { "BatchSavedStateIsAnInput", { "--out-dir", "{sub}", "--save-state", "{in48.wav}", "{in.wav}", "{in48.wav}" }, "is the same file as INPUT '{dir}/in48.wav'" },
    { "BatchOutDirIsAFile", { "--out-dir", "{notes.txt}", "{in.wav}" }, "--out-dir '{dir}/notes.txt' is a file, not a folder" },
    { "BatchOutDirCannotBeMade", { "--out-dir", "{notes.txt}/renders", "{in.wav}" }, "cannot make the --out-dir folder '{dir}/notes.txt/renders'" },
    { "SuffixWithoutOutDir", { "--suffix", "-x", "{in.wav}", "{out.wav}" }, "--suffix needs --out-dir DIR" },
    { "SuffixWithAFolder", { "--out-dir", "{sub}", "--suffix", "x/y", "{in.wav}" }, "--suffix is added to a file's name and cannot hold a folder separator: 'x/y'" },
    { "JobsZero", { "-j", "0", "--out-dir", "{sub}", "{in.wav}" }, "-j needs a whole number of renders at once from 1 to 1024, not '0'" },
    { "JobsText", { "-jmany", "--out-dir", "{sub}", "{in.wav}" }, "-j needs a whole number of renders at once from 1 to 1024, not 'many'" },
};

// "{name}" stands for that file in the test's folder, "{dir}" for the folder itself.
std::string substitute (std::string text, const TempFolder& scratch)
{
    // The search starts again from the front after each replacement, so a text may hold several
    // placeholders. The loop ends when no '{' is left, which needs every '{' to have its '}' and
    // the folder's own path to hold no '{'.
    for (size_t open; (open = text.find ('{')) != std::string::npos;)
    {
        const auto close = text.find ('}', open);
        // For "{sub}/.././in.wav", open is 0 and close is 4, so name is "sub". The rest of the
        // text stays as it is and gives a second spelling of in.wav's path.
        const auto name = text.substr (open + 1, close - open - 1);
        // close - open + 1 takes in both braces: 5 characters for "{sub}". The file need not
        // exist, which is how the rows for missing files get their paths.
        text.replace (open, close - open + 1,
                      name == "dir" ? scratch.dir.getFullPathName().toStdString() : scratch.path (name));
    }
    return text;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase>
{
protected:
    TempFolder scratch;

    // Runs before each test body. A failed ASSERT here or in writeNestedState() is a fatal
    // failure, and GoogleTest then skips the body instead of running the tool on half a set of
    // fixtures.
    void SetUp() override
    {
        // The rate has to differ from in48.wav's: using this file as its sidechain is what gives
        // 44100 Hz against 48000 Hz.
        writeWav (scratch.file ("in.wav"), makeTone (1, 44100.0, 0.2, 110.0, 0.3), 44100.0, 16);
        writeWav (scratch.file ("in48.wav"), makeTone (2, 48000.0, 0.2, 110.0, 0.3), 48000.0, 24);
        writeWav (scratch.file ("three.wav"), makeTone (3, 48000.0, 0.1, 110.0, 0.3), 48000.0, 16);
        writeWav (scratch.file ("eight.wav"), makeTone (1, 48000.0, 0.1, 110.0, 0.3), 48000.0, 8);
        scratch.file ("notes.txt").replaceWithText ("not audio\n");
        scratch.file ("empty.wav").create();
        // The length is passed because the text holds zero bytes, where a plain C string would
        // end. The 12 bytes are RIFF, the little-endian size 4 and WAVE; the size covers just the
        // word WAVE, so no format chunk follows.
        scratch.file ("headless.wav").replaceWithData ("RIFF\x04\0\0\0WAVE", 12);
        scratch.file ("sub").createDirectory();
        // A directory whose name ends in .wav, so the extension cannot be the reason for refusing
        // it.
        scratch.file ("folder.wav").createDirectory();
        // The object is the link's target and the argument is the link to make; false means an
        // existing link.wav is not replaced. Comparing the two paths as text would not show that
        // they lead to one file.
        ASSERT_TRUE (scratch.file ("in.wav").createSymbolicLink (scratch.file ("link.wav"), false));
        writeNestedState (scratch.file ("nested.state"), 50000);
    }

    // A saved-state envelope around XML nested `depth` levels deep: a reader that recurses per
    // level runs out of stack on it.
    static void writeNestedState (const juce::File& file, int depth)
    {
        juce::MemoryOutputStream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS>";
        // All elements are opened before the first is closed, which makes them nest. 50000 levels
        // take 150,000 bytes to open and 200,000 to close, and the result is still well-formed
        // XML.
        for (int i = 0; i < depth; ++i)
            xml << "<a>";
        for (int i = 0; i < depth; ++i)
            xml << "</a>";
        xml << "</PARAMS>";

        // The layout is the one JUCE uses for XML in a plug-in's state: a four-byte mark, the
        // text's length as a little-endian int without the final zero, the text, and a zero byte.
        // With a wrong mark or length the file could be refused before its depth plays a part.
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt ((int) xml.getDataSize());
        block << xml.getMemoryBlock();
        block.writeByte (0);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getDataSize()));
    }

    // Every file's bytes by name: a refused command line writes nothing anywhere.
    // (Held as strings: the framework compares two empty blocks through memcmp of null pointers.)
    std::map<juce::String, std::string> contents() const
    {
        std::map<juce::String, std::string> bytes;
        // false keeps the search to the top level, and findFiles leaves out the folders sub and
        // folder.wav. link.wav is read through the link, so its entry holds in.wav's bytes.
        for (const auto& f : scratch.dir.findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock block;
            f.loadFileAsData (block);
            bytes[f.getFileName()] = std::string (block.begin(), block.end());
        }
        return bytes;
    }

    // GetParam() is the row of the current test. Paths are filled in here and not in the table
    // because the folder exists only once the fixture does.
    RunResult run()
    {
        std::vector<std::string> args;
        for (const auto& a : GetParam().args)
            args.push_back (substitute (a, scratch));
        return runRender (args);
    }

    void expectFailureNamingTheCause (const RunResult& result)
    {
        EXPECT_EQ (result.exitCode, 2);
        const auto cause = substitute (GetParam().cause, scratch);
        EXPECT_NE (result.err.find (cause), std::string::npos) << "stderr: " << result.err << "expected: " << cause;
        // Exactly one newline: a cause followed by a usage text or a second message would fail
        // here.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // rfind() with position 0 can match only at the very start, so this asks whether the line
        // begins with the tool's name.
        EXPECT_EQ (result.err.rfind ("brakkor-render: ", 0), 0u) << result.err;
        EXPECT_EQ (result.out, "");
    }
};
} // namespace

TEST_P (RenderErrors, FailsWithoutCreatingOutput)
{
    const auto before = scratch.listing();
    const auto bytes = contents();
    expectFailureNamingTheCause (run());
    EXPECT_EQ (scratch.listing(), before);
    // With EXPECT_TRUE a mismatch is reported without printing the bytes of whole audio files.
    EXPECT_TRUE (contents() == bytes);
}

TEST_P (RenderErrors, FailsWithoutTouchingAnExistingOutput)
{
    const juce::String previous ("an earlier render");
    // out.wav and s.state are names that rows use for the output and the saved state. Files
    // standing there show whether a refused run empties, replaces or deletes them.
    scratch.file ("out.wav").replaceWithText (previous);
    scratch.file ("s.state").replaceWithText (previous);
    // Taken after the two files are written; an earlier snapshot would count them as changes made
    // by the tool.
    const auto before = scratch.listing();
    const auto bytes = contents();

    expectFailureNamingTheCause (run());

    EXPECT_EQ (scratch.listing(), before);
    EXPECT_TRUE (contents() == bytes);
    EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), previous);
}

// The lambda takes each test's name from its row. Without it GoogleTest would number the tests,
// and a failure would show an index that shifts when rows are added.
INSTANTIATE_TEST_SUITE_P (Causes, RenderErrors, ::testing::ValuesIn (errorCases),
                          [] (const auto& test) { return std::string (test.param.name); });
