/*
 * Checks what preparation, reset and overflow recovery do to the engine's internal state, read
 * through the stages' getState(). The first tests compare ramps, buffer lengths, coefficients and
 * filter designs with worked figures or with direct calls to the design functions. The
 * running-state test works from one table, runningStates(), which gives a state's cleared value
 * and the clear it belongs to: driven() moves the states away and takes a snapshot, a clear runs,
 * and expectCleared() compares. The snapshot has to come before the clear, and its entries match
 * the table by index.
 */
#include "engine/ExactCompare.h"
#include "EngineTestSupport.h"
#include "engine/DesignHelpers.h"

using namespace enginetest;

namespace
{
// Steps a smoothed value needs to reach a new target: its prepared ramp length.
int rampSteps (RigEngine::Smoothed s)
{
    // Works on a copy, so the engine's own value does not move. The new target lies one above the
    // old, which leaves a distance to ramp over.
    s.setTargetValue (s.getTargetValue() + 1.0f);
    int steps = 0;
    // The limit keeps a ramp that never ends from hanging the test; the count then disagrees with
    // the expected one and the test fails.
    while (s.isSmoothing() && steps < 1000000)
    {
        s.getNextValue();
        ++steps;
    }
    return steps;
}

// Worked figures to five significant digits.
struct WorkedValues
{
    double rate;
    // Samples in 30 ms and 20 ms: at 48000 Hz, 0.03 * 48000 = 1440 and 0.02 * 48000 = 960.
    int ramp30, ramp20;
    // The 30 ms count plus eight samples, 1440 + 8 = 1448 at 48000 Hz.
    size_t chorusLength;
    // The last three fit 1 - exp(-1 / (rate * time)): an attack of 8 ms at 48000 Hz gives 1 -
    // exp(-1/384) = 0.0026008. Single precision shows in the release: 140 ms gives 0.00014880
    // exactly, but subtracting a float just below 1 from 1 leaves a multiple of 2^-24, here 2496
    // of them, or 0.00014877. Figures worked out in double would miss the tolerance.
    float dc, attack, release, octEnv; // the one-poles in single precision
};
} // namespace

TEST (EnginePreparation, WorkedValuesPerRate)
{
    const WorkedValues table[] = {
        { 44100.0, 1323, 882, 1331, 0.0039814f, 0.0028305f, 0.00016195f, 0.0011331f },
        { 48000.0, 1440, 960, 1448, 0.0036585f, 0.0026008f, 0.00014877f, 0.0010411f },
        { 96000.0, 2880, 1920, 2888, 0.0018309f, 0.0013012f, 0.000074387f, 0.00052070f },
    };

    for (const auto& w : table)
    {
        SCOPED_TRACE (w.rate);
        EngineFixture f (w.rate);
        auto& e = f.engine;

        const auto& input = e.getInputDynamics().getState();
        const auto& voices = e.getVoices().getState();
        const auto& generators = e.getGenerators().getState();
        const auto& filter = e.getGritAndFilter().getState();
        const auto& modulation = e.getModulation().getState();
        const auto& output = e.getOutputStage().getState();
        for (auto* s : { &voices.fuzzDrive, &input.compThresholdDb, &input.compRatio, &e.getPump().getState().depth,
                         &voices.fuzzLevel, &output.outputGain, &output.mix, &voices.blend, &filter.resonance,
                         &filter.filterEnvAmount, &filter.gritDrive, &filter.gritMix, &generators.octSub, &generators.octUp,
                         &modulation.chorusDepth, &modulation.chorusMix, &modulation.phaserDepth, &modulation.phaserMix })
            EXPECT_EQ (rampSteps (*s), w.ramp30);
        // The cutoff has the shorter ramp, so it is left out of the list above.
        EXPECT_EQ (rampSteps (filter.cutoff), w.ramp20);

        EXPECT_EQ (modulation.chorusBuffer[0].size(), w.chorusLength);
        EXPECT_EQ (modulation.chorusBuffer[1].size(), w.chorusLength);

        // A relative 5.0e-5 is the largest error that rounding to five significant digits can
        // cause.
        EXPECT_NEAR (input.dcCoeff, w.dc, w.dc * 5.0e-5f);
        EXPECT_NEAR (input.envAttackCoeff, w.attack, w.attack * 5.0e-5f);
        EXPECT_NEAR (input.envReleaseCoeff, w.release, w.release * 5.0e-5f);
        EXPECT_NEAR (generators.octEnvCoeff, w.octEnv, w.octEnv * 5.0e-5f);
        // Compared with the formula itself, for 2 ms, in the same float arithmetic. The tolerance
        // is far below the 2^-24 step of such a result, so this amounts to asking for equality.
        EXPECT_NEAR (filter.filterEnvAttackCoeff, 1.0f - std::exp (-1.0f / ((float) w.rate * 0.002f)), 1.0e-9f);
    }
}

