/*
 * Renders one signal twice through separate engines, once with NaN or infinity at chosen places
 * and once with zeros there, and demands equal output. A second test sends finite samples near the
 * top of float's range through one engine and then ordinary samples through the same engine, so
 * the order of its two runs matters.
 */
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
struct BadValueCase
{
    const char* what;
    float value;
};
const BadValueCase badValues[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
};

RigParams everyStageOn()
{
    RigParams p;
    p.filterOn = p.gritOn = p.octOn = p.chorusOn = p.phaserOn = true;
    p.octSub = p.octUp = p.chorusMix = p.phaserMix = 0.5f;
    p.pump = 0.5f;
    p.mix = 0.7f;
    return p;
}
} // namespace

// Bad samples count as silence: the render equals a fresh render of the same input with zeros
// in their place, sample for sample.
TEST (NonFiniteInput, TreatedExactlyAsSilence)
{
    for (const auto& bad : badValues)
        for (bool external : { false, true })
        {
            SCOPED_TRACE (bad.what);
            RigParams p = everyStageOn();
            p.externalSidechain = external;

            const auto clean = makeTestSignal (2, 6000, 48000.0);
            auto cleanSidechain = makeTestSignal (1, 6000, 48000.0, 0.2f);
            auto zeroed = clean, dirty = clean;
            auto dirtySidechain = cleanSidechain;
            // Even indices go to channel 0 and odd ones to channel 1. The sidechain's bad samples
            // come one later, at 1, 6, 701, 702 and 2001.
            for (int i : { 0, 5, 700, 701, 2000 })
            {
                dirty.setSample (i % 2, i, bad.value);
                zeroed.setSample (i % 2, i, 0.0f);
                dirtySidechain.setSample (0, i + 1, bad.value);
                cleanSidechain.setSample (0, i + 1, 0.0f);
            }
            // A whole block of bad samples too.
            for (int i = 3000; i < 3512; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    dirty.setSample (c, i, bad.value);
                    zeroed.setSample (c, i, 0.0f);
                }

            EngineFixture a, b;
            a.run (dirty, p, 512, &dirtySidechain);
            b.run (zeroed, p, 512, &cleanSidechain);
            EXPECT_TRUE (allFinite (dirty));
            EXPECT_TRUE (sameSamples (dirty, zeroed));
        }
}

TEST (NonFiniteInput, OverflowingInputNeverWritesNonFiniteSamples)
{
    EngineFixture f;
    RigParams p = everyStageOn();
    // float ends near 3.4e38, so a sample of 3.0e38 is finite but a gain of 1.2 already makes it
    // infinite.
    auto huge = makeTestSignal (2, 2048, 48000.0, 3.0e38f);
    f.run (huge, p);
    EXPECT_TRUE (allFinite (huge));

    // The engine recovers: ordinary input afterwards gives ordinary output.
    auto normal = makeTestSignal (2, 8192, 48000.0);
    f.run (normal, p);
    EXPECT_TRUE (allFinite (normal));
    // Measures samples 4096 to 8191, after time to settle. An engine stuck at silence would pass
    // the finite check above but fails here.
    EXPECT_GT (normal.getMagnitude (4096, 4096), 0.01f);
}
