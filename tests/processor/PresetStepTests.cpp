#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFolder.h"
#include "processor/PresetSteps.h"
#include "processor/UserPresets.h"
#include "support/TempFolder.h"

namespace
{
void savePreset (const juce::File& folder, const juce::String& path)
{
    BrakkorProcessor other;
    const auto file = presetfolder::fileFor (path, folder);
    file.getParentDirectory().createDirectory();
    ASSERT_EQ (userpresets::saveAs (other, file.getFileNameWithoutExtension(), file.getParentDirectory()), "");
}

juce::String currentLabel (BrakkorProcessor& p)
{
    const auto& current = p.getCurrentPreset();
    return current.isUser() ? current.getRelativePath() : current.getName();
}
} // namespace

// The order of the steps is the menu's: the factory presets, then each folder's sub-folders
// (deepest first) before its own presets, names without regard to case; round at both ends.
TEST (PresetSteps, GoThroughFactoryThenUserPresetsInTheMenusOrder)
{
    testsupport::TempFolder temp;
    for (const auto* path : { "b.brakkorpreset", "A.brakkorpreset", "Live/Solo.brakkorpreset", "Live/Deep/Low.brakkorpreset",
                              "alpha/One.brakkorpreset" })
        savePreset (temp.dir, path);

    juce::StringArray order;
    for (const auto& step : presetsteps::order (temp.dir))
        order.add (step.factoryIndex >= 0 ? juce::String (getFactoryPresets()[(size_t) step.factoryIndex].name)
                                          : step.user.relativePath);
    const auto& factory = getFactoryPresets();
    ASSERT_EQ (order.size(), (int) factory.size() + 5);
    EXPECT_EQ (order[0], "Init");
    EXPECT_EQ (order.joinIntoString ("|").fromFirstOccurrenceOf ("Fizz Riot|", false, false),
               "alpha/One.brakkorpreset|Live/Deep/Low.brakkorpreset|Live/Solo.brakkorpreset|A.brakkorpreset|b.brakkorpreset");

    BrakkorProcessor p;
    ASSERT_EQ (presetsteps::step (p, 1, temp.dir), "");
    EXPECT_EQ (currentLabel (p), "Init"); // from none, the first
    ASSERT_EQ (presetsteps::step (p, -1, temp.dir), "");
    EXPECT_EQ (currentLabel (p), "b.brakkorpreset"); // round to the last
    ASSERT_EQ (presetsteps::step (p, -1, temp.dir), "");
    EXPECT_EQ (currentLabel (p), "A.brakkorpreset");
    for (int i = 0; i < 2; ++i)
        presetsteps::step (p, 1, temp.dir);
    EXPECT_EQ (currentLabel (p), "Init");
}

// A preset file that no longer reads is stepped over; with nothing but factory presets the steps
// stay among them.
TEST (PresetSteps, ARefusedFileIsSteppedOver)
{
    testsupport::TempFolder temp;
    savePreset (temp.dir, "Good.brakkorpreset");
    temp.dir.getChildFile ("Bad.brakkorpreset").replaceWithText ("not a preset");

    BrakkorProcessor p;
    userpresets::loadFactory (p, (int) getFactoryPresets().size() - 1);
    ASSERT_EQ (presetsteps::step (p, 1, temp.dir), "");
    EXPECT_EQ (currentLabel (p), "Good.brakkorpreset");

    testsupport::TempFolder empty;
    userpresets::loadFactory (p, (int) getFactoryPresets().size() - 1);
    ASSERT_EQ (presetsteps::step (p, 1, empty.dir), "");
    EXPECT_EQ (currentLabel (p), "Init");
}