TEST (EnginePreparation, ChannelCountIsClampedToOneOrTwo)
{
    // Pairs of the count given to preparation and the count stored. Zero and negative counts
    // become 1 and larger ones 2, which matches per-channel state such as chorusBuffer with its
    // two lines.
    const std::pair<int, int> cases[] = { { -3, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 6, 2 } };
    for (const auto& [given, stored] : cases)
    {
        EngineFixture f (48000.0, given);
        EXPECT_EQ (f.engine.getNumChannels(), stored) << given;
    }
}

TEST (EnginePreparation, PreparingAgainClearsRunningStateButKeepsBlockValues)
{
    EngineFixture f (48000.0);
    auto& e = f.engine;

    RigParams p;
    p.bpm = 97.0;
    p.bite = 0.9f;
    p.chorusOn = true;
    p.chorusMix = 0.7f;
    p.octOn = true;
    p.octSub = 0.8f;
    p.chorusRate = 0.8f;
    auto signal = makeTestSignal (2, 4096, 48000.0);
    e.setParameters (p);
    e.process (signal, nullptr);

    // These two checks make sure the signal moved the state. Otherwise the comparisons after
    // preparation could pass on values that had never changed.
    ASSERT_NE (e.getInputDynamics().getState().compGain, 1.0f);
    const float transient = e.getOutputStage().getState().transientSlow[0];
    ASSERT_NE (transient, 0.0f);
    // Read before the loop, because they are the reference for what preparation must keep.
    const float cabHz = e.getToneStack().getState().cabHz, rate = e.getModulation().getState().chorusRateHz;

    // The second round prepares an engine that is already cleared, and must end in the same state
    // as the first.
    for (int round = 0; round < 2; ++round)
    {
        e.prepare (48000.0, 512, 2);
        EXPECT_EQ (e.getInputDynamics().getState().compGain, 1.0f);
        EXPECT_EQ (e.getGenerators().getState().octFlip, 1.0f);
        EXPECT_EQ (e.getGenerators().getState().subFlip, 1.0f);
        EXPECT_EQ (e.getPump().getState().phase, 0.0f);
        EXPECT_EQ (e.getModulation().getState().chorusPhase, 0.0f);
        EXPECT_EQ (e.getInputDynamics().getState().inputEnvelope, 0.0f);
        EXPECT_EQ (e.getModulation().getState().chorusWritePos[0], 0);
        for (const auto& ring : e.getModulation().getState().chorusBuffer)
            EXPECT_TRUE (std::all_of (ring.begin(), ring.end(), [] (float v) { return exact::equal (v, 0.0f); }));
        // -1 Hz and 999 dB are values no real design would use, so the next block sees a change
        // and designs its filters again.
        EXPECT_EQ (e.getToneStack().getState().lastCabHz, -1.0f);
        EXPECT_EQ (e.getToneStack().getState().lastBodyDb, 999.0f);

        // Block-rate values and the smoothed targets survive; the followers of the output stage too.
        EXPECT_EQ (e.getPump().getState().bpm, 97.0);
        EXPECT_EQ (e.getToneStack().getState().cabHz, cabHz);
        EXPECT_EQ (e.getModulation().getState().chorusRateHz, rate);
        EXPECT_TRUE (e.getModulation().getState().chorusOn && e.getGenerators().getState().octaveOn);
        // The parameters leave mix at its default. Preparation puts the smoother on its target
        // with no ramp left to run.
        EXPECT_EQ (e.getOutputStage().getState().mix.getCurrentValue(), 1.0f);
        EXPECT_FALSE (e.getOutputStage().getState().mix.isSmoothing());
        // Kept on purpose: in the table further down, the transient followers answer to overflow
        // recovery alone.
        EXPECT_EQ (e.getOutputStage().getState().transientSlow[0], transient);
    }
}

