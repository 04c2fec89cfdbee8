/*
 * These tests run the engine, or single stages of it, on generated signals and check either the
 * resulting samples or the state the stages expose. The whole-engine tests go through
 * EngineFixture with a RigParams, while the stage tests fill a RigChunk by hand and call the stage
 * methods in the order they need. Many checks compare floats exactly, so the expected arithmetic
 * here has to round the same way as the engine's; rewriting a formula into a mathematically equal
 * one can be enough to fail. Tests that expect state to stay put or output to match often also
 * assert that something did move, so that an idle engine cannot pass them.
 */
#include "engine/ExactCompare.h"
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
// One row of the mapping table: set changes a few controls on default parameters, and check reads
// the engine after setParameters alone. No audio runs in between, so smoothed controls have to be
// read through getTargetValue; their current value may still be on its ramp.
struct MappingCase
{
    const char* what;
    std::function<void (RigParams&)> set;
    std::function<void (const RigEngine&)> check;
};

// One-pole low-pass coefficient at 48 kHz. For 60 Hz the exponent is about -0.00785, giving
// roughly 0.0078. The result is compared exactly, so the order of the float operations matters.
float onePoleAt (float hz) { return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / 48000.0f); }
// Envelope follower coefficient for a time constant in milliseconds, first turned into samples at
// 48 kHz: 0.5 ms is 24 samples, giving 1 - exp(-1/24), about 0.041.
float followerFor (float ms) { return 1.0f - std::exp (-1.0f / (ms * 0.001f * 48000.0f)); }
} // namespace

