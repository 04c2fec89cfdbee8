// make-demo-clip: the project's own DI clip.

#include <gtest/gtest.h>

#include "tools/ToolTestSupport.h"

#include <cmath>

using namespace tooltest;

// Two runs with no options but the output path must give equal files; the first one is then read
// back and checked for format, length and level.
TEST (DemoClip, IsAFewBarsOfPluckedBassMadeTheSameWayEveryTime)
{
    TempFolder scratch;
    for (const char* name : { "a.wav", "b.wav" })
    {
        const auto result = runProgram (BRAKKOR_DEMO_CLIP_PATH, { scratch.path (name) });
        // A failed run ends the test here, so the comparison below never works on a file that was
        // not written.
        ASSERT_EQ (result.exitCode, 0) << result.err;
    }
    EXPECT_EQ (scratch.file ("a.wav").loadFileAsString(), scratch.file ("b.wav").loadFileAsString());

    const auto clip = readWav (scratch.file ("a.wav"));
    EXPECT_EQ (clip.formatCode, 1);
    EXPECT_EQ (clip.bitsPerSample, 24);
    EXPECT_EQ (clip.samples.getNumChannels(), 1);
    const auto seconds = clip.samples.getNumSamples() / clip.sampleRate;
    EXPECT_GE (seconds, 8.0);
    EXPECT_LE (seconds, 15.0);

    // A DI level with headroom, sounding through the riff: no half-second of it silent.
    const auto peak = clip.samples.getMagnitude (0, clip.samples.getNumSamples());
    // Relative to full scale, the bounds put the peak between about -14 dB and -0.9 dB.
    EXPECT_GT (peak, 0.2f);
    EXPECT_LT (peak, 0.9f);
    const auto half = (int) (clip.sampleRate / 2);
    // Windows lie end to end and stop one second before the end, leaving the final decay
    // unchecked: a 10 s clip at 48000 Hz gives 18 windows, the last ending at 9 s.
    for (int start = 0; start + half <= (int) ((seconds - 1.0) * clip.sampleRate); start += half)
        EXPECT_GT (clip.samples.getRMSLevel (0, start, half), 0.01f) << "at " << start / clip.sampleRate << " s";
}

TEST (DemoClip, LengthAndWidthCanBeChosenForMeasurements)
{
    TempFolder scratch;
    const auto result = runProgram (BRAKKOR_DEMO_CLIP_PATH, { "--seconds", "4", "--channels", "2", "--rate", "44100",
                                                              scratch.path ("long.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto clip = readWav (scratch.file ("long.wav"));
    EXPECT_EQ (clip.samples.getNumChannels(), 2);
    EXPECT_EQ (clip.sampleRate, 44100.0);
    // The length is exact, 176400 samples per channel, with no tail added.
    EXPECT_EQ (clip.samples.getNumSamples(), 4 * 44100);

    // A refused width must exit with 2, name the option and leave no output file.
    const auto bad = runProgram (BRAKKOR_DEMO_CLIP_PATH, { "--channels", "3", scratch.path ("bad.wav") });
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_NE (bad.err.find ("--channels needs 1 or 2"), std::string::npos) << bad.err;
    EXPECT_FALSE (scratch.file ("bad.wav").exists());
}
