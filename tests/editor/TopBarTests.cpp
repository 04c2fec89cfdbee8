/*
 * Works the top bar as a player would and reads the outcome from the processor and from the
 * buttons' own state. It covers the layout in each view, undo and redo, the A and B slots, bypass,
 * and stepping through presets. Button clicks are posted as messages, so each one is followed by a
 * pump before anything is checked. Keys go straight to the editor and take effect within the call.
 */
#include "EditorTestSupport.h"
#include "editor/LevelMeters.h"

#include "processor/PresetFolder.h"
#include "processor/PresetSteps.h"
#include "processor/UserPresets.h"

namespace
{
// Gives the value in the parameter's own units, such as 70 for dirt, not the 0 to 1 value a host
// sees.
float value (BrakkorProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Moves a parameter as one knob drag, with to in plain units. The begin and end of the gesture
// mark it as a single move, so two drags in a row are undone one at a time.
void drag (BrakkorProcessor& p, const char* id, float to)
{
    auto* knob = p.parameters.getParameter (id);
    knob->beginChangeGesture();
    knob->setValueNotifyingHost (knob->convertTo0to1 (to));
    knob->endChangeGesture();
}

// The names of the ticked items, sub-menus included.
void collectTicked (const juce::PopupMenu& menu, juce::StringArray& out)
{
    // Adds to out, so the caller passes an empty list. A sub-menu's own entry is tested as well as
    // the items inside it, so a tick on the folder would show up in the result too.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isTicked)
            out.add (item.text);
        if (item.subMenu != nullptr)
            collectTicked (*item.subMenu, out);
    }
}
} // namespace

// A window over a temporary preset folder.
struct TopBarTest : public PresetFolderFixture
{
    TopBarTest() : PresetFolderFixture ("brakkor-topbar") {}

    TopBar& bar() { return inspect().topBar(); }

    // The pointers belong to the current editor and are good only while it lives. The names label
    // failures, but "meters" is also compared in the layout test, which skips the size checks for
    // it. A control added here is covered by that test without further changes.
    std::vector<std::pair<juce::String, juce::Component*>> barItems()
    {
        auto in = inspect();
        return { { "view", &in.viewButton() },         { "effects", &in.effectsButton() },
                 { "collapse", &in.collapseButton() }, { "presets", &in.presetsButton() },
                 { "name", &in.presetBrowser().getNameDisplay() },
                 { "undo", &bar().undoButton },        { "redo", &bar().redoButton },
                 { "A", &bar().aButton },              { "B", &bar().bButton },
                 { "copy", &bar().copyButton },        { "bypass", &bar().bypassButton },
                 { "previous", &bar().previousButton }, { "next", &bar().nextButton },
                 { "tune", &in.tuner().getButton() },     { "meters", &in.levelMeters() } };
    }

    // Calls the editor's key handler directly, so no window on the desktop and no keyboard focus
    // is needed.
    void press (int key, juce::ModifierKeys mods) { editor->keyPressed (juce::KeyPress (key, mods, 0)); }
};

// In every view, expanded or collapsed, each of the bar's controls is shown whole inside the
// 44-pixel bar, large enough to hit at the smallest scale, and none covers another.
TEST_F (TopBarTest, EveryControlFitsTheBarInEveryView)
{
    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
        {
            SCOPED_TRACE (juce::String (view) + (collapsed ? " collapsed" : ""));
            editor->setView (view);
            editor->setHeaderCollapsed (collapsed);
            // Read again after each change of view or collapse, since the bounds below are checked
            // against the layout now in force.
            const auto width = inspect().baseWidth();
            const auto items = barItems();
            for (size_t i = 0; i < items.size(); ++i)
            {
                const auto [name, item] = items[i];
                SCOPED_TRACE (name.toStdString());
                const auto b = item->getBounds();
                EXPECT_TRUE (item->isVisible());
                // Sharing one parent puts all the bounds in the same coordinates, which the checks
                // against the bar and between controls rely on.
                EXPECT_EQ (item->getParentComponent(), &inspect().board());
                EXPECT_TRUE (juce::Rectangle<int> (0, 0, width, 44).contains (b)) << b.toString();
                if (name != "meters") // shown, not clicked
                {
                    // The least height that passes is 15, as 15 * 0.6 is 9.0, while 14 gives 8.4.
                    // The width below is checked unscaled.
                    EXPECT_GE (b.getHeight() * 0.6, 9.0); // at the smallest scale
                    EXPECT_GE (b.getWidth(), 18);
                }
                // Starting at i + 1 tests each pair once and keeps a control from being compared
                // with itself. Edges that merely touch do not count as an overlap.
                for (size_t j = i + 1; j < items.size(); ++j)
                    EXPECT_FALSE (b.intersects (items[j].second->getBounds())) << items[j].first;
            }
        }
}

