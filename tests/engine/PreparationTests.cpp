#include "EngineTestSupport.h"
#include "engine/DesignHelpers.h"

using namespace enginetest;

namespace
{
// Steps a smoothed value needs to reach a new target: its prepared ramp length.
int rampSteps (RigEngine::Smoothed s)
{
    s.setTargetValue (s.getTargetValue() + 1.0f);
    int steps = 0;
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
    int ramp30, ramp20;
    size_t chorusLength;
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

        for (auto* s : { &e.fuzzDrive, &e.compThresholdDb, &e.compRatio, &e.pumpDepth, &e.fuzzLevel, &e.outputGain,
                         &e.mix, &e.blend, &e.resonance, &e.filterEnvAmount, &e.gritDrive, &e.gritMix, &e.octSub,
                         &e.octUp, &e.chorusDepth, &e.chorusMix, &e.phaserDepth, &e.phaserMix })
            EXPECT_EQ (rampSteps (*s), w.ramp30);
        EXPECT_EQ (rampSteps (e.cutoff), w.ramp20);

        EXPECT_EQ (e.chorusBuffer[0].size(), w.chorusLength);
        EXPECT_EQ (e.chorusBuffer[1].size(), w.chorusLength);

        EXPECT_NEAR (e.dcCoeff, w.dc, w.dc * 5.0e-5f);
        EXPECT_NEAR (e.envAttackCoeff, w.attack, w.attack * 5.0e-5f);
        EXPECT_NEAR (e.envReleaseCoeff, w.release, w.release * 5.0e-5f);
        EXPECT_NEAR (e.octEnvCoeff, w.octEnv, w.octEnv * 5.0e-5f);
        EXPECT_NEAR (e.filterEnvAttackCoeff, 1.0f - std::exp (-1.0f / ((float) w.rate * 0.002f)), 1.0e-9f);
    }
}