TEST (EnginePreparation, FirstBlockDesignsEveryToneFilter)
{
    EngineFixture f (48000.0);
    auto& e = f.engine;
    RigParams p;
    // These settings lead to gains of 0 dB. Had the remembered gains started at 0, the first block
    // would see no change and skip the designs; the out-of-range start values prevent that.
    p.bite = 0.0f;
    p.cabTrim = 1.0f;
    p.dirt = 0.0f;
    e.setParameters (p);
    auto signal = makeTestSignal (2, 64, 48000.0);
    e.process (signal, nullptr);

    EXPECT_EQ (e.getToneStack().getState().lastCabHz, 1700.0f);
    EXPECT_EQ (e.getToneStack().getState().lastBodyDb, 0.0f);
    EXPECT_EQ (e.getToneStack().getState().lastPresenceDb, 0.0f);
    // Compares the pointers, not the numbers: both channels must share one set of coefficients.
    EXPECT_EQ (e.getToneStack().getState().cabFilter[0].coefficients, e.getToneStack().getState().cabFilter[1].coefficients);
    EXPECT_EQ (e.getToneStack().getState().bodyFilter[0].coefficients, e.getToneStack().getState().bodyFilter[1].coefficients);

    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (48000.0, 1700.0f, 0.9f);
    const auto* c = e.getToneStack().getState().cabFilter[0].coefficients->getRawCoefficients();
    // The design returns six values, b0 b1 b2 a0 a1 a2, while the filter stores five with a0
    // divided out. So k = 0 to 2 map to themselves, k = 3 and 4 map to 4 and 5, and expected[3] is
    // the divisor.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (c[k], expected[(size_t) (k < 3 ? k : k + 1)] / expected[3]);
}

// Low rates put fixed design frequencies at or above half the rate; every design stays valid.
TEST (EnginePreparation, LowSampleRatesGiveFiniteOutput)
{
    // 9200 is exactly twice the 4600 Hz of the output filter, the edge case; the lower rates put
    // more of the design frequencies out of range.
    for (double rate : { 9200.0, 8000.0, 4000.0, 1000.0 })
    {
        SCOPED_TRACE (rate);
        EngineFixture f (rate);
        auto& e = f.engine;

        RigParams p;
        p.filterOn = p.chorusOn = p.phaserOn = p.gritOn = p.octOn = true;
        p.octUp = 0.5f;
        // Brings the cabinet response into the test, whose values are checked at the end.
        p.useCabinetIR = true;
        e.setParameters (p);
        auto signal = makeTestSignal (2, 4096, rate);
        e.process (signal, nullptr);

        EXPECT_TRUE (allFinite (signal));
        // Silence is finite too, so the output must also contain something.
        EXPECT_GT (signal.getMagnitude (0, signal.getNumSamples()), 0.0f);
        const auto& voices = e.getVoices().getState();
        const auto& tone = e.getToneStack().getState();
        const auto& generators = e.getGenerators().getState();
        for (auto* filter : { &e.getOutputStage().getState().outputFilter[0], &voices.bassFilter[0], &voices.growlFilter[0],
                              &tone.cabFilter[0], &tone.bodyFilter[0], &tone.presenceFilter[0], &generators.octFuzzFilterB,
                              &generators.subToneFilter })
            for (auto v : filter->coefficients->coefficients)
                EXPECT_TRUE (std::isfinite (v));
        const auto& response = e.getCabinetFir().getState().response;
        EXPECT_TRUE (std::all_of (response.begin(), response.end(), [] (float v) { return std::isfinite (v); }));
    }
}

TEST (EnginePreparation, NormalRatesDesignAtTheNominalFrequencies)
{
    // The Nyquist guard must leave ordinary rates bit for bit alone.
    EngineFixture f (44100.0);
    const auto expected = juce::dsp::IIR::Coefficients<float>::makeLowPass (44100.0, 4600.0f);
    EXPECT_EQ (f.engine.getOutputStage().getState().outputFilter[1].coefficients->coefficients, expected->coefficients);
    // At 9200 Hz half the rate is 4600, which is not above the wanted frequency, so the guard
    // falls back to 0.45 of the rate, 4140 Hz. At 9200.2 half the rate is 4600.1 and 4600 passes
    // unchanged, although 0.45 of that rate is still about 4140. The guard is therefore not a
    // plain minimum with 0.45 of the rate.
    EXPECT_EQ (rigdesign::belowNyquist (4600.0f, 9200.0), (float) (9200.0 * 0.45));
    EXPECT_EQ (rigdesign::belowNyquist (4600.0f, 9200.2), 4600.0f);
}

