/*
 * Feeds synthetic plucked notes, chords, noise and silence to the pitch detector and judges its
 * readings; note naming is checked apart from it. The detection tests share one path: detect()
 * prepares a new detector, pushes the whole signal in one call and gathers the callback's readings
 * in a Trace. The tests then compare counts per state, or the distance in cents from the frequency
 * that was synthesised.
 */
#include <gtest/gtest.h>

#include "engine/PitchDetector.h"
#include "support/TunerSignals.h"

#include <algorithm>
#include <limits>

using tuner::PitchDetector;
using tuner::Reading;
using namespace tunersignals;

namespace
{
struct Trace
{
    int none = 0, unstable = 0, pitched = 0;
    std::vector<double> frequencies; // of the pitched readings
    std::vector<Reading::State> states;
};

// Every reading from `from` seconds on.
Trace detect (const std::vector<float>& signal, double rate, double from = 0.0)
{
    PitchDetector detector;
    detector.prepare (rate);
    Trace trace;
    detector.push (signal.data(), (int) signal.size(), [&] (const Reading& r, juce::int64 position) {
        // The position counts samples: at 48000 Hz, 24000 is 0.5 s. A reading dropped here enters
        // neither the counts nor the states.
        if ((double) position / rate < from)
            return;
        trace.states.push_back (r.state);
        switch (r.state)
        {
            case Reading::State::none: ++trace.none; break;
            case Reading::State::unstable: ++trace.unstable; break;
            // Frequencies are stored for pitched readings alone, so the list is empty when pitched
            // is 0.
            case Reading::State::pitched: ++trace.pitched; trace.frequencies.push_back (r.frequency); break;
        }
    });
    return trace;
}

// An octave is 1200 and a semitone 100; 441 Hz against 440 Hz gives about +3.9. Both arguments
// must be above zero.
double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }
} // namespace

// The second harmonic louder than the fundamental (up to three times), with stretched partials:
// the reading stays on the fundamental's note, never an octave up or down.
TEST (PitchDetector, NoOctaveErrorOnAStrongSecondHarmonic)
{
    for (const int midi : { 23, 28, 33, 40, 45, 52, 64 })
        for (const double second : { 1.5, 2.0, 3.0 })
        {
            Pluck p;
            p.frequency = noteFrequency (midi, 7.0);
            p.second = second;
            p.inharmonicity = midi < 40 ? 4.0e-4 : 1.0e-4;
            p.noise = 0.002;
            const auto trace = detect (pluck (p, 48000.0), 48000.0, p.lead + 0.3);
            SCOPED_TRACE (testing::Message() << "note " << midi << ", second harmonic " << second);
            // Without a pitched reading the loop below would check nothing and pass.
            ASSERT_GT (trace.pitched, 0);
            // An octave error is 1200 cents off, so a limit of 30 catches it and still leaves room
            // for the stretched partials.
            for (const double f : trace.frequencies)
                EXPECT_LT (std::abs (cents (f, p.frequency)), 30.0) << f << " Hz";
        }
}

TEST (PitchDetector, SilenceAndNoiseGiveNoReading)
{
    const double rate = 44100.0;
    EXPECT_EQ (detect (std::vector<float> ((size_t) rate, 0.0f), rate).pitched, 0);

    for (const double rms : { 0.001, 0.01, 0.1, 0.5 })
    {
        const auto trace = detect (whiteNoise (2.0, rms, rate, 7), rate);
        EXPECT_EQ (trace.pitched, 0) << "white noise at RMS " << rms;
    }

    // A decayed note below the silence level, then nothing at all.
    Pluck p;
    p.peak = 0.0003;
    const auto quiet = detect (pluck (p, rate), rate);
    EXPECT_EQ (quiet.pitched, 0);
    EXPECT_EQ (quiet.unstable, 0);
}

// Two or three notes at once show as unstable, never as one note held for long.
TEST (PitchDetector, ChordsAreUnstable)
{
    const double rate = 48000.0;
    // Notes 45 and 52 are a fifth apart, a ratio of about 3:2, so both nearly fit the harmonics of
    // a note an octave below the lower one. A single pitch is tempting there, yet wrong.
    const std::vector<std::vector<int>> chords { { 40, 47, 52 }, { 45, 52 }, { 48, 52, 55 }, { 40, 44, 47 }, { 43, 47, 50, 55 } };
    for (const auto& notes : chords)
    {
        std::vector<float> signal ((size_t) (2.0 * rate), 0.0f);
        std::uint32_t seed = 3;
        for (const int midi : notes)
        {
            Pluck p;
            p.frequency = noteFrequency (midi);
            p.seconds = 1.8;
            p.peak = 0.3;
            // The notes of a chord get different seeds, 3, 4 and 5 for a triad. The count restarts
            // for the next chord, so its signal does not depend on the order of the list.
            p.seed = seed++;
            addPluck (signal, p, rate);
        }
        const auto trace = detect (signal, rate, 0.3);
        SCOPED_TRACE (testing::Message() << "chord of " << notes.size() << " from " << notes[0]);
        // With 80 unstable readings at most 19 may be pitched. A trace with neither kind fails
        // too, since 0 is not greater than 0.
        EXPECT_GT (trace.unstable, trace.pitched * 4) << trace.pitched << " pitched, " << trace.unstable << " unstable";
    }
}

