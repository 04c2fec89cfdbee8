// wav-compare, the comparison the null tests of the scripts rest on: its verdicts near each
// limit, channel by channel, and its refusals.

#include <gtest/gtest.h>

#include "tools/ToolTestSupport.h"

#include <cmath>

using namespace tooltest;

namespace
{
constexpr int frames = 4800;

RunResult compare (const std::vector<std::string>& args) { return runProgram (BRAKKOR_WAV_COMPARE_PATH, args); }

// A reference of two channels: a sine at `level` in channel 1, the same sine an octave up in channel 2.
juce::AudioBuffer<float> reference (float level)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, level * (float) std::sin (0.01 * (ch + 1) * i));
    return buffer;
}

enum class Difference
{
    none,
    square,   // +-amount on every sample: the RMS and the largest difference are both `amount`
    spike,    // `amount` on one sample
    notFinite // a NaN on one sample
};

struct Case
{
    const char* name;
    float level;         // of the reference
    Difference kind;
    double amount;
    int channel;         // the channel that differs
    std::vector<std::string> mode;
    int exitCode;
};

// A sine at 0.5 has an RMS of 0.354: -70 dB of it is 1.12e-4.
const Case cases[] = {
    { "IdenticalExact", 0.5f, Difference::none, 0.0, 0, {}, 0 },
    { "IdenticalNull", 0.5f, Difference::none, 0.0, 0, { "--null" }, 0 },
    { "TinyDifferenceIsNotExact", 0.5f, Difference::square, 1e-7, 1, {}, 1 },
    { "WithinTolerance", 0.5f, Difference::square, 1e-6, 0, { "--tolerance", "1.5e-6" }, 0 },
    { "BeyondTolerance", 0.5f, Difference::square, 2e-6, 0, { "--tolerance", "1.5e-6" }, 1 },
    { "NullBelowRelativeLimit", 0.5f, Difference::square, 0.8e-4, 0, { "--null" }, 0 },
    { "NullAboveRelativeLimit", 0.5f, Difference::square, 1.4e-4, 0, { "--null" }, 1 },
    { "NullFailsOnSecondChannelAlone", 0.5f, Difference::square, 1.4e-4, 1, { "--null" }, 1 },
    // Near silence the floor of -100 dBFS (1e-5) holds, not -70 dB of the reference.
    { "NullQuietBelowFloor", 1e-5f, Difference::square, 0.8e-5, 0, { "--null" }, 0 },
    { "NullQuietAboveFloor", 1e-5f, Difference::square, 1.3e-5, 0, { "--null" }, 1 },
    // One stray sample barely moves the RMS; the largest difference catches it.
    { "NullSpikeBelowMax", 0.5f, Difference::spike, 1.9e-3, 0, { "--null" }, 0 },
    { "NullSpikeAboveMax", 0.5f, Difference::spike, 2.1e-3, 0, { "--null" }, 1 },
    { "NullNotFinite", 0.5f, Difference::notFinite, 0.0, 1, { "--null" }, 1 },
    { "ToleranceNotFinite", 0.5f, Difference::notFinite, 0.0, 0, { "--tolerance", "1" }, 1 },
};

void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }

class WavCompareVerdict : public ::testing::TestWithParam<Case>
{
};

