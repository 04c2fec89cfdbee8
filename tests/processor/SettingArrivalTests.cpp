#include "engine/ExactCompare.h"
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <vector>

using testsupport::sameSamples;
using testsupport::TempFolder;

namespace
{
constexpr int blockSize = 512, settleBlocks = 20, signalBlocks = 8;

// How the settings reach the processor: all before it is prepared (a render, a reopened
// project), or from the host while it runs (a DAW that inserts the plug-in and then sets its
// controls), in one block or spread over two.
struct Arrival
{
    const char* name;
    int firstBlock = -1; // the silent block before which the first settings arrive, -1: before preparation
    int split = 0;       // how many settings (in host order) arrive a block before the others
};

// Silent blocks for the ramps to end, then a plucked tone; the tone's blocks are returned.
juce::AudioBuffer<float> render (const std::vector<float>& settings, const Arrival& arrival)
{
    TempFolder noCabinetFile;
    BrakkorProcessor p;
    p.engine.setCabinetFolder (noCabinetFile.dir);
    testsupport::setLayout (p, 2);
    const auto params = p.getParameters();
    const auto set = [&] (int from, int to) {
        for (int i = from; i < to; ++i)
            if (! exact::equal (params[i]->getValue(), settings[(size_t) i]))
                params[i]->setValueNotifyingHost (settings[(size_t) i]);
    };
    const int count = (int) settings.size();
    if (arrival.firstBlock < 0)
        set (0, count);
    p.prepareToPlay (48000.0, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < settleBlocks; ++b)
    {
        if (b == arrival.firstBlock)
            set (0, arrival.split);
        if (b == arrival.firstBlock + 1)
            set (arrival.split, count);
        block.clear();
        p.processBlock (block, midi);
    }

    return testsupport::playPluck (p, blockSize, signalBlocks);
}
} // namespace

// Once its ramps have ended, a sound does not depend on how its settings got there: an export
// from a DAW that set the controls after inserting the plug-in equals brakkor-render's output.
// The chorus and phaser stay off: their lines and sweeps run from the moment they start.
TEST (SettingArrival, TheSameSettingsSoundTheSameHoweverTheyArrived)
{
    const auto& presets = getFactoryPresets();
    for (int preset = 0; preset < (int) presets.size(); ++preset)
    {
        SCOPED_TRACE (presets[(size_t) preset].name);
        std::vector<float> settings;
        {
            BrakkorProcessor source;
            applyFactoryPreset (source, preset);
            for (const auto* id : { "choron", "phason" })
                testsupport::setParameter (source, id, 0.0f);
            for (auto* param : source.getParameters())
                settings.push_back (param->getValue());
        }
        const auto wanted = render (settings, { "before preparation" });

        std::vector<Arrival> arrivals { { "after the first block", 1, (int) settings.size() },
                                        { "after four blocks", 4, (int) settings.size() } };
        for (int split = 1; split < (int) settings.size(); ++split)
            arrivals.push_back ({ "over two blocks", 1, split });
        for (const auto& arrival : arrivals)
            EXPECT_TRUE (sameSamples (render (settings, arrival), wanted))
                << arrival.name << ", the first " << arrival.split << " settings a block earlier";
    }
}
