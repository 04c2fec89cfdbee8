// brakkor-render and user presets: finding, listing and saving them in the shared folder.
#include <gtest/gtest.h>

#include "editor/PresetBrowser.h"
#include "processor/BrakkorProcessor.h"
#include "processor/PresetFolder.h"
#include "processor/UserPresets.h"
#include "tools/ToolTestSupport.h"

#include <cstdlib>

using namespace tooltest;

namespace
{
// The tool, run as a separate process, finds the temporary folder through the environment.
class RenderPresets : public ::testing::Test
{
protected:
    TempFolder scratch;
    TempFolder presets { "brakkor-presets" };

    // Each tool started later inherits the variable, and the preset code running in this process
    // uses it too. The final 1 replaces a value that is already set, which would otherwise stay in
    // force.
    void SetUp() override { setenv (presetfolder::overrideVariable, presets.dir.getFullPathName().toRawUTF8(), 1); }
    // Without this, later tests in the same process would still be pointed at this test's folder.
    void TearDown() override { unsetenv (presetfolder::overrideVariable); }

    // For runs that must succeed. The test of refusals calls runRender() itself, since exit code 0
    // is expected here.
    RunResult run (const std::vector<std::string>& args)
    {
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return result;
    }

    // INPUT and OUTPUT are appended to the caller's options, so args is taken by value. in.wav
    // must have been written to scratch beforehand.
    juce::AudioBuffer<float> renderWith (std::vector<std::string> args, const std::string& output)
    {
        args.push_back (scratch.path ("in.wav"));
        args.push_back (scratch.path (output));
        run (args);
        return readWav (scratch.file (output)).samples;
    }
};
} // namespace

TEST_F (RenderPresets, SavedPresetRendersLikeTheSameSettingsFromAState)
{
    writeWav (scratch.file ("in.wav"), makePlucks (2, 48000.0, 0.3), 48000.0, 24);

    // The same settings written both ways; a sub-folder's preset by its path.
    const std::vector<std::string> settings { "--preset", "Wah Punk", "--set", "dirt=33.3", "--set", "cab=1.37" };
    auto asPreset = settings;
    asPreset.insert (asPreset.end(), { "--save-preset", "Mine" });
    run (asPreset);
    auto asState = settings;
    asState.insert (asState.end(), { "--save-state", scratch.path ("mine.state") });
    run (asState);
    ASSERT_TRUE (presets.file ("Mine.brakkorpreset").existsAsFile());
    presets.file ("Live").createDirectory();
    presets.file ("Mine.brakkorpreset").copyFileTo (presets.file ("Live/Copy.brakkorpreset"));

    const auto fromState = renderWith ({ "--state", scratch.path ("mine.state") }, "state.wav");
    // The preset by its name, by its name in other letters, by its path below the preset folder,
    // and by a bare file name that lies in a sub-folder.
    for (const char* name : { "Mine", "mine", "Live/Copy", "Copy" })
    {
        SCOPED_TRACE (name);
        // The difference must be exactly zero: preset and state have to restore identical
        // settings, including 33.3 and 1.37, which have no exact binary form.
        EXPECT_EQ (maxAbsDifference (renderWith ({ "--preset", name }, "preset.wav"), fromState), 0.0f);
    }

    // Written in a render too, after the output, and saved over an existing name.
    renderWith ({ "--set", "dirt=10", "--save-preset", "Mine" }, "other.wav");
    // The lambda runs the tool and then hands over the file, so the state is read only after it is
    // written. The value 10 shows that the second save replaced the first one's 33.3.
    EXPECT_EQ (plainValueInState ([&] {
                   run ({ "--preset", "Mine", "--save-state", scratch.path ("again.state") });
                   return scratch.file ("again.state");
               }(), "dirt"),
               10.0f);
    EXPECT_EQ (presets.listing().joinIntoString ("|"), "Live|Mine.brakkorpreset");
}