TEST_F (TopBarTest, UndoAndRedoByButtonAndByKey)
{
    EXPECT_FALSE (bar().undoButton.isEnabled());
    drag (*processor, "dirt", 20.0f);
    drag (*processor, "mix", 40.0f);
    pumpMessages (20);
    EXPECT_TRUE (bar().undoButton.isEnabled());
    EXPECT_FALSE (bar().redoButton.isEnabled());

    bar().undoButton.triggerClick();
    pumpMessages (20);
    // The latest drag goes first: mix returns from 40 to 100 while dirt stays at 20 until the next
    // undo.
    EXPECT_FLOAT_EQ (value (*processor, "mix"), 100.0f);
    EXPECT_TRUE (bar().redoButton.isEnabled());

    const auto ctrl = juce::ModifierKeys::commandModifier;
    press ('Z', ctrl);
    EXPECT_FLOAT_EQ (value (*processor, "dirt"), 70.0f);
    EXPECT_FALSE (bar().undoButton.isEnabled());
    // Redo runs in the order the drags were made, dirt to 20 and then mix to 40, once with each of
    // its two shortcuts.
    press ('Z', ctrl | juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ (value (*processor, "dirt"), 20.0f);
    press ('Y', ctrl);
    EXPECT_FLOAT_EQ (value (*processor, "mix"), 40.0f);
    EXPECT_FALSE (bar().redoButton.isEnabled());

    // A plain Z is no command.
    press ('Z', {});
    // An undo here would have put mix back to 100.
    EXPECT_FLOAT_EQ (value (*processor, "mix"), 40.0f);
}

TEST_F (TopBarTest, SlotButtonsSwitchAndCopy)
{
    EXPECT_TRUE (bar().aButton.getToggleState());
    // The label names the direction of the copy, from the slot in use to the other one, so it
    // turns round with each switch.
    EXPECT_EQ (bar().copyButton.getButtonText(), "A>B");
    drag (*processor, "dirt", 20.0f);

    bar().bButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (bar().bButton.getToggleState());
    EXPECT_FALSE (bar().aButton.getToggleState());
    EXPECT_EQ (bar().copyButton.getButtonText(), "B>A");
    // A now holds 20 and B holds 90, so dirt alone tells which slot is playing in the checks that
    // follow.
    drag (*processor, "dirt", 90.0f);

    bar().aButton.triggerClick();
    pumpMessages (20);
    EXPECT_FLOAT_EQ (value (*processor, "dirt"), 20.0f);

    // The switch is one step: undone, B plays again.
    bar().undoButton.triggerClick();
    pumpMessages (20);
    EXPECT_FLOAT_EQ (value (*processor, "dirt"), 90.0f);
    EXPECT_TRUE (bar().bButton.getToggleState());

    bar().copyButton.triggerClick(); // B to A
    pumpMessages (20);
    bar().aButton.triggerClick();
    pumpMessages (20);
    // Without the copy, A would still bring back its own 20.
    EXPECT_FLOAT_EQ (value (*processor, "dirt"), 90.0f);
}

// Tests the link both ways: a click has to reach the parameter, and a change made to the parameter
// has to reach the button.
TEST_F (TopBarTest, BypassSwitchIsTheProcessorsBypass)
{
    auto* bypass = processor->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_FALSE (bar().bypassButton.getToggleState());

    bar().bypassButton.triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (bypass->get());
    EXPECT_TRUE (bar().bypassButton.getToggleState());

    // The host switches it back: the window follows.
    bypass->setValueNotifyingHost (0.0f);
    pumpMessages (30);
    EXPECT_FALSE (bar().bypassButton.getToggleState());
    // Not a step of the settings.
    EXPECT_FALSE (processor->getUndoHistory().canUndo());
}

TEST_F (TopBarTest, PresetStepsFollowTheMenuAndTheMenuTicksThePresetInUse)
{
    // Three depths of folder, saved through a separate processor so that the one under test still
    // has no preset in use. saveAs takes name and folder apart: "Live/Deep/Low.brakkorpreset" is
    // saved as "Low" in Live/Deep.
    for (const auto* path : { "Zed.brakkorpreset", "Live/Solo.brakkorpreset", "Live/Deep/Low.brakkorpreset" })
    {
        BrakkorProcessor other;
        const auto file = presetfolder::fileFor (path, folder.dir);
        file.getParentDirectory().createDirectory();
        ASSERT_EQ (userpresets::saveAs (other, file.getFileNameWithoutExtension(), file.getParentDirectory()), "");
    }

    // Bound once and read after every step, so loading a preset has to update this same object.
    auto& current = processor->getCurrentPreset();
    // Builds the menu anew at each call, as the ticks are set when it is created.
    const auto ticked = [this] {
        juce::StringArray names;
        collectTicked (inspect().presetBrowser().createMenu(), names);
        return names.joinIntoString ("|");
    };
    EXPECT_EQ (ticked(), "");

    bar().previousButton.triggerClick(); // from none: the last, the top folder's own preset
    pumpMessages (20);
    EXPECT_EQ (current.getName(), "Zed");
    EXPECT_EQ (ticked(), "Zed");

    bar().nextButton.triggerClick(); // round to the first factory preset
    pumpMessages (20);
    EXPECT_EQ (current.getName(), "Init");
    EXPECT_EQ (ticked(), "Init");

    // Index 8 counts from zero and is the last of the nine factory presets, so the next three
    // steps walk through the user presets.
    userpresets::loadFactory (*processor, 8);
    juce::StringArray seen;
    for (int i = 0; i < 3; ++i)
    {
        bar().nextButton.triggerClick();
        pumpMessages (10);
        // The path is collected, not the name, so that the folder each preset came from is checked
        // too.
        seen.add (current.getRelativePath());
    }
    // Sub-folders first, deepest first, as the menu nests them.
    EXPECT_EQ (seen.joinIntoString ("|"), "Live/Deep/Low.brakkorpreset|Live/Solo.brakkorpreset|Zed.brakkorpreset");
    EXPECT_EQ (ticked(), "Zed");

    // Each step is one step of the undo history.
    ASSERT_TRUE (processor->getUndoHistory().canUndo()) << processor->getUndoHistory().getNumSteps();
    bar().undoButton.triggerClick();
    pumpMessages (20);
    // Undoing the step to Zed brings back the preset before it, its name along with its settings.
    EXPECT_EQ (current.getName(), "Solo");
}
