#include <gtest/gtest.h>

#include "ReliabilitySupport.h"

#include <vector>

using namespace reliability;

namespace
{
constexpr int varyingBlocks = -1; // block size changes on every call, 1 .. 4096

struct HostCase
{
    double rate;
    int blockSize; // or varyingBlocks
    int channels;
};

void PrintTo (const HostCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << (c.blockSize == varyingBlocks ? std::string ("varying") : std::to_string (c.blockSize))
        << " samples, " << c.channels << " ch";
}

// Drives one processor the way a host does; the block size follows the case.
struct HostRun
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    OutputBound bound;
    SignalSource signal;
    Random sizes { 7 };
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int maxBlock = 4096;

    HostRun (const HostCase& c, std::uint64_t seed) : signal (seed)
    {
        processor.engine.setCabinetFolder (noCabinetFile.dir);
        setLayout (processor, c.channels);
        maxBlock = c.blockSize == varyingBlocks ? 4096 : c.blockSize;
        processor.prepareToPlay (c.rate, maxBlock);
        block.setSize (2, maxBlock);
        bound.prepare (2, maxBlock, c.rate);
    }

    int nextSize (int wanted) { return wanted == varyingBlocks ? 1 + sizes.below (sizes.chance (0.5f) ? 16 : 4096) : wanted; }
};

class ExtremeHost : public ::testing::TestWithParam<HostCase>
{
};
} // namespace

// Every stage on, parameters moving every few blocks, a demanding signal: at every legal rate and
// block size the output is finite and never leaves what the output stage allows.
TEST_P (ExtremeHost, EveryStageStaysFiniteAndBounded)
{
    const auto c = GetParam();
    HostRun run (c, 11);
    switchEverythingOn (run.processor);
    Random automation (3);

    const int total = (int) (c.rate * 0.25);
    double energy = 0.0;
    for (int done = 0, blockIndex = 0; done < total; ++blockIndex)
    {
        const int n = std::min (run.nextSize (c.blockSize), total - done);
        run.block.setSize (2, n, false, false, true);
        run.signal.fill (run.block, c.channels, n, c.rate);
        if (blockIndex % 8 == 7)
            automate (run.processor, automation);
        run.bound.beforeBlock (run.processor, run.block, c.channels);
        run.processor.processBlock (run.block, run.midi);
        const auto offence = run.bound.afterBlock (run.processor, run.block, c.channels);
        ASSERT_TRUE (offence.empty()) << "block " << blockIndex << " at " << done << ": " << offence;
        for (int ch = 0; ch < c.channels; ++ch)
            energy += (double) run.block.getRMSLevel (ch, 0, n) * n;
        done += n;
    }
    EXPECT_GT (energy, 0.0) << "the effect fell silent";
}