TEST (PitchDetector, ReadsAcrossTheRangeAndRates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int midi : { 23, 28, 40, 57, 76, 88 })
            for (const double detune : { -50.0, -12.5, 0.0, 33.0, 50.0 })
            {
                Pluck p;
                p.frequency = noteFrequency (midi, detune);
                p.inharmonicity = midi < 40 ? 3.0e-4 : 1.0e-4;
                p.noise = 0.001;
                const auto trace = detect (pluck (p, rate), rate, p.lead + 0.3);
                SCOPED_TRACE (testing::Message() << rate << " Hz, note " << midi << " " << detune << " cents");
                // Also guards the median below, which would index an empty list.
                ASSERT_GT (trace.pitched, 0);
                auto f = trace.frequencies;
                std::sort (f.begin(), f.end());
                // The median keeps a few stray readings from deciding the result. Frequencies are
                // compared, not note names, because a detune of 50 cents lies halfway between two
                // notes. Of the notes listed, 23 alone gets the wider limit.
                EXPECT_LT (std::abs (cents (f[f.size() / 2], p.frequency)), midi < 28 ? 1.0 : 0.5);
            }
}

// An interface's DC offset, far larger than a decayed note, changes nothing; nor does a burst of
// non-finite samples, after which the detector reads again.
TEST (PitchDetector, DcOffsetAndNonFiniteSamplesDoNotHideTheNote)
{
    const double rate = 48000.0;
    Pluck p;
    p.frequency = noteFrequency (33, 9.0);
    p.peak = 0.05;
    p.seconds = 2.5;
    auto signal = pluck (p, rate);
    for (auto& s : signal)
        s += 0.2f;
    // About 960 samples from 0.5 s on, NaN at even indices and infinity at odd ones. Readings
    // count again from 0.8 s.
    for (size_t i = (size_t) (0.5 * rate); i < (size_t) (0.52 * rate); ++i)
        signal[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

    const auto trace = detect (signal, rate, 0.8);
    // states holds readings of all three kinds, so of 100 readings at least 91 must be pitched.
    ASSERT_GT (trace.pitched, (int) (0.9 * trace.states.size()));
    auto f = trace.frequencies;
    std::sort (f.begin(), f.end());
    EXPECT_LT (std::abs (cents (f[f.size() / 2], p.frequency)), 0.5);
}

TEST (PitchDetector, NotesAreNamedForTheReference)
{
    const auto e1 = tuner::nearestNote (41.2034, 440.0);
    EXPECT_EQ (e1.nameWithOctave(), "E1");
    EXPECT_NEAR (e1.cents, 0.0, 0.01);

    const auto b0 = tuner::nearestNote (30.8677 * std::pow (2.0, 20.0 / 1200.0), 440.0);
    EXPECT_EQ (b0.nameWithOctave(), "B0");
    EXPECT_NEAR (b0.cents, 20.0, 0.01);

    const auto sharp = tuner::nearestNote (440.0, 432.0); // A4 a little sharp at A = 432 Hz
    EXPECT_EQ (sharp.nameWithOctave(), "A4");
    // About 31.8 cents.
    EXPECT_NEAR (sharp.cents, 1200.0 * std::log2 (440.0 / 432.0), 0.01);

    EXPECT_EQ (tuner::nearestNote (1318.51, 440.0).nameWithOctave(), "E6");
    EXPECT_EQ (b0.centsText (1), "+20.0");
    // -0.0004 cents rounds to zero at two decimals, and the text must then carry a plus, not read
    // -0.00. The -0.4 below survives rounding and keeps its minus.
    EXPECT_EQ (tuner::nearestNote (440.0 * std::pow (2.0, -0.0004 / 1200.0), 440.0).centsText (2), "+0.00");
    EXPECT_EQ (tuner::nearestNote (440.0 * std::pow (2.0, -0.4 / 1200.0), 440.0).centsText (1), "-0.4");
    EXPECT_EQ (tuner::nearestNote (277.18, 440.0).nameWithOctave(), "C#4");
}
