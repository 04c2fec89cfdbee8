/*
 * Checks the table of factory presets and what applying one does to a processor. Applying first
 * resets the parameters and then sets the values the preset names, telling the host about both
 * steps; an index outside the table does nothing at all. The tests apply presets to fresh
 * processors and compare either single settings in their own units or the full list of normalised
 * values.
 */
#include <gtest/gtest.h>

#include <thread>

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "support/ParameterTable.h"

namespace
{
// In the setting's own units, as the table has them, whereas allValues reads 0 to 1.
float plain (BrakkorProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// In the processor's parameter order, so two lists can be compared element by element, and
// exactly.
std::vector<float> allValues (BrakkorProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

// Counts what the host would be told.
struct NotificationCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (FactoryPresets, TableInMenuOrder)
{
    const auto& presets = getFactoryPresets();
    const char* names[] = { "Init", "Clean Sub", "SVT Growl", "The Brakkor", "Royal",
                            "Dance-Punk Wall", "Wah Punk", "Synth Bass", "Fizz Riot" };
    // Fatal, because the loop below indexes the nine names by the table's size.
    ASSERT_EQ (presets.size(), 9u);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_STREQ (presets[i].name, names[i]);
    // Each call hands out the same table, so callers may hold on to references into it.
    EXPECT_EQ (&getFactoryPresets(), &presets);

    // Every id a preset names is a real parameter.
    BrakkorProcessor processor;
    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
            EXPECT_NE (processor.parameters.getParameter (id), nullptr) << preset.name << " " << id;
}

TEST (FactoryPresets, ConcurrentFirstCallsShareOneTable)
{
    // Only meaningful as the first use in this process; harmless otherwise.
    std::vector<const void*> seen (8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that never grows, so no lock is needed;
    // the joins come before the reading.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &getFactoryPresets(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
}

TEST (FactoryPresets, ApplyResetsThenSets)
{
    struct Expect { const char* id; float value; };
    struct Case { int index; std::vector<Expect> expected; };
    // The indices follow the menu: 0 is Init, 1 Clean Sub, 6 Wah Punk and 8 Fizz Riot. Switches
    // and choices are given as numbers, so "fmode" 1 is the mode shown as "BP" further down.
    const Case cases[] = {
        { 0, { { "dirt", 65 }, { "bassdrv", 70 }, { "sub", 55 }, { "bassgrowl", 35 }, { "gtrfuzz", 55 }, { "bite", 55 }, { "mix", 100 } } },
        { 1, { { "dirt", 10 }, { "gtrfuzz", 60 }, { "mix", 100 }, { "bcomp", 60 } } },
        { 6, { { "filton", 1 }, { "fmode", 1 }, { "fcutoff", 700 }, { "freso", 72 }, { "fenv", 55 }, { "sub", 60 } } },
        { 8, { { "cab", 1.4f }, { "bite", 90 } } },
    };
    for (const auto& c : cases)
    {
        BrakkorProcessor processor;
        // Disturb something the preset does not name, to see the reset.
        processor.parameters.getParameter ("pump")->setValueNotifyingHost (0.7f);
        applyFactoryPreset (processor, c.index);
        EXPECT_EQ (plain (processor, "pump"), 0.0f);
        for (const auto& e : c.expected)
            EXPECT_NEAR (plain (processor, e.id), e.value, 1e-4f) << c.index << " " << e.id;
    }

    BrakkorProcessor processor;
    applyFactoryPreset (processor, 6);
    EXPECT_EQ (processor.parameters.getParameter ("fmode")->getCurrentValueAsText(), "BP");
    applyFactoryPreset (processor, 8);
    // The table's 1.4 is in plain units and has to go through the parameter's range; written
    // directly as a normalised value it would lie outside 0 to 1.
    EXPECT_NEAR (processor.parameters.getParameter ("cab")->getValue(), 0.601f, 0.001f);
}

TEST (FactoryPresets, RoyalThenInitSwitchesTheOctaveOff)
{
    BrakkorProcessor processor;
    // Royal turns the octave on, so Init fails here if anything of the previous preset is left
    // over.
    applyFactoryPreset (processor, 4);
    EXPECT_EQ (plain (processor, "octon"), 1.0f);
    applyFactoryPreset (processor, 0);
    EXPECT_EQ (plain (processor, "octon"), 0.0f);
}

TEST (FactoryPresets, ApplyingTwiceEqualsOnce)
{
    BrakkorProcessor once, twice;
    applyFactoryPreset (once, 3);
    applyFactoryPreset (twice, 3);
    applyFactoryPreset (twice, 3);
    // Exact equality: a repeat starts from the reset again, so nothing may add up or drift.
    EXPECT_EQ (allValues (once), allValues (twice));
}

TEST (FactoryPresets, OutOfRangeIndexChangesNothingAndNotifiesNobody)
{
    BrakkorProcessor processor;
    // Moved before the counter listens, so that a stray reset would show in the values and the
    // move itself is not counted.
    processor.parameters.getParameter ("dirt")->setValueNotifyingHost (0.2f);
    const auto before = allValues (processor);
    NotificationCounter counter;
    processor.addListener (&counter);
    // One below the table, the first index past its nine entries, and one far beyond.
    for (int index : { -1, 9, 1000 })
        applyFactoryPreset (processor, index);
    processor.removeListener (&counter);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (allValues (processor), before);
}

TEST (FactoryPresets, HostIsToldOfTheResetAndEveryValue)
{
    BrakkorProcessor processor;
    NotificationCounter counter;
    processor.addListener (&counter);
    applyFactoryPreset (processor, 5);
    processor.removeListener (&counter);
    // A parameter that the preset names is reported twice, once for the reset and once for its
    // value. With 43 parameters and 7 named values that would be 50 calls.
    EXPECT_EQ (counter.changes, brakkor::testing::numParameters + (int) getFactoryPresets()[5].values.size());
}