// Pins the limits and conversion laws between user controls and stage settings. Values beyond a
// limit land on the limit, but a tempo of 1 BPM or less falls back to 120 instead.
TEST (ParameterMapping, ClampsAndLaws)
{
    const MappingCase cases[] = {
        { "output at -100 dB is silence", [] (RigParams& p) { p.outputDb = -100.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getOutputStage().getState().outputGain.getTargetValue(), 0.0f); } },
        { "output below -100 dB is silence", [] (RigParams& p) { p.outputDb = -140.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getOutputStage().getState().outputGain.getTargetValue(), 0.0f); } },
        { "output +6 dB", [] (RigParams& p) { p.outputDb = 6.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getOutputStage().getState().outputGain.getTargetValue(), std::pow (10.0f, 6.0f / 20.0f)); } },
        { "crossover below 60 Hz", [] (RigParams& p) { p.crossoverHz = 20.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getInputDynamics().getState().crossoverCoeff, onePoleAt (60.0f)); } },
        { "crossover above 800 Hz", [] (RigParams& p) { p.crossoverHz = 5000.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getInputDynamics().getState().crossoverCoeff, onePoleAt (800.0f)); } },
        { "cutoff below 30 Hz", [] (RigParams& p) { p.filterCutoffHz = 5.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getGritAndFilter().getState().cutoff.getTargetValue(), 30.0f); } },
        { "cutoff above 8 kHz", [] (RigParams& p) { p.filterCutoffHz = 20000.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getGritAndFilter().getState().cutoff.getTargetValue(), 8000.0f); } },
        { "filter env beyond -1", [] (RigParams& p) { p.filterEnv = -3.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getGritAndFilter().getState().filterEnvAmount.getTargetValue(), -1.0f); } },
        { "filter env beyond 1", [] (RigParams& p) { p.filterEnv = 2.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getGritAndFilter().getState().filterEnvAmount.getTargetValue(), 1.0f); } },
        { "tempo of 1 BPM", [] (RigParams& p) { p.bpm = 1.0; }, [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().bpm, 120.0); } },
        { "tempo of 0.5 BPM", [] (RigParams& p) { p.bpm = 0.5; }, [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().bpm, 120.0); } },
        { "tempo of 140 BPM", [] (RigParams& p) { p.bpm = 140.0; }, [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().bpm, 140.0); } },
        { "attack below 0.5 ms", [] (RigParams& p) { p.scAttackMs = 0.1f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().sidechainAttackCoeff, followerFor (0.5f)); } },
        { "release below 5 ms", [] (RigParams& p) { p.scReleaseMs = 1.0f; },
          [] (const RigEngine& e) {
              // The 1 ms request is raised to 5 ms, or 240 samples, before the coefficient is
              // worked out.
              EXPECT_EQ (e.getPump().getState().sidechainReleaseCoeff, followerFor (5.0f));
              // The decay follows release / 250, held between 0.15 and 0.95. Here even the raised
              // 5 ms gives only 0.02, so the lower limit applies; 180 ms gives 0.72 and passes
              // through, and 400 ms would give 1.6 and is cut to 0.95.
              EXPECT_EQ (e.getPump().getState().decay, 0.15f);
          } },
        { "release 180 ms", [] (RigParams& p) { p.scReleaseMs = 180.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().decay, 180.0f / 250.0f); } },
        { "release 400 ms", [] (RigParams& p) { p.scReleaseMs = 400.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().decay, 0.95f); } },
        { "pump division 0", [] (RigParams& p) { p.pumpDivision = 0; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getPump().getState().multiplier, 1); } },
        { "filter mode out of range", [] (RigParams& p) { p.filterMode = 7; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getGritAndFilter().getState().filterMode, 2); } },
        { "no bass comp", [] (RigParams& p) { p.bassComp = 0.0f; },
          [] (const RigEngine& e) {
              // This case and the next fix the two ends of the bass compressor's range: the
              // threshold goes from -4 dB down to -22 dB while the ratio rises from 1.6 to 5.
              EXPECT_EQ (e.getInputDynamics().getState().compThresholdDb.getTargetValue(), -4.0f);
              EXPECT_FLOAT_EQ (e.getInputDynamics().getState().compRatio.getTargetValue(), 1.6f);
          } },
        { "full bass comp", [] (RigParams& p) { p.bassComp = 1.0f; },
          [] (const RigEngine& e) {
              EXPECT_EQ (e.getInputDynamics().getState().compThresholdDb.getTargetValue(), -22.0f);
              EXPECT_FLOAT_EQ (e.getInputDynamics().getState().compRatio.getTargetValue(), 5.0f);
          } },
        { "no fuzz: +3 dB guitar level", [] (RigParams& p) { p.guitarFuzz = 0.0f; },
          [] (const RigEngine& e) { EXPECT_FLOAT_EQ (e.getVoices().getState().fuzzLevel.getTargetValue(), std::pow (10.0f, 3.0f / 20.0f)); } },
        { "full fuzz and dirt: -2 dB", [] (RigParams& p) { p.guitarFuzz = 1.0f; p.dirt = 1.0f; },
          [] (const RigEngine& e) {
              // Level falls as the fuzz rises, from +3 dB with no fuzz to -2 dB here, while the
              // drive reaches 32.
              EXPECT_FLOAT_EQ (e.getVoices().getState().fuzzLevel.getTargetValue(), std::pow (10.0f, -2.0f / 20.0f));
              EXPECT_FLOAT_EQ (e.getVoices().getState().fuzzDrive.getTargetValue(), 32.0f);
              EXPECT_FLOAT_EQ (e.getToneStack().getState().presenceDb, -2.0f + 2.5f);
          } },
        { "no dirt", [] (RigParams& p) { p.dirt = 0.0f; p.driveTrim = 2.0f; },
          [] (const RigEngine& e) {
              // With dirt at zero the trim of 2 still acts, so these are the lowest-dirt drives at
              // that trim and not at the default one.
              EXPECT_EQ (e.getVoices().getState().fuzzDrive.getTargetValue(), 3.0f);
              EXPECT_EQ (e.getVoices().getState().bassDriveGain, 4.0f);
              EXPECT_EQ (e.getToneStack().getState().bodyDb, 0.0f);
          } },
        { "bite and cab trim", [] (RigParams& p) { p.bite = 1.0f; p.cabTrim = 2.0f; },
          [] (const RigEngine& e) { EXPECT_EQ (e.getToneStack().getState().cabHz, 10400.0f); } },
        { "sub, octave fuzz, rates", [] (RigParams& p) { p.sub = 1.5f; p.guitarOctave = 1.0f; p.chorusRate = 1.0f; p.phaserRate = 0.0f; },
          [] (const RigEngine& e) {
              // The request of 1.5 is limited to 1.
              EXPECT_EQ (e.getGenerators().getState().subLevel, 1.0f);
              // The octave control is scaled by 0.95, which is why the floor test further down
              // divides its octave values by 0.95.
              EXPECT_EQ (e.getGenerators().getState().octFuzzLevel, 0.95f);
              EXPECT_FLOAT_EQ (e.getModulation().getState().chorusRateHz, 3.0f);
              EXPECT_FLOAT_EQ (e.getModulation().getState().phaserRateHz, 0.1f);
          } },
    };

    // Each case gets a new engine and default parameters, so no setting leaks from one row into
    // the next.
    for (const auto& c : cases)
    {
        // The checks sit inside lambdas, so a failure is easier to place when the trace names the
        // row.
        SCOPED_TRACE (c.what);
        EngineFixture f;
        RigParams p;
        c.set (p);
        f.engine.setParameters (p);
        c.check (f.engine);
    }
}