TEST_F (RenderPresets, FactoryNamesComeFirstAndListingShowsUserPresetsWithTheirFiles)
{
    // A user preset named like a factory one: --preset takes the factory one.
    run ({ "--set", "dirt=1", "--save-preset", "royal" });
    // Case is ignored, so "Royal" fits both presets. dirt tells them apart: 80 in the factory
    // preset, 1 in the user's.
    run ({ "--preset", "Royal", "--save-state", scratch.path ("r.state") });
    EXPECT_EQ (plainValueInState (scratch.file ("r.state"), "dirt"), 80.0f);

    presets.file ("Band").createDirectory();
    presets.file ("royal.brakkorpreset").copyFileTo (presets.file ("Band/Verse.brakkorpreset"));
    const auto lines = juce::StringArray::fromLines (juce::String (run ({ "--list-presets" }).out).trimEnd());
    ASSERT_EQ (lines.size(), 9 + 3);
    EXPECT_EQ (lines[0], "0  Init");
    EXPECT_EQ (lines[9], "user presets in " + presets.dir.getFullPathName() + ":");
    EXPECT_TRUE (lines[10].startsWith ("Band/Verse ")) << lines[10];
    EXPECT_TRUE (lines[10].endsWith (presets.file ("Band/Verse.brakkorpreset").getFullPathName()));
    EXPECT_TRUE (lines[11].startsWith ("royal ")) << lines[11];
}

TEST_F (RenderPresets, RefusalsExitWithOneLineAndWriteNothing)
{
    writeWav (scratch.file ("in.wav"), makePlucks (1, 48000.0, 0.1), 48000.0, 24);
    // The text stops in the middle of a tag, so it cannot be read as XML.
    presets.file ("Broken.brakkorpreset").replaceWithText ("<BRAKKORPRESET product=\"Brakkor\"><PARAM id=");

    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    // Fine is a usable name, so in its rows the fault lies elsewhere, and its absence from the
    // folder shows that nothing is saved when another part of the line fails. The name of 101
    // letters is one over the limit.
    const Case cases[] = {
        { { "--save-preset", "a/b" }, "cannot hold" },
        { { "--save-preset", ".hidden" }, "start with a dot" },
        { { "--save-preset", "CON" }, "Windows keeps" },
        { { "--save-preset=" }, "needs a name" },
        { { "--save-preset", std::string (101, 'x') }, "at most 100" },
        { { "--save-preset", "Fine", "--preset", "Nope" }, "unknown preset 'Nope'" },
        { { "--save-preset", "Fine", "--preset", "Broken" }, "damaged" },
        { { "--save-preset", "Fine", scratch.path ("missing.wav"), scratch.path ("out.wav") }, "missing.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto result = runRender (c.args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Checked after each row, so a stray file is noticed at the row that wrote it.
        EXPECT_EQ (presets.listing().joinIntoString ("|"), "Broken.brakkorpreset");
    }
}

// One folder for every deliverable: what the renderer saves, the window lists and loads, and what
// the window saves, the renderer renders.
TEST_F (RenderPresets, RendererAndWindowShareTheFolder)
{
    // One run writes the same settings as a preset and as a state. The state is the yardstick for
    // what the window loads from the preset.
    run ({ "--preset", "Synth Bass", "--set", "dirt=41.5", "--save-preset", "From Renderer", "--save-state",
           scratch.path ("renderer.state") });

    BrakkorProcessor window;
    juce::Component board;
    juce::TextButton button;
    PresetBrowser browser (window, board, button);
    // 0 is what a JUCE menu returns when nothing is chosen, so it can stand for "not found". The
    // ASSERT below keeps it from being handed on as a choice.
    int id = 0;
    const auto menu = browser.createMenu();
    // By default the iterator stays on the menu's top level, so the preset must be listed there
    // and not in a sub-menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "From Renderer")
            id = it.getItem().itemID;
    ASSERT_GT (id, 0);
    browser.menuFinished (id);
    EXPECT_EQ (window.getCurrentPreset().getName(), "From Renderer");
    juce::MemoryBlock rendererState;
    scratch.file ("renderer.state").loadFileAsData (rendererState);
    BrakkorProcessor fromState;
    fromState.setStateInformation (rendererState.getData(), (int) rendererState.getSize());
    for (auto* param : window.getParameters())
    {
        const auto& paramId = static_cast<juce::RangedAudioParameter*> (param)->paramID;
        EXPECT_EQ (window.parameters.getRawParameterValue (paramId)->load(),
                   fromState.parameters.getRawParameterValue (paramId)->load())
            << paramId;
    }

    // 0.123 is on the 0 to 1 scale and not in sub's own units, so the check below compares against
    // the raw value instead.
    window.parameters.getParameter ("sub")->setValueNotifyingHost (0.123f);
    ASSERT_EQ (userpresets::saveAs (window, "From Window"), "");
    run ({ "--preset", "From Window", "--save-state", scratch.path ("window.state") });
    EXPECT_EQ (plainValueInState (scratch.file ("window.state"), "sub"), window.parameters.getRawParameterValue ("sub")->load());
    // 41.5 has gone from the renderer to the window and back, with only sub changed on the way.
    EXPECT_EQ (plainValueInState (scratch.file ("window.state"), "dirt"), 41.5f);
}