namespace
{
// Which of the three clears a running state answers to: reset(), preparation (reset() and the
// filter states), or only the recovery from an overflow.
enum class ClearedBy { reset, preparation, overflowRecovery };

using Values = std::vector<float>;

// One row of the table. The values function takes the engine as an argument and captures nothing,
// so the same row can read any fixture before and after a clear.
struct RunningState
{
    const char* name;
    ClearedBy clearedBy;
    // One number for all the floats the row reads. State that clears to 1, such as octFlip,
    // therefore needs a row apart from neighbours that clear to 0.
    float cleared;
    std::function<Values (const RigEngine&)> values;
};

// Taking the array by reference keeps its length N, so all elements are copied without a count
// passed by hand.
template <size_t N>
void append (Values& v, const float (&a)[N])
{
    v.insert (v.end(), a, a + N);
}

Values filterStates (std::initializer_list<const RigBiquad*> filters)
{
    Values v;
    for (auto* f : filters)
        append (v, f->state);
    return v;
}

// Joins both channels' lines end to end. The line lengths have to stay the same between snapshot
// and comparison, or vectors that should be equal would differ in size.
Values samplesOf (const std::vector<float> (&lines)[2])
{
    Values v;
    for (auto& line : lines)
        v.insert (v.end(), line.begin(), line.end());
    return v;
}

// Every piece of running state the stages keep between blocks, stage by stage.
std::vector<RunningState> runningStates()
{
    using C = ClearedBy;
    using E = RigEngine;
    // A state with no row here is invisible to the running-state test, so new state in a stage
    // needs one. The rows come in the same order on every call, which snapshot() and
    // expectCleared() rely on.
    return {
        { "dcState, crossoverState", C::reset, 0.0f,
          [] (const E& e) { const auto& s = e.getInputDynamics().getState(); Values v; append (v, s.dcState); append (v, s.crossoverState); return v; } },
        { "inputEnvelope", C::reset, 0.0f, [] (const E& e) { return Values { e.getInputDynamics().getState().inputEnvelope }; } },
        { "compGain", C::reset, 1.0f, [] (const E& e) { return Values { e.getInputDynamics().getState().compGain }; } },
        { "sidechainEnvelope, pump phase", C::reset, 0.0f,
          [] (const E& e) { const auto& s = e.getPump().getState(); return Values { s.sidechainEnvelope, s.phase }; } },
        { "octave detector and follower", C::reset, 0.0f,
          [] (const E& e) {
              // The octave detector is cleared by reset(), but the sub and octave-fuzz rows below
              // belong to preparation, though they live in the same stage. A stage's state can be
              // split between clears.
              const auto& s = e.getGenerators().getState();
              auto v = filterStates ({ &s.octDetectFilter });
              v.insert (v.end(), { s.octLastDetect, s.octEnvelope, s.octRectMean });
              return v;
          } },
        { "octFlip", C::reset, 1.0f, [] (const E& e) { return Values { e.getGenerators().getState().octFlip }; } },
        { "sub and octave-fuzz filters", C::preparation, 0.0f,
          [] (const E& e) {
              const auto& s = e.getGenerators().getState();
              return filterStates ({ &s.subDetectFilter, &s.subToneFilter, &s.octFuzzFilterA, &s.octFuzzFilterB });
          } },
        { "sub and octave-fuzz followers", C::preparation, 0.0f,
          [] (const E& e) { const auto& s = e.getGenerators().getState(); return Values { s.subEnvelope, s.subLastDetect, s.octFuzzMean }; } },
        { "subFlip", C::preparation, 1.0f, [] (const E& e) { return Values { e.getGenerators().getState().subFlip }; } },
        { "voice filters", C::preparation, 0.0f,
          [] (const E& e) {
              const auto& s = e.getVoices().getState();
              return filterStates ({ &s.bassFilter[0], &s.bassFilter[1], &s.growlFilter[0], &s.growlFilter[1] });
          } },
        { "cabinet history", C::preparation, 0.0f, [] (const E& e) { return samplesOf (e.getCabinetFir().getState().history); } },
        { "tone filters", C::preparation, 0.0f,
          [] (const E& e) {
              const auto& s = e.getToneStack().getState();
              return filterStates ({ &s.bodyFilter[0], &s.bodyFilter[1], &s.presenceFilter[0], &s.presenceFilter[1],
                                     &s.cabFilter[0], &s.cabFilter[1] });
          } },
        { "svfIc1, svfIc2, filterEnvelope", C::reset, 0.0f,
          [] (const E& e) {
              const auto& s = e.getGritAndFilter().getState();
              Values v;
              append (v, s.svfIc1);
              append (v, s.svfIc2);
              v.push_back (s.filterEnvelope);
              return v;
          } },
        { "chorusBuffer", C::reset, 0.0f, [] (const E& e) { return samplesOf (e.getModulation().getState().chorusBuffer); } },
        { "chorusWritePos", C::reset, 0.0f,
          [] (const E& e) { const auto& s = e.getModulation().getState(); return Values { (float) s.chorusWritePos[0], (float) s.chorusWritePos[1] }; } },
        { "phaserState, LFO phases", C::reset, 0.0f,
          [] (const E& e) {
              const auto& s = e.getModulation().getState();
              Values v;
              append (v, s.phaserState[0]);
              append (v, s.phaserState[1]);
              v.insert (v.end(), { s.chorusPhase, s.phaserPhase });
              return v;
          } },
        { "output filters", C::preparation, 0.0f,
          [] (const E& e) { const auto& s = e.getOutputStage().getState(); return filterStates ({ &s.outputFilter[0], &s.outputFilter[1] }); } },
        { "transient followers", C::overflowRecovery, 0.0f,
          [] (const E& e) { const auto& s = e.getOutputStage().getState(); Values v; append (v, s.transientFast); append (v, s.transientSlow); return v; } },
    };
}

// Moves every running state away from its cleared value: every stage on, the two channels with
// crossovers of their own, the cabinet on, and a sidechain that covers only the start of each
// block (so that the pump's follower and its phase both move).
void driveEveryState (EngineFixture& f)
{
    RigParams p;
    p.pump = 0.8f;
    p.externalSidechain = true;
    p.bassGrowl = 0.7f;
    p.guitarOctave = 0.8f;
    p.sub = 0.7f;
    p.gritOn = p.filterOn = p.octOn = p.chorusOn = p.phaserOn = true;
    p.octSub = p.octUp = p.chorusMix = p.phaserMix = 0.5f;
    p.monoLow = false;
    p.useCabinetIR = true;
    // The length decides the result: another number of samples could leave an even count of
    // crossings, put a flip-flop back at +1 and make driven() report that it never moved.
    auto signal = makeTestSignal (2, 2600, 48000.0); // an odd count of crossings: both flip-flops at -1
    // At 300 samples it is shorter than the block of 512.
    const auto sidechain = makeTestSignal (2, 300, 48000.0);
    f.run (signal, p, 512, &sidechain);
}

// Copies the numbers out, so later processing cannot change them. Entry i belongs to row i of
// runningStates().
std::vector<Values> snapshot (const RigEngine& e)
{
    std::vector<Values> v;
    for (const auto& s : runningStates())
        v.push_back (s.values (e));
    return v;
}

// Each state is at its cleared value when its clear is among those that ran, else untouched.
void expectCleared (const RigEngine& e, const std::vector<Values>& before, std::initializer_list<ClearedBy> ran)
{
    const auto states = runningStates();
    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& s = states[i];
        // True when the row's clear is in the list the caller says has run.
        const bool clears = std::find (ran.begin(), ran.end(), s.clearedBy) != ran.end();
        const auto values = s.values (e);
        // all_of is true for an empty list, so a row that reads nothing would otherwise pass as
        // cleared.
        ASSERT_FALSE (values.empty()) << s.name;
        if (clears)
            EXPECT_TRUE (std::all_of (values.begin(), values.end(), [&] (float v) { return exact::equal (v, s.cleared); })) << s.name;
        else
            EXPECT_EQ (values, before[i]) << s.name;
    }
}