// Constant controls give the same sound however the host cuts the blocks: a target set again
// must not restart its ramp.
TEST (ParameterMapping, BlockSizeDoesNotChangeTheSound)
{
    RigParams p;
    // The optional effects are switched on because their ramps, phases and filter memories are
    // what a block boundary could disturb.
    p.chorusOn = p.phaserOn = p.filterOn = p.gritOn = p.octOn = true;
    p.chorusMix = p.phaserMix = p.octSub = 0.5f;
    const auto input = makeTestSignal (2, 9000, 48000.0);

    auto whole = input;
    EngineFixture a;
    a.run (whole, p, 9000);

    auto pieces = input;
    EngineFixture b;
    // Blocks of 37 samples do not divide 9000: 243 full blocks cover 8991 samples and a last one
    // of 9 remains, so a short final block is covered too.
    b.run (pieces, p, 37);

    // The two runs may differ by rounding, hence a small tolerance instead of an exact match.
    EXPECT_LT (maxAbsDifference (whole, pieces), 1.0e-6f);
}

// With no wet signal the output must be the dry input times the smoothed output gain, bit for bit,
// even though chorus and grit are switched on.
TEST (ProcessFrame, MixZeroGivesInputTimesOutputGain)
{
    EngineFixture f;
    RigParams p;
    p.mix = 0.0f;
    p.outputDb = 4.5f;
    p.chorusOn = p.gritOn = true;
    const auto input = makeTestSignal (2, 3000, 48000.0);
    // Processing happens in place, so the untouched input is kept for the comparison.
    auto signal = input;
    f.run (signal, p);

    // A second smoother with the same settings replays the engine's gain ramp. 0.03 s is 1440
    // samples at 48 kHz, so the 3000 samples cover both the ramp and the steady gain of about 1.68
    // after it.
    RigEngine::Smoothed gain;
    gain.reset (48000.0, 0.03);
    gain.setTargetValue (std::pow (10.0f, 4.5f / 20.0f));
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // The gain advances once per frame and is shared by both channels; taking it inside the
        // channel loop would run the ramp at double speed.
        const float g = gain.getNextValue();
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (signal.getSample (c, i), input.getSample (c, i) * g) << c << " " << i;
    }
}

TEST (ProcessFrame, ChannelsFromTheThirdOnAreUntouched)
{
    EngineFixture f;
    const auto input = makeTestSignal (4, 1024, 48000.0);
    auto signal = input;
    f.run (signal, RigParams {});
    // Comparing bytes is stricter than comparing floats: even a zero that changed sign would be
    // noticed.
    for (int c = 2; c < 4; ++c)
        EXPECT_EQ (std::memcmp (signal.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 1024), 0);
    // Shows that the engine did process the stereo pair, so the match above does not come from a
    // run that did nothing.
    EXPECT_NE (std::memcmp (signal.getReadPointer (1), input.getReadPointer (1), sizeof (float) * 1024), 0);
}

