// Soak run: at least an hour of 48 kHz stereo audio (by default) through the processor, with
// random automation on every block, host-sized blocks, factory presets and state restores, and
// excursions that re-prepare at 44.1, 48, 96 and 192 kHz in mono and stereo, with and without a
// sidechain. Every output sample must be finite and within the output stage's bound, and the
// resident memory must not grow. Prints its figures; exit code 0 when everything held.
//
//   reliability_soak [--minutes M] [--seed S]

#include "engine/ExactCompare.h"
#include "ReliabilitySupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace reliability;

namespace
{
long residentKiB()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

struct Segment
{
    double rate;
    int channels;
    bool sidechain;
    double seconds;
};

struct Soak
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    OutputBound bound;
    SignalSource signal;
    Random rng;
    juce::AudioBuffer<float> block { 4, 1024 };
    juce::AudioBuffer<float> sidechainSignal { 2, 1024 };
    juce::MidiBuffer midi;
    juce::MemoryBlock savedState;
    double audioSeconds = 0.0, audioSeconds48kStereo = 0.0;
    long long samples = 0, blocks = 0, preparations = 0;
    std::string failure;

    explicit Soak (std::uint64_t seed) : signal (seed, true), rng (seed + 1)
    {
        processor.engine.setCabinetFolder (noCabinetFile.dir);
        bound.prepare (4, 1024);
    }

    bool run (const Segment& s)
    {
        processor.releaseResources();
        if (! setLayout (processor, s.channels, s.sidechain))
        {
            failure = "layout refused";
            return false;
        }
        processor.prepareToPlay (s.rate, 1024);
        bound.prepare (4, 1024, s.rate);
        ++preparations;
        const int width = s.channels + (s.sidechain ? 2 : 0);
        const long long total = (long long) (s.rate * s.seconds);

        for (long long done = 0; done < total;)
        {
            const int n = (int) std::min<long long> (rng.chance (0.1f) ? 1 + rng.below (63) : 64 + rng.below (961), total - done);
            block.setSize (width, n, false, false, true);
            signal.fill (block, s.channels, n, s.rate);
            if (s.sidechain)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        block.setSample (s.channels + c, i, (i + done) % 4800 < 400 ? 0.9f : 0.0f);

            automate (processor, rng);
            if (rng.chance (0.0005f))
                applyFactoryPreset (processor, rng.below ((int) getFactoryPresets().size()));
            if (rng.chance (0.0005f))
            {
                if (savedState.getSize() == 0 || rng.chance (0.5f))
                    processor.getStateInformation (savedState);
                else
                    processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
            }

            bound.beforeBlock (processor, block, s.channels);
            processor.processBlock (block, midi);
            const auto offence = bound.afterBlock (processor, block, s.channels);
            if (! offence.empty())
            {
                failure = std::to_string (s.rate) + " Hz, " + std::to_string (s.channels) + " ch, block "
                          + std::to_string (blocks) + ": " + offence;
                return false;
            }
            done += n;
            samples += n;
            ++blocks;
        }
        audioSeconds += (double) total / s.rate;
        if (exact::equal (s.rate, 48000.0) && s.channels == 2)
            audioSeconds48kStereo += (double) total / s.rate;
        return true;
    }
};
} // namespace

int main (int argc, char** argv)
{
    double minutes = 60.0;
    std::uint64_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--minutes") == 0)
            minutes = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seed") == 0)
            seed = (std::uint64_t) std::atoll (argv[i + 1]);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    Soak soak (seed);

    // The main run at 48 kHz stereo, in rounds of up to five minutes, each followed by one
    // excursion to another rate and layout.
    const Segment excursions[] = { { 44100.0, 1, false, 20.0 }, { 96000.0, 2, true, 20.0 },  { 192000.0, 1, false, 10.0 },
                                   { 48000.0, 1, true, 20.0 },  { 44100.0, 2, false, 20.0 }, { 96000.0, 1, false, 20.0 },
                                   { 192000.0, 2, true, 10.0 } };
    const double roundSeconds = std::min (300.0, minutes * 60.0);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    long warmKiB = 0;
    bool ok = true;

    for (int round = 0; ok && soak.audioSeconds48kStereo < minutes * 60.0 - 1.0e-6; ++round)
    {
        const double main = std::min (roundSeconds, minutes * 60.0 - soak.audioSeconds48kStereo);
        ok = soak.run ({ 48000.0, 2, round % 2 == 1, main })
             && soak.run (excursions[(size_t) round % std::size (excursions)]);
        if (round == 0)
            warmKiB = residentKiB();
        const double wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        std::printf ("round %d: %.0f s of audio (%.0f s at 48 kHz stereo), %.0f s wall, %.1f x real time, "
                     "peak/bound %.4f, RSS %ld KiB\n",
                     round, soak.audioSeconds, soak.audioSeconds48kStereo, wall, soak.audioSeconds / wall,
                     soak.bound.peakRatio, residentKiB());
        std::fflush (stdout);
    }
    // The excursions must all have run at least once, however short the run.
    for (size_t k = 0; ok && soak.preparations < 2 * (long long) std::size (excursions) && k < std::size (excursions); ++k)
        ok = soak.run ({ excursions[k].rate, excursions[k].channels, excursions[k].sidechain, 1.0 });

    const long endKiB = residentKiB();
    const double wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::printf ("soak: %.0f s of audio (%.0f s at 48 kHz stereo), %lld blocks, %lld samples, %lld preparations, "
                 "%.0f s wall; RSS after the first round %ld KiB, at the end %ld KiB\n",
                 soak.audioSeconds, soak.audioSeconds48kStereo, soak.blocks, soak.samples, soak.preparations, wall,
                 warmKiB, endKiB);

    if (! ok)
    {
        std::printf ("soak FAILED: %s\n", soak.failure.c_str());
        return 1;
    }
    // A little slack for the allocator's own bookkeeping; a leak per block or per preparation
    // over an hour is far larger.
    if (endKiB - warmKiB > 4096)
    {
        std::printf ("soak FAILED: resident memory grew by %ld KiB\n", endKiB - warmKiB);
        return 1;
    }
    std::printf ("soak passed\n");
    return 0;
}
