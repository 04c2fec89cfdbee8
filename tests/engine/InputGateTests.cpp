#include "EngineTestSupport.h"

#include "engine/InputGate.h"

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;
constexpr int holdSamples = 2400;   // 50 ms
constexpr int attackSamples = 48;   // 1 ms
constexpr float sixtyDbDown = 0.001f;

float gainOf (float db) { return std::pow (10.0f, db / 20.0f); }

RigParams gateParams (float thresholdDb, float releaseMs = 100.0f, float inputDb = 0.0f)
{
    RigParams p;
    p.gateThresholdDb = thresholdDb;
    p.gateReleaseMs = releaseMs;
    p.inputDb = inputDb;
    return p;
}

// The stage alone on a mono or stereo signal, in place, in runs of `runLength` samples;
// `afterRun` sees the stage after each run and the number of samples done.
struct GateStage
{
    InputGate gate;
    std::unique_ptr<RigChunk> chunk = makeChunk();

    GateStage()
    {
        gate.prepare (rate);
        gate.reset (ClearDepth::filters);
    }

    void run (juce::AudioBuffer<float>& signal, const RigParams& p, int runLength = RigChunk::size,
              const std::function<void (const InputGate&, int)>& afterRun = {})
    {
        const int n = signal.getNumChannels();
        for (int offset = 0; offset < signal.getNumSamples(); offset += runLength)
        {
            const int len = std::min (runLength, signal.getNumSamples() - offset);
            gate.setParameters (p);
            for (int c = 0; c < n; ++c)
                std::copy_n (signal.getReadPointer (c, offset), len, chunk->in[c]);
            gate.run (*chunk, n, len);
            for (int c = 0; c < n; ++c)
                std::copy_n (chunk->in[c], len, signal.getWritePointer (c, offset));
            if (afterRun)
                afterRun (gate, offset + len);
        }
    }

    // The gate's gain after every sample.
    std::vector<float> gains (juce::AudioBuffer<float> signal, const RigParams& p)
    {
        std::vector<float> g;
        run (signal, p, 1, [&] (const InputGate& stage, int) { g.push_back (stage.gateGain()); });
        return g;
    }
};

// A plucked bass string: a fundamental with a strong second harmonic and a slightly sharp third
// (inharmonicity), its peak level in dB falling from peakDb by decayDbPerSecond down to floorDb,
// where it sustains.
juce::AudioBuffer<float> pluckedNote (double seconds, double hz, float peakDb, float decayDbPerSecond, float floorDb)
{
    const int length = (int) (seconds * rate);
    const double twoPi = juce::MathConstants<double>::twoPi;
    auto wave = [&] (int i)
    {
        const double t = (double) i / rate;
        return std::sin (twoPi * hz * t) + 0.8 * std::sin (twoPi * 2.0 * hz * t + 0.3) + 0.3 * std::sin (twoPi * 3.006 * hz * t);
    };
    double peak = 0.0;
    for (int i = 0; i < (int) rate; ++i)
        peak = std::max (peak, std::abs (wave (i)));

    juce::AudioBuffer<float> note (1, length);
    for (int i = 0; i < length; ++i)
    {
        const float db = std::max (peakDb - decayDbPerSecond * (float) i / (float) rate, floorDb);
        note.setSample (0, i, (float) (wave (i) / peak) * gainOf (db));
    }
    return note;
}

juce::AudioBuffer<float> silence (double seconds)
{
    juce::AudioBuffer<float> s (1, (int) (seconds * rate));
    s.clear();
    return s;
}

// Hum (50 Hz with its third harmonic) and string noise at a peak level under the threshold.
juce::AudioBuffer<float> humAndNoise (double seconds, float peakDb)
{
    juce::AudioBuffer<float> s (1, (int) (seconds * rate));
    juce::Random random (7);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < s.getNumSamples(); ++i)
    {
        const double t = (double) i / rate;
        const double hum = 0.5 * std::sin (twoPi * 50.0 * t) + 0.2 * std::sin (twoPi * 150.0 * t);
        const double noise = 0.3 * (random.nextDouble() * 2.0 - 1.0);
        s.setSample (0, i, (float) (hum + noise) * gainOf (peakDb)); // at most the peak
    }
    return s;
}

