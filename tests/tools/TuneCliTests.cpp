// brakkor-render INPUT --tune: the tuner's readings of rendered notes, as a player would tune.

#include <gtest/gtest.h>

#include "support/TunerSignals.h"
#include "tools/ToolTestSupport.h"

#include <cmath>
#include <regex>

using namespace tooltest;
using namespace tunersignals;

namespace
{
// With `found` false the other fields keep their defaults, so an empty note matches no expected
// name.
struct Summary
{
    bool found = false;
    std::string note;
    double cents = 0.0, hz = 0.0, from = 0.0, to = 0.0;
};

// Takes the summary from anywhere in the output. "summary: A1 +12.0 cents 55.38 Hz from 0.30 s to
// 1.80 s" gives A1, 12.0, 55.38, 0.30 and 1.80. The sign of the cents is required, and "summary:
// no note" does not match, which leaves `found` false.
Summary parseSummary (const std::string& out)
{
    static const std::regex line (R"(summary: ([A-G]#?-?\d+) ([+-]\d+\.\d+) cents (\d+\.\d+) Hz from (\d+\.\d+) s to (\d+\.\d+) s)");
    std::smatch m;
    Summary s;
    if (std::regex_search (out, m, line))
        s = { true, m[1], std::stod (m[2]), std::stod (m[3]), std::stod (m[4]), std::stod (m[5]) };
    return s;
}

// Counts occurrences, not lines: text that appears twice on one line counts twice.
int countLines (const std::string& out, const std::string& containing)
{
    int n = 0;
    for (size_t at = out.find (containing); at != std::string::npos; at = out.find (containing, at + 1))
        ++n;
    return n;
}

// MIDI 69 is A4: 69 % 12 = 9 picks "A" and 69 / 12 - 1 = 4 is the octave. MIDI 23 gives B0. `midi`
// must not be negative.
std::string nameOf (int midi)
{
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[midi % 12] + std::to_string (midi / 12 - 1);
}

class TuneCli : public ::testing::Test
{
protected:
    TempFolder scratch;

    // Puts the same samples in each channel, writes them as 32-bit float to avoid quantising them,
    // and runs the tool with --tune. A non-zero exit code or any text on stderr fails the test
    // here, so callers look only at stdout. Each call replaces in.wav, which lets a test call it
    // in a loop.
    RunResult tune (const std::vector<float>& samples, double rate, int channels = 1)
    {
        juce::AudioBuffer<float> buffer (channels, (int) samples.size());
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, samples.data(), (int) samples.size());
        writeWav (scratch.file ("in.wav"), buffer, rate, 32, 3);
        const auto result = runRender ({ scratch.path ("in.wav"), "--tune" });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        return result;
    }
};

struct NoteCase
{
    int midi;
    double cents;
    double second;        // the second partial against the fundamental
    double inharmonicity;
};

// 17 notes by 7 detunings, 119 cases. The strength of the second partial goes round in threes
// while each note has seven cases, so a given detuning meets another strength on the next note: at
// -50 cents, MIDI 23, 26 and 28 get 0.4, 1.2 and 2.5.
std::vector<NoteCase> noteTable()
{
    // Open strings and fretted notes from a five-string bass's low B to a guitar's high E at
    // the 24th fret, each detuned across the whole half-semitone either way.
    const int notes[] { 23, 26, 28, 31, 33, 38, 40, 43, 47, 52, 57, 59, 64, 69, 76, 81, 88 };
    const double detunes[] { -50.0, -31.0, -7.5, 0.0, 12.0, 38.0, 50.0 };
    std::vector<NoteCase> cases;
    int i = 0;
    for (const int midi : notes)
        for (const double cents : detunes)
        {
            const double second = i % 3 == 0 ? 0.4 : i % 3 == 1 ? 1.2 : 2.5;
            // Lower notes get the larger inharmonicity, in three steps that change at MIDI 40 and
            // 64.
            const double stiffness = midi < 40 ? 4.0e-4 : midi < 64 ? 1.5e-4 : 4.0e-5;
            cases.push_back ({ midi, cents, second, stiffness });
            ++i;
        }
    return cases;
}

// TuneCli is already a Test, so the parameter comes in through WithParamInterface; TestWithParam
// would bring in a second Test base.
class TuneNotes : public TuneCli, public ::testing::WithParamInterface<NoteCase>
{
};
} // namespace

// Each plucked note, decaying, with its partials, a stiff string's stretch and noise 54 dB
// down, reads within half a cent from E1 up and within a cent at B0, on the right note.
TEST_P (TuneNotes, ReadsTheNoteWithinTheAccuracyLimit)
{
    const auto& c = GetParam();
    Pluck p;
    p.frequency = noteFrequency (c.midi, c.cents);
    p.second = c.second;
    p.inharmonicity = c.inharmonicity;
    p.noise = 0.002;
    // Fixed for each case, so a failure can be repeated, and different between cases: notes are
    // 131 apart while the cents span only 100.
    p.seed = (std::uint32_t) (c.midi * 131 + (int) c.cents);
    const auto result = tune (pluck (p, 48000.0), 48000.0);

    const auto summary = parseSummary (result.out);
    ASSERT_TRUE (summary.found) << result.out;
    // The error in cents, taken from the printed frequency. Half a cent at 55 Hz is about 0.016
    // Hz, so the tool has to print enough decimals for this limit to mean anything.
    const double error = 1200.0 * std::log2 (summary.hz / p.frequency);
    EXPECT_LE (std::abs (error), c.midi < 28 ? 1.0 : 0.5) << summary.hz << " Hz for " << p.frequency << " Hz";
    // At 50 cents either way the pitch lies midway between two notes: A1 +50 and A#1 -50 are the
    // same frequency. Either name is right there, so only the frequency is checked.
    if (std::abs (c.cents) < 50.0)
    {
        EXPECT_EQ (summary.note, nameOf (c.midi));
        EXPECT_NEAR (summary.cents, c.cents, c.midi < 28 ? 1.01 : 0.51) << "the cents shown";
    }
}

