/*
 * Checks the factory preset menu both as data and as an open window. Some tests build the menu or
 * hand an item id straight to the editor; the others click the presets button and close or answer
 * the real popup. An item's id is its table index plus one, and 0 stands for a dismissed menu.
 */
#include "EditorTestSupport.h"
#include "processor/FactoryPresets.h"

struct PresetMenu : public EditorFixture
{
    // A failed ASSERT leaves a test at once, perhaps with a menu still up, so menus are closed
    // before the base fixture cleans up.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        waitForMenusToClose();
        EditorFixture::TearDown();
    }

    juce::Component* openFromTheButton()
    {
        // triggerClick only posts the click, so messages are pumped until the window appears.
        // After 50 tries without one the result is null, which callers have to check.
        inspect().presetsButton().triggerClick();
        for (int i = 0; i < 50 && openMenuWindow() == nullptr; ++i)
            pumpMessages (10);
        return openMenuWindow();
    }
};

TEST_F (PresetMenu, ListsEveryFactoryPresetInTableOrder)
{
    const auto& presets = getFactoryPresets();

    for (int round = 0; round < 2; ++round) // built anew each time; the preset in use ticked
    {
        SCOPED_TRACE (round);
        const auto menu = BrakkorEditor::createPresetMenu (processor->getCurrentPreset());
        EXPECT_EQ (menu.getNumItems(), (int) presets.size());

        int index = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Ends the test before presets is read past its end, should the menu hold too many
            // items.
            ASSERT_LT (index, (int) presets.size());
            EXPECT_EQ (item.itemID, index + 1);
            EXPECT_EQ (item.text, presets[(size_t) index].name);
            EXPECT_TRUE (item.isEnabled);
            // Round 0 expects no tick. Its closing call with id 5 loads table index 4, so round 1
            // expects the tick there alone.
            EXPECT_EQ (item.isTicked, round == 1 && index == 4);
            EXPECT_FALSE (item.isSeparator);
            EXPECT_FALSE (item.isSectionHeader);
            EXPECT_EQ (item.subMenu, nullptr);
            ++index;
        }
        EXPECT_EQ (index, 9);

        editor->presetMenuFinished (5);
    }
}

TEST_F (PresetMenu, ChoosingAnItemAppliesThatPresetAndDismissingChangesNothing)
{
    // 0.9 is the normalised value, 90 in plain units. It differs from the default of 60, so
    // keeping it on dismissal and resetting it with a preset can be told apart.
    processor->parameters.getParameter ("sub")->setValueNotifyingHost (0.9f);

    editor->presetMenuFinished (0);
    EXPECT_NEAR (plainValue ("sub"), 90.0f, 1e-3);

    editor->presetMenuFinished (7); // "Wah Punk"
    EXPECT_EQ (processor->parameters.getParameter ("filton")->getValue(), 1.0f);
    EXPECT_EQ (processor->parameters.getParameter ("fmode")->getCurrentValueAsText(), "BP");
    EXPECT_NEAR (plainValue ("fcutoff"), 700.0f, 0.5f);
    EXPECT_NEAR (plainValue ("sub"), 60.0f, 1e-3); // reset to its default first

    // The knobs follow through their attachments.
    EXPECT_NEAR (inspect().slider ("DIRT").getValue(), 72.0, 1e-4);
}

TEST_F (PresetMenu, OpensAtTheButtonAndAppliesTheChosenItem)
{
    auto* window = openFromTheButton();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());

    window->exitModalState (5); // "Royal"
    ASSERT_TRUE (waitForMenusToClose());
    EXPECT_EQ (processor->parameters.getParameter ("octon")->getValue(), 1.0f);
    EXPECT_NEAR (plainValue ("gtroct"), 66.0f, 1e-3);
    EXPECT_NEAR (inspect().slider ("OCTAVE").getValue(), 66.0, 1e-4);
}

TEST_F (PresetMenu, DismissingTheOpenMenuChangesNothing)
{
    ASSERT_NE (openFromTheButton(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitForMenusToClose());

    EXPECT_NEAR (plainValue ("dirt"), 70.0f, 1e-3);
    EXPECT_NEAR (plainValue ("bassdrv"), 75.0f, 1e-3);
}

// The host may close the window while the menu is open: the menu goes away with its button and
// its late answer must not reach the deleted editor.
TEST_F (PresetMenu, EditorDeletedWhileTheMenuIsOpen)
{
    editor->addToDesktop (0);
    takeTheFocus (*editor);
    {
        ASSERT_NE (openFromTheButton(), nullptr);
        editor.reset();
        EXPECT_TRUE (waitForMenusToClose());
    }

    editor = std::make_unique<BrakkorEditor> (*processor);
    {
        auto* window = openFromTheButton();
        ASSERT_NE (window, nullptr);
        window->exitModalState (2); // an item was chosen, but the answer arrives too late
        editor.reset();
        EXPECT_TRUE (waitForMenusToClose());
    }

    // The processor outlives both editors, so its parameters can still be read here.
    EXPECT_NEAR (plainValue ("dirt"), 70.0f, 1e-3);
    EXPECT_NEAR (plainValue ("sub"), 60.0f, 1e-3);
}