// A fixture whose every running state is away from its cleared value; returns them.
std::vector<Values> driven (EngineFixture& f)
{
    driveEveryState (f);
    const auto before = snapshot (f.engine);
    const auto states = runningStates();
    // One float away from the cleared value is enough for a row, so a row that covers several
    // states does not prove that all of them moved.
    for (size_t i = 0; i < states.size(); ++i)
        EXPECT_TRUE (std::any_of (before[i].begin(), before[i].end(), [&] (float v) { return ! exact::equal (v, states[i].cleared); }))
            << states[i].name << " never moved";
    return before;
}
} // namespace

// Every running state answers to exactly one of the three clears; a state missed by the
// overflow recovery would carry a huge or non-finite value into the next block.
TEST (EngineRunningState, ResetPreparationAndOverflowRecoveryEachClearTheirShare)
{
    {
        SCOPED_TRACE ("reset()");
        EngineFixture f;
        const auto before = driven (f);
        f.engine.reset();
        // The preparation and overflow-recovery rows must come through reset() unchanged.
        expectCleared (f.engine, before, { ClearedBy::reset });
    }
    {
        SCOPED_TRACE ("preparation");
        EngineFixture f;
        const auto before = driven (f);
        // The same rate, block size and channel count as before, so buffer sizes stay put. The
        // transient followers are the one row that must survive.
        f.engine.prepare (48000.0, 512, 2);
        expectCleared (f.engine, before, { ClearedBy::reset, ClearedBy::preparation });
    }
    {
        SCOPED_TRACE ("overflow recovery");
        EngineFixture f;
        const auto before = driven (f);
        RigParams p;
        p.mix = 0.5f;
        // +12 dB is a factor of about 3.98. Even half of 3.0e38 times that is about 6.0e38, beyond
        // float's largest value of 3.4e38.
        p.outputDb = 12.0f;
        p.useCabinetIR = true;
        auto huge = makeTestSignal (2, 256, 48000.0, 3.0e38f);
        // Signal and block are both 256 samples long, so the overflow falls in the last block run.
        // An ordinary block after it would move the states again before they are checked.
        f.run (huge, p, 256);
        ASSERT_TRUE (allFinite (huge));
        // With all three clears listed, each row is compared with its cleared value and the
        // snapshot goes unused.
        expectCleared (f.engine, before, { ClearedBy::reset, ClearedBy::preparation, ClearedBy::overflowRecovery });
    }
}