TEST (ProcessFrame, EmptyBlocksChangeNothing)
{
    // Both engines get the same audio and parameters; only a receives the empty blocks, so any
    // later difference comes from those.
    EngineFixture a, b;
    RigParams p;
    auto first = makeTestSignal (2, 1024, 48000.0);
    auto firstB = first;
    a.run (first, p);
    b.run (firstB, p);

    // Engine a gets empty blocks (no samples, no channels) with moved tone controls in between.
    RigParams moved = p;
    // These controls shape the tone filters, so a redesign triggered by an empty block would show
    // up in the cabinet coefficients.
    moved.bite = 1.0f;
    moved.bodyDb = 4.0f;
    moved.presenceDb = -3.0f;
    // The coefficients are copied by value here; a reference would follow a redesign and hide it.
    const auto cabBefore = a.engine.getToneStack().getState().cabFilter[0].coefficients->coefficients;
    const float lastCab = a.engine.getToneStack().getState().lastCabHz;
    // The two kinds of empty differ: one has channels but no samples, the other claims 64 samples
    // but has no channel to read them from.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    a.engine.setParameters (moved);
    a.engine.process (noSamples, nullptr);
    a.engine.process (noChannels, nullptr);
    EXPECT_EQ (a.engine.getToneStack().getState().cabFilter[0].coefficients->coefficients, cabBefore);
    EXPECT_EQ (a.engine.getToneStack().getState().lastCabHz, lastCab);

    auto second = makeTestSignal (2, 2048, 48000.0);
    auto secondB = second;
    // Running with p again puts the moved controls back before any real audio is processed, so
    // both engines should continue identically.
    a.run (second, p);
    b.run (secondB, p);
    EXPECT_TRUE (sameSamples (second, secondB));
}

// With a single channel there is nothing to sum, so the mono-low switch must make no difference to
// the samples.
TEST (ProcessFrame, MonoBusUsesThePerChannelCrossover)
{
    const auto input = makeTestSignal (1, 4096, 48000.0);
    RigParams on, off;
    on.monoLow = true;
    off.monoLow = false;

    auto withMonoLow = input, without = input;
    EngineFixture a (48000.0, 1), b (48000.0, 1);
    a.run (withMonoLow, on);
    b.run (without, off);
    EXPECT_TRUE (sameSamples (withMonoLow, without));
    // Confirms that the crossover ran; without this, two runs that both skipped it would match as
    // well.
    EXPECT_NE (a.engine.getInputDynamics().getState().crossoverState[0], 0.0f);
}

// The input stage alone over a stretch of the test signal (channel 1 as given by right), at
// unity compressor gain unless the compressor runs.
struct InputFixture
{
    InputDynamics input;
    std::unique_ptr<RigChunk> chunk = makeChunk();

    InputFixture()
    {
        // The stage is prepared with its sample rate before the parameters are set, as the
        // coefficients depend on that rate.
        input.prepare (48000.0);
        input.setParameters (RigParams {}, KnobAmounts { 0.5f, 0.5f, 0.5f, 0.5f });
    }

    // Feeds the signal through the stage run by run: fill the chunk, update the controls, make the
    // low band, then split. State carries over between calls, so a second call continues where the
    // first ended. The signal needs at least two channels, as both are read.
    void run (const juce::AudioBuffer<float>& signal, bool compress, bool monoLow)
    {
        auto& k = *chunk;
        // offset is the position of the run within the whole signal, while i counts inside the
        // chunk, which is refilled for every run.
        forEachRun (signal.getNumSamples(), [&] (int offset, int len) {
            for (int i = 0; i < len; ++i)
            {
                for (int c = 0; c < 2; ++c)
                    k.in[c][i] = signal.getSample (c, offset + i);
                // The peak is the larger magnitude of the two channels: samples of 0.3 and -0.5
                // give 0.5.
                k.peak[i] = std::max (std::abs (k.in[0][i]), std::abs (k.in[1][i]));
                k.compGain[i] = 1.0f;
            }
            input.controls (k, len);
            // The compressor is told about monoLow itself, so monoLowBand is called separately
            // only when the compressor is left out.
            if (compress)
                input.compressor (k, len, 2, monoLow);
            else if (monoLow)
                input.monoLowBand (k, len);
            // The split comes last because it works on what the steps above left in the chunk.
            input.split<2> (k, len, monoLow, false);
        });
    }
};