// With fixed settings the result does not depend on how the host cuts the stream into blocks:
// a state that is advanced per block instead of per sample, or a block boundary that is handled
// twice, shows up as a difference against 512-sample blocks.
TEST_P (ExtremeHost, OutputDoesNotDependOnBlockSizes)
{
    const auto c = GetParam();
    const int total = (int) std::min (c.rate * 0.1, 20000.0);

    juce::AudioBuffer<float> input (2, total);
    SignalSource source (5);
    source.kind = 0;
    source.level = 0.6f;
    for (int start = 0; start < total; start += 256)
    {
        juce::AudioBuffer<float> part (2, std::min (256, total - start));
        source.fill (part, 2, part.getNumSamples(), c.rate);
        for (int ch = 0; ch < 2; ++ch)
            input.copyFrom (ch, start, part, ch, 0, part.getNumSamples());
    }

    const auto render = [&] (int blockSize)
    {
        HostRun run ({ c.rate, blockSize, c.channels }, 1);
        switchEverythingOn (run.processor);
        juce::AudioBuffer<float> out (c.channels, total);
        for (int done = 0; done < total;)
        {
            const int n = std::min (run.nextSize (blockSize), total - done);
            run.block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < c.channels; ++ch)
                run.block.copyFrom (ch, 0, input, ch, done, n);
            run.processor.processBlock (run.block, run.midi);
            for (int ch = 0; ch < c.channels; ++ch)
                out.copyFrom (ch, done, run.block, ch, 0, n);
            done += n;
        }
        return out;
    };

    const auto reference = render (512);
    const auto output = render (c.blockSize);
    float worst = 0.0f;
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < total; ++i)
            worst = std::max (worst, std::abs (output.getSample (ch, i) - reference.getSample (ch, i)));
    EXPECT_LE (worst, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (
    Reliability, ExtremeHost,
    ::testing::Values (HostCase { 8000.0, 1, 2 }, HostCase { 8000.0, 4096, 1 }, HostCase { 8000.0, varyingBlocks, 2 },
                       HostCase { 22050.0, 7, 2 }, HostCase { 22050.0, varyingBlocks, 1 },
                       HostCase { 44100.0, 1, 1 }, HostCase { 48000.0, 7, 2 },
                       HostCase { 192000.0, 4096, 2 }, HostCase { 192000.0, 1, 2 }, HostCase { 192000.0, varyingBlocks, 1 },
                       HostCase { 384000.0, 7, 1 }, HostCase { 384000.0, 4096, 2 }, HostCase { 384000.0, varyingBlocks, 2 }),
    [] (const auto& testInfo)
    {
        const auto& c = testInfo.param;
        return std::to_string ((int) c.rate) + "Hz_"
               + (c.blockSize == varyingBlocks ? std::string ("varying") : std::to_string (c.blockSize)) + "_"
               + (c.channels == 1 ? "mono" : "stereo");
    });

// Not legal, but a host may still pass them: the engine falls back to a usable rate or stays
// finite, and a later legal preparation works as if nothing had happened.
TEST (ExtremeHostRates, NonsenseRatesNeitherCrashNorPoison)
{
    const double rates[] = { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1.0, 100.0, 1000.0 };
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    switchEverythingOn (processor);
    SignalSource signal (9);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;

    for (const double rate : rates)
    {
        processor.prepareToPlay (rate, 256);
        for (int k = 0; k < 40; ++k)
        {
            signal.fill (block, 2, 256, std::isfinite (rate) && rate > 0.0 ? rate : 48000.0);
            processor.processBlock (block, midi);
            ASSERT_TRUE (allFinite (block, 2, 256)) << "rate " << rate;
        }
    }

    processor.prepareToPlay (48000.0, 256);
    OutputBound bound;
    bound.prepare (2, 256);
    for (int k = 0; k < 40; ++k)
    {
        signal.fill (block, 2, 256, 48000.0);
        bound.beforeBlock (processor, block, 2);
        processor.processBlock (block, midi);
        const auto offence = bound.afterBlock (processor, block, 2);
        ASSERT_TRUE (offence.empty()) << offence;
    }
}

// Zero-length blocks and buffers narrower or wider than the bus, as some hosts send while they
// reconfigure.
TEST (ExtremeHostBuffers, EmptyNarrowAndWideBuffersAreHarmless)
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    setLayout (processor, 2);
    processor.prepareToPlay (48000.0, 512);
    switchEverythingOn (processor);
    juce::MidiBuffer midi;
    SignalSource signal (4);

    for (const auto& [channels, samples] : { std::pair { 2, 0 }, { 0, 0 }, { 0, 64 }, { 1, 64 }, { 4, 64 }, { 2, 1 } })
    {
        juce::AudioBuffer<float> block (channels, samples);
        if (channels > 0 && samples > 0)
            signal.fill (block, channels, samples, 48000.0);
        processor.processBlock (block, midi);
        EXPECT_TRUE (allFinite (block, channels, samples)) << channels << " x " << samples;
    }
}