// The followers with a fixed per-sample coefficient keep their literal values at the material's
// rate. An engine running several samples per material sample takes coefficients that decay by
// the same amount over one material sample, and so keep their time in seconds.
TEST (EnginePreparation, FixedFollowerCoefficientsKeepTheirTimeWhenOversampled)
{
    for (int oversampling : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE (oversampling);
        EngineFixture f;
        auto& e = f.engine;
        // The rate rises with the factor, so the material's own rate stays at 48000 Hz in all four
        // cases.
        e.prepare (48000.0 * oversampling, 512, 2, oversampling);

        const auto& output = e.getOutputStage().getState();
        const auto& generators = e.getGenerators().getState();
        // Pairs of the prepared coefficient and its literal value per material sample.
        const std::pair<float, float> coefficients[] = { { output.transientFastCoeff, 0.12f }, { output.transientSlowCoeff, 0.008f },
                                                         { generators.octFuzzMeanCoeff, 0.03f }, { generators.subEnvCoeff, 0.002f },
                                                         { generators.octRectMeanCoeff, 0.0012f } };
        for (const auto& [prepared, perMaterialSample] : coefficients)
        {
            // Without oversampling the literal must come back bit for bit, not through a power
            // that could round it.
            if (oversampling == 1)
                EXPECT_EQ (prepared, perMaterialSample);
            else
                EXPECT_NEAR (1.0 - std::pow (1.0 - (double) prepared, oversampling), perMaterialSample,
                             perMaterialSample * 1.0e-6);
        }
    }

    // Preparing for the material's rate again gives the literal values back.
    EngineFixture f;
    // 192000 Hz at a factor of 4 is again 48000 Hz material. The second call leaves the factor out
    // and must not scale from the coefficients the first one stored.
    f.engine.prepare (192000.0, 512, 2, 4);
    f.engine.prepare (48000.0, 512, 2);
    EXPECT_EQ (f.engine.getOutputStage().getState().transientFastCoeff, 0.12f);
    EXPECT_EQ (f.engine.getGenerators().getState().octRectMeanCoeff, 0.0012f);
}