TEST (EnginePreparation, ChannelCountIsClampedToOneOrTwo)
{
    const std::pair<int, int> cases[] = { { -3, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 6, 2 } };
    for (const auto& [given, stored] : cases)
    {
        EngineFixture f (48000.0, given);
        EXPECT_EQ (f.engine.numChannels, stored) << given;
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

    ASSERT_NE (e.compGain, 1.0f);
    const float transient = e.transientSlow[0];
    ASSERT_NE (transient, 0.0f);
    const float cabHz = e.cabHz, rate = e.chorusRateHz;

    for (int round = 0; round < 2; ++round)
    {
        e.prepare (48000.0, 512, 2);
        EXPECT_EQ (e.compGain, 1.0f);
        EXPECT_EQ (e.octFlip, 1.0f);
        EXPECT_EQ (e.subFlip, 1.0f);
        EXPECT_EQ (e.pumpPhase, 0.0f);
        EXPECT_EQ (e.chorusPhase, 0.0f);
        EXPECT_EQ (e.inputEnvelope, 0.0f);
        EXPECT_EQ (e.chorusWritePos[0], 0);
        for (const auto& ring : e.chorusBuffer)
            EXPECT_TRUE (std::all_of (ring.begin(), ring.end(), [] (float v) { return v == 0.0f; }));
        EXPECT_EQ (e.lastCabHz, -1.0f);
        EXPECT_EQ (e.lastBodyDb, 999.0f);

        // Block-rate values and the smoothed targets survive; the followers of the output stage too.
        EXPECT_EQ (e.bpm, 97.0);
        EXPECT_EQ (e.cabHz, cabHz);
        EXPECT_EQ (e.chorusRateHz, rate);
        EXPECT_TRUE (e.chorusOn && e.octaveOn);
        EXPECT_EQ (e.mix.getCurrentValue(), 1.0f);
        EXPECT_FALSE (e.mix.isSmoothing());
        EXPECT_EQ (e.transientSlow[0], transient);
    }
}

TEST (EnginePreparation, FirstBlockDesignsEveryToneFilter)
{
    EngineFixture f (48000.0);
    auto& e = f.engine;
    RigParams p;
    p.bite = 0.0f;
    p.cabTrim = 1.0f;
    p.dirt = 0.0f;
    e.setParameters (p);
    auto signal = makeTestSignal (2, 64, 48000.0);
    e.process (signal, nullptr);

    EXPECT_EQ (e.lastCabHz, 1700.0f);
    EXPECT_EQ (e.lastBodyDb, 0.0f);
    EXPECT_EQ (e.lastPresenceDb, 0.0f);
    EXPECT_EQ (e.cabFilter[0].coefficients, e.cabFilter[1].coefficients);
    EXPECT_EQ (e.bodyFilter[0].coefficients, e.bodyFilter[1].coefficients);

    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (48000.0, 1700.0f, 0.9f);
    const auto* c = e.cabFilter[0].coefficients->getRawCoefficients();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (c[k], expected[(size_t) (k < 3 ? k : k + 1)] / expected[3]);
}

// Low rates put fixed design frequencies at or above half the rate; every design stays valid.
TEST (EnginePreparation, LowSampleRatesGiveFiniteOutput)
{
    for (double rate : { 9200.0, 8000.0, 4000.0, 1000.0 })
    {
        SCOPED_TRACE (rate);
        EngineFixture f (rate);
        auto& e = f.engine;

        RigParams p;
        p.filterOn = p.chorusOn = p.phaserOn = p.gritOn = p.octOn = true;
        p.octUp = 0.5f;
        p.useCabinetIR = true;
        e.setParameters (p);
        auto signal = makeTestSignal (2, 4096, rate);
        e.process (signal, nullptr);

        EXPECT_TRUE (allFinite (signal));
        EXPECT_GT (signal.getMagnitude (0, signal.getNumSamples()), 0.0f);
        for (auto* filter : { &e.outputFilter[0], &e.bassFilter[0], &e.growlFilter[0], &e.cabFilter[0],
                              &e.bodyFilter[0], &e.presenceFilter[0], &e.octFuzzFilterB, &e.subToneFilter })
            for (auto v : filter->coefficients->coefficients)
                EXPECT_TRUE (std::isfinite (v));
        EXPECT_TRUE (std::all_of (e.cabIR.begin(), e.cabIR.end(), [] (float v) { return std::isfinite (v); }));
    }
}

TEST (EnginePreparation, NormalRatesDesignAtTheNominalFrequencies)
{
    // The Nyquist guard must leave ordinary rates bit for bit alone.
    EngineFixture f (44100.0);
    const auto expected = juce::dsp::IIR::Coefficients<float>::makeLowPass (44100.0, 4600.0f);
    EXPECT_EQ (f.engine.outputFilter[1].coefficients->coefficients, expected->coefficients);
    EXPECT_EQ (rigdesign::belowNyquist (4600.0f, 9200.0), (float) (9200.0 * 0.45));
    EXPECT_EQ (rigdesign::belowNyquist (4600.0f, 9200.2), 4600.0f);
}

namespace
{
// Which of the three clears a running state answers to: reset(), preparation (reset() and the
// filter states), or only the recovery from an overflow.
enum class ClearedBy { reset, preparation, overflowRecovery };

struct RunningState
{
    const char* name;
    ClearedBy clearedBy;
    float cleared;
    std::function<std::vector<float*> (RigEngine&)> values;
};

template <size_t N>
std::vector<float*> each (float (&a)[N])
{
    std::vector<float*> v;
    for (auto& x : a)
        v.push_back (&x);
    return v;
}

std::vector<float*> filterStates (std::initializer_list<RigBiquad*> filters)
{
    std::vector<float*> v;
    for (auto* f : filters)
        for (auto& s : f->state)
            v.push_back (&s);
    return v;
}

std::vector<float*> samplesOf (std::vector<float> (&lines)[2])
{
    std::vector<float*> v;
    for (auto& line : lines)
        for (auto& s : line)
            v.push_back (&s);
    return v;
}

// Every piece of running state the engine keeps between blocks.
std::vector<RunningState> runningStates()
{
    using C = ClearedBy;
    using E = RigEngine;
    return {
        { "dcState", C::reset, 0.0f, [] (E& e) { return each (e.dcState); } },
        { "crossoverState", C::reset, 0.0f, [] (E& e) { return each (e.crossoverState); } },
        { "inputEnvelope", C::reset, 0.0f, [] (E& e) { return std::vector<float*> { &e.inputEnvelope }; } },
        { "compGain", C::reset, 1.0f, [] (E& e) { return std::vector<float*> { &e.compGain }; } },
        { "sidechainEnvelope", C::reset, 0.0f, [] (E& e) { return std::vector<float*> { &e.sidechainEnvelope }; } },
        { "pumpPhase", C::reset, 0.0f, [] (E& e) { return std::vector<float*> { &e.pumpPhase }; } },
        { "svfIc1, svfIc2", C::reset, 0.0f, [] (E& e) { auto v = each (e.svfIc1); for (auto* s : each (e.svfIc2)) v.push_back (s); return v; } },
        { "filterEnvelope", C::reset, 0.0f, [] (E& e) { return std::vector<float*> { &e.filterEnvelope }; } },
        { "octDetectFilter", C::reset, 0.0f, [] (E& e) { return filterStates ({ &e.octDetectFilter }); } },
        { "octave follower", C::reset, 0.0f, [] (E& e) { return std::vector<float*> { &e.octLastDetect, &e.octEnvelope, &e.octRectMean }; } },
        { "octFlip", C::reset, 1.0f, [] (E& e) { return std::vector<float*> { &e.octFlip }; } },
        { "chorusBuffer", C::reset, 0.0f, [] (E& e) { return samplesOf (e.chorusBuffer); } },
        { "phaserState", C::reset, 0.0f, [] (E& e) { auto v = each (e.phaserState[0]); for (auto* s : each (e.phaserState[1])) v.push_back (s); return v; } },
        { "LFO phases", C::reset, 0.0f, [] (E& e) { return std::vector<float*> { &e.chorusPhase, &e.phaserPhase }; } },
        { "sub and octave-fuzz filters", C::preparation, 0.0f,
          [] (E& e) { return filterStates ({ &e.subDetectFilter, &e.subToneFilter, &e.octFuzzFilterA, &e.octFuzzFilterB }); } },
        { "sub follower", C::preparation, 0.0f, [] (E& e) { return std::vector<float*> { &e.subEnvelope, &e.subLastDetect, &e.octFuzzMean }; } },
        { "subFlip", C::preparation, 1.0f, [] (E& e) { return std::vector<float*> { &e.subFlip }; } },
        { "channel filters", C::preparation, 0.0f,
          [] (E& e) {
              std::vector<float*> v;
              for (int c = 0; c < 2; ++c)
                  for (auto* s : filterStates ({ &e.bassFilter[c], &e.growlFilter[c], &e.bodyFilter[c], &e.presenceFilter[c],
                                                 &e.cabFilter[c], &e.outputFilter[c] }))
                      v.push_back (s);
              return v;
          } },
        { "cabHistory", C::preparation, 0.0f, [] (E& e) { return samplesOf (e.cabHistory); } },
        { "transient followers", C::overflowRecovery, 0.0f,
          [] (E& e) { auto v = each (e.transientFast); for (auto* s : each (e.transientSlow)) v.push_back (s); return v; } },
    };
}

constexpr float planted = 0.25f;

void plantEveryState (RigEngine& e)
{
    for (const auto& s : runningStates())
        for (auto* v : s.values (e))
            *v = planted;
    e.chorusWritePos[0] = e.chorusWritePos[1] = 5;
}

// Each state is at its cleared value when its clear is among those that ran, else untouched.
void expectCleared (RigEngine& e, std::initializer_list<ClearedBy> ran)
{
    for (const auto& s : runningStates())
    {
        const bool clears = std::find (ran.begin(), ran.end(), s.clearedBy) != ran.end();
        const auto values = s.values (e);
        ASSERT_FALSE (values.empty()) << s.name;
        for (auto* v : values)
        {
            EXPECT_EQ (*v, clears ? s.cleared : planted) << s.name;
            if (*v != (clears ? s.cleared : planted))
                break;
        }
    }
    EXPECT_EQ (e.chorusWritePos[0], 0);
    EXPECT_EQ (e.chorusWritePos[1], 0);
}
} // namespace

// Every running state answers to exactly one of the three clears; a state missed by the
// overflow recovery would carry a huge or non-finite value into the next block.
TEST (EngineRunningState, ResetPreparationAndOverflowRecoveryEachClearTheirShare)
{
    {
        SCOPED_TRACE ("reset()");
        EngineFixture f;
        plantEveryState (f.engine);
        f.engine.reset();
        expectCleared (f.engine, { ClearedBy::reset });
    }
    {
        SCOPED_TRACE ("preparation");
        EngineFixture f;
        plantEveryState (f.engine);
        f.engine.prepare (48000.0, 512, 2);
        expectCleared (f.engine, { ClearedBy::reset, ClearedBy::preparation });
    }
    {
        SCOPED_TRACE ("overflow recovery");
        EngineFixture f;
        plantEveryState (f.engine);
        RigParams p;
        p.mix = 0.5f;
        p.outputDb = 12.0f;
        p.useCabinetIR = true;
        auto huge = makeTestSignal (2, 256, 48000.0, 3.0e38f);
        f.run (huge, p, 256);
        ASSERT_TRUE (allFinite (huge));
        expectCleared (f.engine, { ClearedBy::reset, ClearedBy::preparation, ClearedBy::overflowRecovery });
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
        e.prepare (48000.0 * oversampling, 512, 2, oversampling);

        const std::pair<float, float> coefficients[] = { { e.transientFastCoeff, 0.12f }, { e.transientSlowCoeff, 0.008f },
                                                         { e.octFuzzMeanCoeff, 0.03f }, { e.subEnvCoeff, 0.002f },
                                                         { e.octRectMeanCoeff, 0.0012f } };
        for (const auto& [prepared, perMaterialSample] : coefficients)
        {
            if (oversampling == 1)
                EXPECT_EQ (prepared, perMaterialSample);
            else
                EXPECT_NEAR (1.0 - std::pow (1.0 - (double) prepared, oversampling), perMaterialSample,
                             perMaterialSample * 1.0e-6);
        }
    }

    // Preparing for the material's rate again gives the literal values back.
    EngineFixture f;
    f.engine.prepare (192000.0, 512, 2, 4);
    f.engine.prepare (48000.0, 512, 2);
    EXPECT_EQ (f.engine.transientFastCoeff, 0.12f);
    EXPECT_EQ (f.engine.octRectMeanCoeff, 0.0012f);
}