TEST (InputDynamics, OppositePolarityStereoHasNoMonoLowBand)
{
    InputFixture f;
    auto stereo = makeTestSignal (2, 4096, 48000.0);
    // Channel 1 becomes an exact negative of channel 0, so each pair sums to zero: 0.25 and -0.25
    // leave nothing for a mono low band, and its filter state must stay exactly 0.
    stereo.copyFrom (1, 0, stereo, 0, 0, 4096);
    stereo.applyGain (1, 0, 4096, -1.0f);
    f.run (stereo, false, true);
    EXPECT_EQ (f.input.getState().crossoverState[0], 0.0f);
    EXPECT_EQ (f.input.getState().crossoverState[1], 0.0f); // channel 1's own state is left alone
    // The DC state shows that channel 1 was processed even though its crossover state did not
    // move.
    EXPECT_NE (f.input.getState().dcState[1], 0.0f);
}

TEST (InputDynamics, CompressorReleasesToUnityInSilence)
{
    InputFixture f;
    f.run (makeTestSignal (2, 4800, 48000.0, 0.9f), true, true);
    // The loud passage must first pull the gain clearly down, or the release below would have
    // nothing to recover from.
    EXPECT_LT (f.input.getState().compGain, 0.9f);

    // Three seconds, 144000 samples, give the envelope time to fall below 1e-6 and the gain time
    // to return to 1.
    juce::AudioBuffer<float> silence (2, 48000 * 3);
    silence.clear();
    f.run (silence, true, true);
    EXPECT_FLOAT_EQ (f.input.getState().compGain, 1.0f);
    EXPECT_LT (f.input.getState().inputEnvelope, 1.0e-6f);
}

// The generators alone, fed the mono test signal.
struct GeneratorFixture
{
    Generators generators;
    std::unique_ptr<RigChunk> chunk = makeChunk();

    GeneratorFixture() { generators.prepare (48000.0, 1); }

    // Sets the parameters, then runs the generators over a newly made test signal. Generator state
    // survives between calls, which lets a test switch a control and look at what stayed behind;
    // the chunk still holds the last run's output afterwards.
    void run (const RigParams& p, int samples)
    {
        generators.setParameters (p);
        const auto signal = makeTestSignal (1, samples, 48000.0);
        auto& k = *chunk;
        forEachRun (samples, [&] (int offset, int len) {
            for (int i = 0; i < len; ++i)
            {
                // No other stage runs here, so the mono input and the fuzz drive have to be filled
                // in by hand.
                k.mono[i] = signal.getSample (0, offset + i);
                k.fuzzDrive[i] = 10.0f;
            }
            generators.run (k, len);
        });
    }
};

TEST (Generators, LevelsAtOrBelowTheFloorProduceNothing)
{
    struct Case
    {
        float sub, octave;
        bool subRuns, fuzzRuns;
    };
    // The floor is 0.001 and counts as off. An octave control of 0.001 / 0.95 becomes about 0.001
    // after scaling and stays silent, while 0.0011 / 0.95 becomes about 0.0011 and runs.
    const Case cases[] = {
        { 0.0f, 0.0f, false, false },
        { 0.001f, 0.001f / 0.95f, false, false },
        { 0.0011f, 0.0011f / 0.95f, true, true },
    };
    for (const auto& c : cases)
    {
        GeneratorFixture f;
        RigParams p;
        p.sub = c.sub;
        p.guitarOctave = c.octave;
        f.run (p, 2048);
        const auto& s = f.generators.getState();
        // Each check compares "the state has left its resting value" with "this generator should
        // have run", so the same lines serve both the silent and the sounding rows.
        EXPECT_EQ (! exact::equal (s.subEnvelope, 0.0f), c.subRuns) << c.sub;
        // The flip rests at 1 and the last detector value at 0; a change in either shows that the
        // sub's detector ran.
        EXPECT_EQ (! exact::equal (s.subFlip, 1.0f) || ! exact::equal (s.subLastDetect, 0.0f), c.subRuns) << c.sub;
        EXPECT_EQ (! exact::equal (s.octFuzzMean, 0.0f), c.fuzzRuns) << c.octave;
        const bool silent = std::all_of (f.chunk->subOut, f.chunk->subOut + 128, [] (float v) { return exact::equal (v, 0.0f); })
                            && std::all_of (f.chunk->octFuzzOut, f.chunk->octFuzzOut + 128, [] (float v) { return exact::equal (v, 0.0f); });
        // Silence covers the sub and the octave fuzz together but is compared with subRuns alone.
        // That works because both flags agree in each row; a row where only the fuzz runs would
        // need another expectation.
        EXPECT_EQ (silent, ! c.subRuns) << c.sub;
    }
}