INSTANTIATE_TEST_SUITE_P (AcrossTheRange, TuneNotes, ::testing::ValuesIn (noteTable()),
                          [] (const ::testing::TestParamInfo<NoteCase>& test) {
                              // gtest allows no minus sign or point in a test name and needs each
                              // to be unique, so -7.5 cents on MIDI 23 becomes
                              // Midi23Minus75Tenths.
                              const auto tenths = (int) std::lround (test.param.cents * 10.0);
                              return "Midi" + std::to_string (test.param.midi) + (tenths < 0 ? "Minus" : "Plus")
                                     + std::to_string (std::abs (tenths)) + "Tenths";
                          });

// Bass notes whose second partial is two to four times the fundamental, on stiff strings,
// read on their own note, never an octave up; at another rate and in stereo too.
TEST_F (TuneCli, NoOctaveErrorsOnPluckedBassNotes)
{
    for (const int midi : { 23, 28, 33, 38, 43 })
        for (const double second : { 2.0, 4.0 })
        {
            Pluck p;
            p.frequency = noteFrequency (midi, -18.0);
            p.second = second;
            p.inharmonicity = 6.0e-4;
            p.noise = 0.003;
            const auto result = tune (pluck (p, 44100.0), 44100.0, 2);
            const auto summary = parseSummary (result.out);
            SCOPED_TRACE (result.out);
            EXPECT_EQ (summary.note, nameOf (midi)) << "second partial " << second;
            // Searches the whole output, so a wrong octave in a passing reading fails even when
            // the summary is right. The spaces around the name make it match as a whole word.
            for (const auto& wrong : { nameOf (midi + 12), nameOf (midi - 12), nameOf (midi + 24) })
                EXPECT_EQ (countLines (result.out, " " + wrong + " "), 0) << wrong;
        }
}

TEST_F (TuneCli, SilenceAndNoiseReadNothing)
{
    const double rate = 48000.0;
    // One second of digital silence, then white noise at two levels, so that neither quiet nor
    // loud noise is taken for a note.
    for (const auto& signal : { std::vector<float> ((size_t) rate, 0.0f), whiteNoise (1.5, 0.05, rate, 3),
                                whiteNoise (1.5, 0.3, rate, 4) })
    {
        const auto result = tune (signal, rate);
        EXPECT_NE (result.out.find ("summary: no note"), std::string::npos) << result.out;
        // No reading anywhere in the output may show cents, not just the summary.
        EXPECT_EQ (countLines (result.out, "cents"), 0) << result.out;
    }
}

// A strummed chord shows as unstable, and no note holds on it.
TEST_F (TuneCli, ChordsReadUnstable)
{
    const double rate = 48000.0;
    for (const auto& chord : { std::vector<int> { 40, 47, 52 }, std::vector<int> { 45, 49, 52, 57 } })
    {
        std::vector<float> signal ((size_t) (2.0 * rate), 0.0f);
        // Each string gets a seed of its own, so the notes of a chord do not share one.
        std::uint32_t seed = 11;
        double lead = 0.2;
        for (const int midi : chord)
        {
            Pluck p;
            p.frequency = noteFrequency (midi);
            p.lead = lead;
            p.peak = 0.25;
            p.seed = seed++;
            addPluck (signal, p, rate);
            lead += 0.015; // a strum
        }
        const auto result = tune (signal, rate);
        EXPECT_GE (countLines (result.out, "unstable"), 1) << result.out;
        const auto summary = parseSummary (result.out);
        // A summary is allowed if its note held for less than 0.1 s; no summary at all counts as
        // 0.
        EXPECT_LT (summary.found ? summary.to - summary.from : 0.0, 0.1) << result.out;
    }
}

TEST_F (TuneCli, RefusesWhatItCannotRead)
{
    // An input that cannot be opened gives exit code 2, a message that names INPUT, and nothing on
    // stdout that a script could take for a reading.
    const auto missing = runRender ({ scratch.path ("absent.wav"), "--tune" });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_NE (missing.err.find ("INPUT"), std::string::npos);
    EXPECT_EQ (missing.out, "");

    // No input, two inputs, and --tune together with --save-state. The first element spells out
    // its type so that the braced lists after it can be converted to it.
    for (const auto& args : { std::vector<std::string> { "--tune" }, { "a.wav", "b.wav", "--tune" },
                              { "a.wav", "--tune", "--save-state", "s.state" } })
    {
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 2);
        // One newline means the refusal is a single finished line, not a page of usage text.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_FALSE (scratch.file ("s.state").exists());
}
