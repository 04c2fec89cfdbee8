/*
 * Checks how the pump stage moves its phase and how strongly it ducks the signal. The phase tests
 * drive a Pump directly through PumpFixture, whose constructor first runs a block long enough to
 * finish the depth ramp, then compare the phase exactly with a reference that repeats the float
 * steps. The last test runs a whole engine instead and compares output peaks. State carries over
 * from one runBlock to the next, so the order of the calls is part of each test.
 */
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
// The pump stage alone, its depth finished ramping (it needs no signal).
struct PumpFixture
{
    Pump pump;
    std::unique_ptr<RigChunk> chunk = makeChunk();
    RigParams p;
    double increment = 0.0;

    PumpFixture()
    {
        pump.prepare (48000.0);
        p.pump = 1.0f;
        p.pumpDivision = 2;
        runBlock (4096);
        // 120 bpm is 2 beats a second and division 2 gives two cycles a beat, so a sample moves
        // the phase by 2 / 48000 * 2, about 0.0000833. The fixture sets no tempo, so this must
        // agree with the default in RigParams.
        increment = 120.0 / 60.0 / 48000.0 * 2.0;
    }

    // One block as the engine runs it: the block start, then its runs.
    void runBlock (int samples, const juce::AudioBuffer<float>* sidechain = nullptr)
    {
        pump.setParameters (p);
        pump.startBlock();
        forEachRun (samples, [&] (int offset, int len) {
            pump.controls (*chunk, len);
            pump.run (*chunk, offset, len, sidechain);
        });
    }

    const Pump::State& state() const { return pump.getState(); }

    // The phase after free-running the given number of samples from start.
    float advanced (float start, int samples) const
    {
        float phase = start;
        // Adds sample by sample in float because the tests compare with EXPECT_EQ; one
        // multiplication would round differently.
        for (int i = 0; i < samples; ++i)
        {
            phase += (float) increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
        return phase;
    }
};
} // namespace

TEST (Pump, ResynchronisesToThePlayingHost)
{
    struct Case
    {
        const char* what;
        bool playing;
        double ppq;
        bool external;
        bool resyncs;
    };
    const Case cases[] = {
        { "playing at 2.25 beats, 1/2", true, 2.25, false, true },
        { "playing at 0", true, 0.0, false, true },
        { "stopped", false, 2.25, false, false },
        { "no position", true, -1.0, false, false },
        { "external mode without a sidechain", true, 2.25, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PumpFixture f;
        const float before = f.state().phase;
        f.p.isPlaying = c.playing;
        f.p.ppqPosition = c.ppq;
        f.p.externalSidechain = c.external;
        f.runBlock (1);
        // Beat 2.25 at two cycles a beat is 4.5 cycles, so phase 0.5. Without a resync the phase
        // goes on from where the warm-up left it.
        const float start = c.resyncs ? (float) std::fmod (c.ppq * 2.0, 1.0) : before;
        EXPECT_EQ (f.state().phase, f.advanced (start, 1));
    }
}

TEST (Pump, DepthZeroHoldsThePhase)
{
    PumpFixture f;
    const float phase = f.state().phase;
    f.p.pump = 0.0f;
    f.runBlock (4096); // the depth ramps down, then the phase stops
    const float stopped = f.state().phase;
    f.runBlock (2048);
    EXPECT_EQ (f.state().phase, stopped);
    // The phase still moved while the depth ramped down. It covers at most 4096 * 0.0000833, about
    // 0.34 of a cycle, so it can't have wrapped round to the same value.
    EXPECT_NE (stopped, phase);
}

TEST (Pump, ShortSidechainCoversOnlyItsSamples)
{
    PumpFixture f;
    f.p.externalSidechain = true;
    juce::AudioBuffer<float> sidechain (1, 100);
    sidechain.clear();
    sidechain.setSample (0, 10, 0.5f);

    const float before = f.state().phase;
    f.runBlock (512, &sidechain);
    EXPECT_GT (f.state().sidechainEnvelope, 0.0f);
    // The phase stands still for the 100 samples the sidechain covers and runs freely for the
    // other 412 of the block.
    EXPECT_EQ (f.state().phase, f.advanced (before, 412));
}

TEST (Pump, GainFollowsTempoAndSidechain)
{
    // Signal of constant level: the output envelope shows the duck shape.
    struct Case
    {
        const char* what;
        bool external;
        float sidechainLevel;
    };
    const Case cases[] = { { "tempo", false, 0.0f }, { "loud sidechain", true, 0.5f }, { "silent sidechain", true, 0.0f } };
    std::vector<float> peaks;
    for (const auto& c : cases)
    {
        EngineFixture f;
        RigParams p;
        p.pump = 1.0f;
        p.externalSidechain = c.external;
        juce::AudioBuffer<float> sidechain (2, 24000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 24000; ++i)
                sidechain.setSample (ch, i, c.sidechainLevel * (i % 2 == 0 ? 1.0f : -1.0f));
        auto signal = makeTestSignal (2, 24000, 48000.0);
        f.run (signal, p, 24000, &sidechain);
        // Only the second half counts, which leaves a quarter of a second for the chain to settle.
        peaks.push_back (signal.getMagnitude (12000, 12000));
    }
    EXPECT_LT (peaks[1], 0.5f * peaks[2]); // full duck at 0.2 of the level
    EXPECT_GT (peaks[2], 0.0f);
}