TEST (Generators, OctaveStandsStillWhileOff)
{
    GeneratorFixture f;
    RigParams p;
    p.octOn = true;
    p.octSub = 1.0f;
    f.run (p, 2048);
    const auto& s = f.generators.getState();
    // Copies taken before the second run, to compare with the state after it.
    const float envelope = s.octEnvelope, mean = s.octRectMean;
    // The envelope must have moved first, otherwise finding it unchanged would prove nothing.
    ASSERT_GT (envelope, 0.0f);

    p.octOn = false;
    f.run (p, 2048);
    EXPECT_EQ (s.octEnvelope, envelope);
    EXPECT_EQ (s.octRectMean, mean);
    EXPECT_FALSE (s.octSub.isSmoothing()); // its smoothed controls still moved on
}

TEST (GritAndFilter, GritWithNoMixLeavesTheSignalAlone)
{
    RigParams off, noMix;
    noMix.gritOn = true;
    // Grit runs at full drive but contributes nothing, so the result must equal a run with grit
    // switched off, sample for sample.
    noMix.gritMix = 0.0f;
    noMix.gritDrive = 1.0f;
    const auto input = makeTestSignal (2, 4096, 48000.0);
    auto a = input, b = input;
    EngineFixture fa, fb;
    fa.run (a, off);
    fb.run (b, noMix);
    EXPECT_TRUE (sameSamples (a, b));
}

TEST (GritAndFilter, FilterStandsStillWhileOff)
{
    EngineFixture f;
    RigParams p;
    p.filterOn = true;
    p.filterMode = 1;
    auto signal = makeTestSignal (2, 2048, 48000.0);
    f.run (signal, p);
    // The filter memory and envelope are stored as plain floats so that the second run cannot
    // alter them.
    const float ic1 = f.engine.getGritAndFilter().getState().svfIc1[1], envelope = f.engine.getGritAndFilter().getState().filterEnvelope;
    ASSERT_NE (ic1, 0.0f);

    p.filterOn = false;
    // The two runs add up to 3072 samples, 64 ms, by which time the cutoff ramp must be finished
    // even though the filter was off for the last third.
    auto more = makeTestSignal (2, 1024, 48000.0);
    f.run (more, p);
    EXPECT_EQ (f.engine.getGritAndFilter().getState().svfIc1[1], ic1);
    EXPECT_EQ (f.engine.getGritAndFilter().getState().filterEnvelope, envelope);
    EXPECT_FALSE (f.engine.getGritAndFilter().getState().cutoff.isSmoothing()); // its smoothed controls still moved on
}

TEST (Modulation, LfoPhasesRunWhileTheEffectsAreOff)
{
    EngineFixture f;
    RigParams p;
    p.chorusRate = 1.0f; // 3 Hz
    p.phaserRate = 0.0f; // 0.1 Hz
    juce::AudioBuffer<float> signal (2, 4000);
    signal.clear();
    f.run (signal, p, 4000);

    // The expected phases are built by adding one float step per sample, as a closed formula would
    // round differently and miss the exact match. After 4000 samples the chorus phase is about
    // 0.25 and the phaser phase about 0.0083, so neither wraps in this run.
    float chorus = 0.0f, phaser = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        chorus += 3.0f / 48000.0f;
        if (chorus >= 1.0f)
            chorus -= 1.0f;
        // This is the phaser's rate law, 1.9 * rate + 0.1, at a rate of 0, giving 0.1 Hz.
        phaser += (1.9f * 0.0f + 0.1f) / 48000.0f;
        if (phaser >= 1.0f)
            phaser -= 1.0f;
    }
    EXPECT_EQ (f.engine.getModulation().getState().chorusPhase, chorus);
    EXPECT_EQ (f.engine.getModulation().getState().phaserPhase, phaser);
    // Silent input must leave exact zeros in the chorus buffer, not merely very small values.
    EXPECT_TRUE (std::all_of (f.engine.getModulation().getState().chorusBuffer[0].begin(), f.engine.getModulation().getState().chorusBuffer[0].end(),
                              [] (float v) { return exact::equal (v, 0.0f); }));
}