juce::AudioBuffer<float> joined (std::initializer_list<juce::AudioBuffer<float>> parts)
{
    int length = 0;
    for (const auto& part : parts)
        length += part.getNumSamples();
    juce::AudioBuffer<float> all (1, length);
    int at = 0;
    for (const auto& part : parts)
    {
        all.copyFrom (0, at, part, 0, 0, part.getNumSamples());
        at += part.getNumSamples();
    }
    return all;
}

int firstAtOrAbove (const juce::AudioBuffer<float>& s, float level, int from = 0)
{
    for (int i = from; i < s.getNumSamples(); ++i)
        if (std::abs (s.getSample (0, i)) >= level)
            return i;
    return -1;
}

int lastAtOrAbove (const juce::AudioBuffer<float>& s, float level)
{
    for (int i = s.getNumSamples(); --i >= 0;)
        if (std::abs (s.getSample (0, i)) >= level)
            return i;
    return -1;
}
} // namespace

// At 0 dB with the gate off the stage is skipped: the input passes to the last bit, before and
// after the trim and the gate have been used.
TEST (InputGate, AtItsDefaultsTheInputPassesBitForBit)
{
    const auto input = makeTestSignal (2, 24000, rate);
    GateStage stage;
    auto out = input;
    stage.run (out, RigParams {});
    EXPECT_TRUE (sameSamples (out, input));

    auto used = input;
    stage.run (used, gateParams (-30.0f, 50.0f, 7.0f));
    auto back = input;
    stage.run (back, RigParams {}); // the trim ramps back to 1 and the gate opens
    auto after = input;
    stage.run (after, RigParams {});
    EXPECT_TRUE (sameSamples (after, input));
}

// The trim ramps over 30 ms to its gain and then multiplies by exactly that; its range is
// -24 to +24 dB whatever the record holds.
TEST (InputGate, TrimRampsToItsGain)
{
    const struct { float db, expectedDb; } cases[] = { { 12.0f, 12.0f }, { -6.5f, -6.5f }, { 40.0f, 24.0f }, { -99.0f, -24.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        juce::AudioBuffer<float> ones (1, 4800);
        for (int i = 0; i < ones.getNumSamples(); ++i)
            ones.setSample (0, i, 0.01f);
        GateStage stage;
        auto out = ones;
        stage.run (out, gateParams (gateOffDb, 100.0f, c.db));
        const float g = rigdesign::dbToGain (c.expectedDb);
        for (int i = 1; i < 1440; ++i) // monotonic on the way
            EXPECT_TRUE (c.expectedDb > 0.0f ? out.getSample (0, i) >= out.getSample (0, i - 1)
                                             : out.getSample (0, i) <= out.getSample (0, i - 1)) << i;
        for (int i = 1440; i < ones.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), 0.01f * g) << i;
    }
}

