#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/LevelMeter.h"
#include "support/ProcessorTestSupport.h"

#include <cmath>

using testsupport::setParameter;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Two seconds of a signal through the meter in blocks, as the audio thread gives them.
template <typename Signal>
void feed (LevelMeter& meter, int channels, Signal&& signal, float gain = 1.0f, double seconds = 2.0)
{
    juce::AudioBuffer<float> block (channels, blockSize);
    const int total = (int) (seconds * rate);
    for (int start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, signal (c, start + i));
        meter.measure (block.getArrayOfReadPointers(), channels, blockSize, gain);
    }
}

float sine (double hz, float amplitude, int n) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * n / rate); }
} // namespace

// Known signals read their known levels: a full-scale sine 0 dBFS peak and -3.01 dB RMS, a square
// 0 dB for both, a sine 20 dB down -20 and -23.01, silence nothing; the louder side counts.
TEST (LevelMeter, KnownSignalsReadTheirLevels)
{
    const struct
    {
        const char* what;
        std::function<float (int, int)> signal;
        int channels;
        float peakDb, rmsDb, rmsTolerance;
        bool clips;
    } cases[] = {
        { "full-scale sine", [] (int, int n) { return sine (1000.0, 1.0f, n); }, 2, 0.0f, -3.0103f, 0.01f, true },
        { "full-scale square", [] (int, int n) { return (n / 24) % 2 == 0 ? 1.0f : -1.0f; }, 1, 0.0f, 0.0f, 0.01f, true },
        { "sine at -20 dB", [] (int, int n) { return sine (997.0, 0.1f, n); }, 2, -20.0f, -23.0103f, 0.01f, false },
        { "low E at -12 dB on the left only", [] (int c, int n) { return c == 0 ? sine (41.2, 0.2511886f, n) : 0.0f; }, 2, -12.0f, -15.0103f, 0.05f, false }, // blocks shorter than its cycle
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LevelMeter meter;
        meter.prepare (rate);
        feed (meter, c.channels, c.signal);
        EXPECT_NEAR (LevelMeter::toDb (meter.takePeak()), c.peakDb, 0.01f);
        EXPECT_NEAR (LevelMeter::toDb (meter.getRms()), c.rmsDb, c.rmsTolerance);
        EXPECT_EQ (meter.isClipped(), c.clips);
        EXPECT_EQ (meter.takePeak(), 0.0f) << "a peak is taken once";
    }

    LevelMeter silent;
    silent.prepare (rate);
    feed (silent, 2, [] (int, int) { return 0.0f; });
    EXPECT_EQ (LevelMeter::toDb (silent.takePeak()), -100.0f);
    EXPECT_EQ (LevelMeter::toDb (silent.getRms()), -100.0f);
}

// The RMS reading settles on a new level within 0.2 dB in a second, within 0.01 dB in two (its
// time constant is 0.3 s).
TEST (LevelMeter, RmsFollowsWithinASecond)
{
    LevelMeter meter;
    meter.prepare (rate);
    feed (meter, 1, [] (int, int n) { return sine (220.0, 1.0f, n); }, 1.0f, 0.3);
    const float afterTimeConstant = LevelMeter::toDb (meter.getRms());
    EXPECT_NEAR (afterTimeConstant, -3.01f + 20.0f * std::log10 (std::sqrt (1.0f - std::exp (-1.0f))), 0.3f);
    feed (meter, 1, [] (int, int n) { return sine (220.0, 1.0f, n); }, 1.0f, 0.7);
    EXPECT_NEAR (LevelMeter::toDb (meter.getRms()), -3.01f, 0.2f);
    feed (meter, 1, [] (int, int n) { return sine (220.0, 1.0f, n); }, 1.0f, 1.0);
    EXPECT_NEAR (LevelMeter::toDb (meter.getRms()), -3.01f, 0.01f);
}

// The clip lamp lights at full scale, stays lit through quieter blocks and goes out only when
// put out; a gain (the input trim) counts before the lamp.
TEST (LevelMeter, ClipLampStaysLitUntilPutOut)
{
    LevelMeter meter;
    meter.prepare (rate);
    feed (meter, 2, [] (int, int n) { return sine (440.0, 0.99f, n); });
    EXPECT_FALSE (meter.isClipped());
    feed (meter, 2, [] (int, int n) { return n == 3000 ? -1.0f : 0.0f; }, 1.0f, 0.1);
    EXPECT_TRUE (meter.isClipped());
    feed (meter, 2, [] (int, int) { return 0.0f; });
    EXPECT_TRUE (meter.isClipped());
    meter.clearClip();
    EXPECT_FALSE (meter.isClipped());
    feed (meter, 2, [] (int, int n) { return sine (440.0, 0.6f, n); }, 2.0f); // +6 dB
    EXPECT_TRUE (meter.isClipped());
    EXPECT_NEAR (LevelMeter::toDb (meter.takePeak()), 20.0f * std::log10 (1.2f), 0.01f);
}

// A broken host's non-finite samples neither stick in the reading nor light the lamp.
TEST (LevelMeter, NonFiniteSamplesAreIgnored)
{
    LevelMeter meter;
    meter.prepare (rate);
    feed (meter, 2, [] (int c, int n) { return n % 100 == 7 ? (c == 0 ? NAN : INFINITY) : sine (100.0, 0.5f, n); });
    EXPECT_TRUE (std::isfinite (meter.getRms()));
    EXPECT_FALSE (meter.isClipped());
    feed (meter, 2, [] (int, int n) { return sine (100.0, 0.5f, n); });
    EXPECT_NEAR (LevelMeter::toDb (meter.getRms()), -9.03f, 0.05f);
}

// Through the processor: the input meter reads the input after the trim, the output meter what
// the host receives (at Mix 0 the input itself), and the gate's lamp lights while the gate shuts.
TEST (LevelMeter, ProcessorMetersTheTrimmedInputAndTheOutput)
{
    BrakkorProcessor processor;
    testsupport::TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    testsupport::setLayout (processor, 2);
    setParameter (processor, "input", -6.0f);
    setParameter (processor, "mix", 0.0f);
    processor.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);
    auto run = [&] (double seconds, float amplitude)
    {
        for (int start = 0; start < (int) (seconds * rate); start += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, sine (1000.0, amplitude, start + i));
            processor.processBlock (block, midi);
        }
    };
    run (2.0, 1.0f);
    EXPECT_NEAR (LevelMeter::toDb (processor.getInputMeter().takePeak()), -6.0f, 0.01f);
    EXPECT_NEAR (LevelMeter::toDb (processor.getInputMeter().getRms()), -9.01f, 0.02f);
    EXPECT_FALSE (processor.getInputMeter().isClipped());
    EXPECT_NEAR (LevelMeter::toDb (processor.getOutputMeter().getRms()), -9.01f, 0.02f);
    EXPECT_FALSE (processor.isGateClosing());

    setParameter (processor, "gatethr", -40.0f);
    run (0.5, 0.001f); // -66 dB after the trim: under the gate's threshold
    EXPECT_TRUE (processor.isGateClosing());
    processor.getOutputMeter().takePeak();
    run (0.2, 0.001f);
    EXPECT_EQ (processor.getOutputMeter().takePeak(), 0.0f) << "shut";
    run (0.1, 0.5f);
    EXPECT_FALSE (processor.isGateClosing());
}