TEST (OutputStage, WetSignalStaysBelowTheCeiling)
{
    // Very hot input with full mix: the clipper holds the wet signal below 1.0 times the gain.
    for (float outDb : { 0.0f, 6.0f })
    {
        EngineFixture f;
        RigParams p;
        p.outputDb = outDb;
        p.blend = 1.0f;
        p.guitarFuzz = 1.0f;
        juce::AudioBuffer<float> settle (2, 4096);
        settle.clear();
        f.run (settle, p); // every ramp done, so no dry signal is left in the mix
        auto signal = makeTestSignal (2, 8192, 48000.0, 40.0f);
        f.run (signal, p);
        // The ceiling scales with the output gain: 1.0 at 0 dB and about 1.995 at +6 dB.
        const float ceiling = std::pow (10.0f, outDb / 20.0f);
        EXPECT_LE (signal.getMagnitude (0, 8192), ceiling); // 0.9 + 0.1 tanh rounds to 1.0 at most
        // A lower bound of 0.45 times the ceiling keeps a silent or far too quiet output from
        // passing the test.
        EXPECT_GT (signal.getMagnitude (0, 8192), 0.9f * 0.5f * ceiling);
    }
}

// The stage alone: a filter state of 1e-8 or less becomes exactly 0 at the block's end.
TEST (ToneStack, TinyStatesAreFlushedAtBlockEnd)
{
    ToneStack tone;
    tone.prepare (48000.0);
    tone.setParameters (RigParams {}, KnobAmounts { 0.5f, 0.5f, 0.5f, 0.5f });
    tone.startBlock(); // designs the filters

    auto k = std::make_unique<RigChunk>();
    // The channels sit on either side of the flush limit: 2e-9 leaves channel 0 with states small
    // enough to be cleared, while 1e-3 leaves channel 1 well above it.
    k->y[0][0] = 2.0e-9f;
    k->y[1][0] = 1.0e-3f;
    tone.run<2> (*k, 1);
    const auto& s = tone.getState();
    // The states must be non-zero before endBlock, so that the zeros found afterwards come from
    // the flush.
    ASSERT_NE (s.bodyFilter[0].state[0], 0.0f);
    ASSERT_NE (s.cabFilter[0].state[0], 0.0f);

    tone.endBlock();
    for (const auto* f : { &s.bodyFilter[0], &s.presenceFilter[0], &s.cabFilter[0] })
        EXPECT_TRUE (exact::equal (f->state[0], 0.0f) && exact::equal (f->state[1], 0.0f));
    EXPECT_NE (s.cabFilter[1].state[0], 0.0f); // large enough to stay
}

TEST (ToneStack, CabinetLowPassDesignStaysWithinItsLimits)
{
    struct Case
    {
        // wantedHz is the cutoff asked for by the controls and designHz the one the filter is
        // built with, after limiting to 1500 to 19000 Hz.
        float bite, trim, wantedHz, designHz;
    };
    // The wanted values fit (1700 + 3500 * bite) * trim: bite 1 and trim 4 give 5200 * 4 = 20800,
    // built at 19000; bite 0 and trim 0.25 give 425, built at 1500; bite 0.5 and trim 1 give 3450,
    // which is kept.
    const Case cases[] = { { 1.0f, 4.0f, 20800.0f, 19000.0f }, { 0.0f, 0.25f, 425.0f, 1500.0f }, { 0.5f, 1.0f, 3450.0f, 3450.0f } };
    for (const auto& c : cases)
    {
        EngineFixture f;
        RigParams p;
        p.bite = c.bite;
        p.cabTrim = c.trim;
        // One silent sample is enough to have the filters designed, whereas an empty block would
        // leave them as they were.
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        f.run (one, p);
        // The remembered cutoff is the unlimited one, so it differs from the design frequency in
        // the first two cases.
        EXPECT_EQ (f.engine.getToneStack().getState().lastCabHz, c.wantedHz);
        // The reference filter comes from the same JUCE design call, with a Q of 0.9, so its
        // coefficients can be compared exactly.
        const auto design = juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, c.designHz, 0.9f);
        EXPECT_EQ (f.engine.getToneStack().getState().cabFilter[0].coefficients->coefficients, design->coefficients) << c.wantedHz;
    }
}