// A note above the threshold opens a shut gate within 1 ms of its first sample above it; one
// that never reaches the threshold leaves it shut, and nothing of it passes.
TEST (InputGate, OpensOnANoteAboveTheThresholdOnly)
{
    const float threshold = -40.0f;
    const struct { const char* what; float noteDb; bool opens; } cases[] = {
        { "6 dB above", -34.0f, true },
        { "just at the threshold", -40.0f, true },
        { "3 dB under (between the close and open levels)", -43.0f, false },
        { "20 dB under", -60.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = joined ({ silence (0.3), pluckedNote (1.0, 41.2, c.noteDb, 0.0f, c.noteDb) });
        GateStage stage;
        const auto g = stage.gains (input, gateParams (threshold));
        const int start = (int) (0.3 * rate);
        EXPECT_EQ (g[(size_t) start - 1], 0.0f) << "shut by the silence before";
        if (c.opens)
        {
            const int above = firstAtOrAbove (input, gainOf (threshold), start);
            ASSERT_GE (above, start);
            EXPECT_GT (g[(size_t) above], 0.0f);
            EXPECT_EQ (g[(size_t) above + attackSamples], 1.0f);
            for (size_t i = (size_t) above + attackSamples; i < g.size(); ++i)
                ASSERT_EQ (g[i], 1.0f) << i;
        }
        else
        {
            for (size_t i = (size_t) start; i < g.size(); ++i)
                ASSERT_EQ (g[i], 0.0f) << i;
        }
    }
}

// Once the input stays under the close level (6 dB under the threshold), the gate holds 50 ms
// and then falls 60 dB in the release time, to silence soon after.
TEST (InputGate, ReleaseTimeIsTheFallOf60dBAfterTheHold)
{
    for (const float releaseMs : { 10.0f, 100.0f, 350.0f, 1000.0f })
    {
        SCOPED_TRACE (releaseMs);
        const auto input = joined ({ pluckedNote (0.5, 55.0, -12.0f, 0.0f, -12.0f), silence (2.0) });
        GateStage stage;
        const auto g = stage.gains (input, gateParams (-40.0f, releaseMs));
        const int last = lastAtOrAbove (input, gainOf (-46.0f));
        ASSERT_GT (last, 0);
        for (int i = last; i <= last + holdSamples; ++i)
            ASSERT_EQ (g[(size_t) i], 1.0f) << "held at " << i - last;
        const int releaseSamples = (int) std::lround (releaseMs * 0.001 * rate);
        const int down60 = last + holdSamples + releaseSamples;
        const int slack = 2 + releaseSamples / 500; // the gain's rounding over its many steps
        EXPECT_GT (g[(size_t) (down60 - slack)], sixtyDbDown);
        EXPECT_LE (g[(size_t) (down60 + slack)], sixtyDbDown);
        EXPECT_NEAR (g[(size_t) (last + holdSamples + releaseSamples / 2)], std::sqrt (sixtyDbDown), 0.002f); // -30 dB half way
        EXPECT_EQ (g.back(), 0.0f);
        for (size_t i = (size_t) last + 1; i < g.size(); ++i)
            ASSERT_LE (g[i], g[i - 1]) << "falls without a bump";
    }
}

// A level that swings around the threshold within the hysteresis opens the gate once and never
// shuts it; a swing that goes well under the close level shuts it once per swing, never more.
TEST (InputGate, NoChatterAtTheThreshold)
{
    const float threshold = -36.0f;
    const struct { const char* what; float swingDb; int opens, closes; } cases[] = {
        { "+-3 dB around the threshold", 3.0f, 1, 0 },
        { "+-5 dB around the threshold", 5.0f, 1, 0 },
        { "+-9 dB around the threshold", 9.0f, 6, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double twoPi = juce::MathConstants<double>::twoPi;
        const int length = (int) (3.9 * rate); // six swings
        juce::AudioBuffer<float> input (1, length);
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            const float db = threshold + c.swingDb * (float) std::sin (twoPi * 1.5 * t);
            input.setSample (0, i, gainOf (db) * (float) std::sin (twoPi * 98.0 * t));
        }
        GateStage stage;
        int opens = 0, closes = 0;
        bool wasOpen = false;
        auto silent = silence (0.2);
        stage.run (silent, gateParams (threshold)); // starts shut
        stage.run (input, gateParams (threshold), 16, [&] (const InputGate& gate, int)
        {
            const bool open = ! gate.isClosing();
            opens += open && ! wasOpen;
            closes += wasOpen && ! open;
            wasOpen = open;
        });
        EXPECT_EQ (opens, c.opens);
        EXPECT_EQ (closes, c.closes);
    }
}

// A sustained low note whose tail stays above the close level is never cut: after the gate has
// opened for it, every sample passes to the last bit. A tail that sinks well under it is let go.
TEST (InputGate, NeverChopsTheTailOfASustainedNote)
{
    const float threshold = -40.0f;
    const struct { const char* what; double hz; float floorDb; bool stillOpen; } cases[] = {
        { "low B, tail 1 dB above the threshold", 30.87, -39.0f, true },
        { "low B, tail 3 dB under the threshold", 30.87, -43.0f, true },
        { "E, tail 4 dB under the threshold", 41.2, -44.0f, true },
        { "G on the E string, tail 9 dB under", 49.0, -49.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto note = pluckedNote (5.0, c.hz, -8.0f, 12.0f, c.floorDb); // 12 dB a second, then sustained
        const auto input = joined ({ silence (0.3), note });
        auto out = input;
        GateStage stage;
        bool closedOnce = false;
        stage.run (out, gateParams (threshold), RigChunk::size, [&] (const InputGate& gate, int done)
        {
            if (done > (int) (0.4 * rate))
                closedOnce = closedOnce || gate.isClosing();
        });
        EXPECT_EQ (! closedOnce, c.stillOpen);
        if (c.stillOpen)
        {
            const int from = firstAtOrAbove (input, gainOf (threshold)) + attackSamples;
            for (int i = from; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (0, i), input.getSample (0, i)) << i;
        }
    }
}

// Between notes, hum and string noise under the threshold shut the gate (its lamp lit) down to
// silence; each note opens it again (the lamp dark) and passes untouched.
TEST (InputGate, HumAndStringNoiseBetweenNotesCloseIt)
{
    const float threshold = -40.0f;
    const auto gap = humAndNoise (1.0, -50.0f);
    const auto note = pluckedNote (1.0, 41.2, -10.0f, 15.0f, -60.0f);
    const auto input = joined ({ note, gap, note, gap, note });
    auto out = input;
    GateStage stage;
    std::vector<bool> lampAt;
    stage.run (out, gateParams (threshold, 100.0f), 64, [&] (const InputGate& gate, int) { lampAt.push_back (gate.isClosing()); });

    const int second = note.getNumSamples() + gap.getNumSamples();
    const int noteLength = note.getNumSamples();
    for (int k = 0; k < 2; ++k)
    {
        const int gapStart = k * second + noteLength;
        // The gap is silent once the hold (50 ms) and the fall to silence (under 170 ms) are over.
        const int silentFrom = gapStart + (int) (0.25 * rate);
        for (int i = silentFrom; i < gapStart + gap.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
        EXPECT_TRUE (lampAt[(size_t) (silentFrom / 64)]);
        EXPECT_TRUE (lampAt[(size_t) ((gapStart + gap.getNumSamples()) / 64) - 1]);

        const int nextNote = gapStart + gap.getNumSamples();
        EXPECT_FALSE (lampAt[(size_t) ((nextNote + attackSamples) / 64) + 1]);
        for (int i = nextNote + attackSamples; i < nextNote + (int) (0.5 * rate); ++i)
            ASSERT_EQ (out.getSample (0, i), input.getSample (0, i)) << i;
    }
}

// Switched off while shut, the gate fades open in 1 ms instead of jumping; its lamp goes out.
TEST (InputGate, SwitchedOffWhileShutItFadesOpen)
{
    GateStage stage;
    auto gap = silence (0.5);
    stage.run (gap, gateParams (-40.0f));
    ASSERT_EQ (stage.gate.gateGain(), 0.0f);
    ASSERT_TRUE (stage.gate.isClosing());

    const auto g = stage.gains (silence (0.01), gateParams (gateOffDb));
    EXPECT_FALSE (stage.gate.isClosing());
    for (size_t i = 1; i < g.size(); ++i)
        EXPECT_LE (g[i] - g[i - 1], 1.0f / (float) attackSamples + 1.0e-6f);
    EXPECT_EQ (g[(size_t) attackSamples], 1.0f);
}

// One gain for both sides: a note on one channel opens the gate for both.
TEST (InputGate, StereoSidesShareTheGate)
{
    const auto note = pluckedNote (0.5, 55.0, -20.0f, 0.0f, -20.0f);
    juce::AudioBuffer<float> input (2, (int) (0.8 * rate));
    input.clear();
    input.copyFrom (0, (int) (0.3 * rate), note, 0, 0, note.getNumSamples());
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, 0.0001f); // -80 dB on the other side
    auto out = input;
    GateStage stage;
    stage.run (out, gateParams (-40.0f));
    const int during = (int) (0.5 * rate);
    EXPECT_EQ (out.getSample (1, during), 0.0001f);
    EXPECT_EQ (out.getSample (1, (int) (0.25 * rate)), 0.0f);
}

// In the engine the trim and the gate come first, before the dry signal of the mix is taken: at
// Mix 0 with every effect off the output is the trimmed input, and silence while the gate is shut.
TEST (InputGate, TheDrySignalOfTheMixIsTheTrimmedGatedInput)
{
    EngineFixture fixture;
    const auto input = joined ({ pluckedNote (0.5, 55.0, -12.0f, 0.0f, -12.0f), humAndNoise (1.0, -58.0f) });
    juce::AudioBuffer<float> stereo (2, input.getNumSamples());
    stereo.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    stereo.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    auto out = stereo;
    auto p = gateParams (-40.0f, 100.0f, 6.0f);
    p.mix = 0.0f;
    fixture.run (out, p);

    const float g = rigdesign::dbToGain (6.0f);
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 2400; i < (int) (0.5 * rate); ++i)
            ASSERT_EQ (out.getSample (c, i), stereo.getSample (c, i) * g) << i;
        for (int i = (int) (0.8 * rate); i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f) << i;
    }
}
