#include "EngineTestSupport.h"
#include "processor/CabinetChoice.h"

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> response (int length, int seed)
{
    juce::AudioBuffer<float> b (1, length);
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 300.0f) + (i == 0 ? 0.6f : 0.0f));
    return b;
}

// A processor whose "cab.wav" folder is the fixture's own, with the guitar voice up front.
struct Rig
{
    explicit Rig (const juce::File& legacyFolder)
    {
        processor.engine.setCabinetFolder (legacyFolder);
        setParameter (processor, "blend", 90.0f);
    }
    BrakkorProcessor processor;
};

struct CabinetFixture
{
    TempFolder folder;        // holds the user's files
    TempFolder emptyFolder;   // a "cab.wav" folder with nothing in it
    juce::AudioBuffer<float> input = makeTestSignal (2, 24000, rate);

    CabinetChoice load (const juce::String& name, int length, double fileRate, int seed)
    {
        const auto file = folder.file (name);
        EXPECT_TRUE (writeWav (file, response (length, seed), fileRate));
        auto loaded = CabinetChoice::fromFile (file);
        EXPECT_EQ (loaded.error, "");
        return loaded.choice;
    }

    juce::AudioBuffer<float> render (const CabinetChoice& choice, const juce::File& legacyFolder)
    {
        Rig rig (legacyFolder);
        rig.processor.getCabinetSetting().set (choice);
        return renderLikeHost (rig.processor, input, rate);
    }
};

float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = std::max (1, from); i < to; ++i)
            worst = std::max (worst, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));
    return worst;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}
} // namespace

// "Built-in" is the engine's own response run by the stage, as the record switches it on.
TEST (CabinetChoiceSound, BuiltInIsTheEnginesResponseThroughTheStage)
{
    CabinetFixture f;
    const auto builtIn = f.render (CabinetChoice::builtIn(), f.emptyFolder.dir);

    Rig reference (f.emptyFolder.dir);
    auto params = reference.processor.snapshotParameters();
    params.useCabinetIR = true;
    EngineFixture engine (rate);
    engine.engine.setCabinetFolder (f.emptyFolder.dir);
    engine.engine.prepare (rate, 512, 2);
    auto direct = f.input;
    engine.run (direct, params);

    EXPECT_TRUE (sameSamples (builtIn, direct));
    EXPECT_GT (maxAbsDifference (builtIn, f.render ({}, f.emptyFolder.dir)), 0.01f);
}

// A user's file sounds the same from the state alone, and as the same file would as "cab.wav".
TEST (CabinetChoiceSound, UserFileSoundsTheSameWithoutTheFile)
{
    for (const double fileRate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fileRate);
        CabinetFixture f;
        const auto choice = f.load ("Box.wav", 4000, fileRate, 5);

        Rig withFile (f.emptyFolder.dir);
        withFile.processor.getCabinetSetting().set (choice);
        const auto first = renderLikeHost (withFile.processor, f.input, rate);
        juce::MemoryBlock state;
        withFile.processor.getStateInformation (state);

        ASSERT_TRUE (f.folder.file ("Box.wav").moveFileTo (f.folder.file ("elsewhere.wav")));
        Rig elsewhere (f.emptyFolder.dir);
        elsewhere.processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (elsewhere.processor.getCabinetSetting().get().fileName, "Box.wav");
        EXPECT_TRUE (sameSamples (renderLikeHost (elsewhere.processor, f.input, rate), first));

        TempFolder legacy;
        ASSERT_TRUE (f.folder.file ("elsewhere.wav").copyFileTo (legacy.file ("cab.wav")));
        EXPECT_TRUE (sameSamples (f.render (CabinetChoice::builtIn(), legacy.dir), first));
    }
}

// A change of choice while audio runs: the old sound to the block it happens in, then a 20 ms
// crossfade with no step larger than the two sounds make themselves, then the new sound.
TEST (CabinetChoiceSound, ChangesCrossfadeIntoTheNewSound)
{
    CabinetFixture f;
    const auto fileA = f.load ("A.wav", 900, 48000.0, 1);
    const auto fileB = f.load ("B.wav", 2000, 44100.0, 2);
    struct Case
    {
        const char* what;
        CabinetChoice from, to;
    };
    const Case cases[] = {
        { "off to built-in", {}, CabinetChoice::builtIn() },
        { "built-in to a file", CabinetChoice::builtIn(), fileA },
        { "a file to another", fileA, fileB },
        { "a file to off", fileB, {} },
        { "built-in to off", CabinetChoice::builtIn(), {} },
    };
    const int switchAt = 8192; // a block's start
    const int fade = (int) (CabinetFir::fadeSeconds * rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = f.render (c.from, f.emptyFolder.dir);
        const auto after = f.render (c.to, f.emptyFolder.dir);

        Rig rig (f.emptyFolder.dir);
        rig.processor.getCabinetSetting().set (c.from);
        const auto switched = renderLikeHost (rig.processor, f.input, rate, 512, [&] (int start) {
            if (start == switchAt)
                rig.processor.getCabinetSetting().set (c.to);
        });

        EXPECT_EQ (largestDifference (switched, before, 0, switchAt), 0.0f);
        const float steady = std::max (largestStep (before, switchAt, switchAt + fade), largestStep (after, switchAt, switchAt + fade));
        const float jump = largestDifference (before, after, switchAt, switchAt + fade);
        EXPECT_LE (largestStep (switched, switchAt, switchAt + fade), steady + jump / (float) fade * 2.0f);
        // A switch without the fade would step by about the difference of the two sounds.
        EXPECT_GT (jump, 2.0f * steady);
        // The stages after the cabinet forget the fade slowly; a quarter second on it is 70 dB down.
        EXPECT_LT (largestDifference (switched, after, 20000, 24000), 2.5e-4f);
    }
}

// An offline bounce at another factor runs its own engine; the cabinet reaches it at its rate.
TEST (CabinetChoiceSound, OfflineRenderAtAnotherFactorHasTheCabinet)
{
    CabinetFixture f;
    const auto file = f.load ("Box.wav", 3000, 44100.0, 4);
    const auto renderOffline = [&] (const CabinetChoice& choice) {
        Rig rig (f.emptyFolder.dir);
        rig.processor.setQualitySettings ({ 1, 2, quality::Filters::lowLatency });
        rig.processor.setNonRealtime (true);
        rig.processor.getCabinetSetting().set (choice);
        return renderLikeHost (rig.processor, f.input, rate);
    };
    const auto withFile = renderOffline (file);
    EXPECT_GT (maxAbsDifference (withFile, renderOffline (CabinetChoice::builtIn())), 0.01f);
    EXPECT_GT (maxAbsDifference (withFile, renderOffline ({})), 0.01f);
    EXPECT_TRUE (sameSamples (withFile, renderOffline (file)));
}