TEST_P (WavCompareVerdict, ExitCodeAndLines)
{
    const auto& c = GetParam();
    TempFolder scratch;
    const auto ref = reference (c.level);
    auto test = ref;
    for (int i = 0; i < frames; ++i)
    {
        float& sample = test.getWritePointer (c.channel)[i];
        if (c.kind == Difference::square)
            sample += (float) ((i % 2 == 0 ? 1.0 : -1.0) * c.amount);
        else if (i == frames / 2 && c.kind == Difference::spike)
            sample += (float) c.amount;
        else if (i == frames / 2 && c.kind == Difference::notFinite)
            sample = std::nanf ("");
    }
    writeWav (scratch.file ("ref.wav"), ref, 48000.0, 32, 3);
    writeWav (scratch.file ("test.wav"), test, 48000.0, 32, 3);

    auto args = c.mode;
    for (const char* a : { "--name", "case", "{test}", "{ref}" })
        args.push_back (a);
    args[args.size() - 2] = scratch.path ("test.wav");
    args.back() = scratch.path ("ref.wav");
    const auto result = compare (args);

    EXPECT_EQ (result.exitCode, c.exitCode) << result.out << result.err;
    // One line per channel, each naming the case and channel with its own verdict.
    const auto lines = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
    ASSERT_EQ (lines.size(), 2) << result.out;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (lines[ch].startsWith ("case ch" + juce::String (ch + 1) + ": ")) << lines[ch];
        const bool failed = c.exitCode != 0 && ch == c.channel;
        EXPECT_EQ (lines[ch].contains ("FAIL"), failed) << lines[ch];
        const bool identical = c.kind == Difference::none || ch != c.channel;
        if (c.kind != Difference::notFinite || identical)
        {
            EXPECT_EQ (lines[ch].contains ("identical"), identical) << lines[ch];
            EXPECT_EQ (lines[ch].contains ("residual"), ! identical) << lines[ch];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, WavCompareVerdict, ::testing::ValuesIn (cases),
                          [] (const auto& c) { return std::string (c.param.name); });

TEST (WavCompare, ReadsPcmAgainstFloat)
{
    // 24-bit PCM of the same signal is within its quantisation step of the float file.
    TempFolder scratch;
    const auto ref = reference (0.5f);
    writeWav (scratch.file ("ref.wav"), ref, 44100.0, 32, 3);
    writeWav (scratch.file ("pcm24.wav"), ref, 44100.0, 24, 1);
    writeWav (scratch.file ("pcm16.wav"), ref, 44100.0, 16, 1);
    EXPECT_EQ (compare ({ "--tolerance", "1.2e-7", scratch.path ("pcm24.wav"), scratch.path ("ref.wav") }).exitCode, 0);
    EXPECT_EQ (compare ({ "--tolerance", "1.2e-7", scratch.path ("pcm16.wav"), scratch.path ("ref.wav") }).exitCode, 1);
    EXPECT_EQ (compare ({ "--tolerance", "3.1e-5", scratch.path ("pcm16.wav"), scratch.path ("ref.wav") }).exitCode, 0);
}

TEST (WavCompare, RefusesWhatCannotBeCompared)
{
    TempFolder scratch;
    const auto ref = reference (0.5f);
    writeWav (scratch.file ("ref.wav"), ref, 48000.0, 32, 3);
    writeWav (scratch.file ("rate.wav"), ref, 44100.0, 32, 3);
    juce::AudioBuffer<float> shorter (2, frames - 1), mono (1, frames);
    shorter.clear();
    mono.clear();
    writeWav (scratch.file ("short.wav"), shorter, 48000.0, 32, 3);
    writeWav (scratch.file ("mono.wav"), mono, 48000.0, 32, 3);
    scratch.file ("text.wav").replaceWithText ("not audio");
    juce::MemoryBlock truncated;
    scratch.file ("ref.wav").loadFileAsData (truncated);
    scratch.file ("truncated.wav").replaceWithData (truncated.getData(), truncated.getSize() / 2);

    const auto refPath = scratch.path ("ref.wav");
    const std::vector<std::vector<std::string>> refused = {
        { scratch.path ("rate.wav"), refPath },
        { scratch.path ("short.wav"), refPath },
        { scratch.path ("mono.wav"), refPath },
        { scratch.path ("text.wav"), refPath },
        { scratch.path ("truncated.wav"), refPath },
        { scratch.path ("missing.wav"), refPath },
        { refPath },
        { "--tolerance", "-1", refPath, refPath },
        { "--tolerance", "x", refPath, refPath },
        { "--loose", refPath, refPath },
    };
    for (const auto& args : refused)
    {
        const auto result = compare (args);
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_EQ (result.exitCode, 2) << line << "\n" << result.out << result.err;
        EXPECT_FALSE (juce::String (result.out).contains ("pass")) << result.out;
    }
}
} // namespace
