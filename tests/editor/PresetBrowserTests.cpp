#include "EditorTestSupport.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFolder.h"
#include "processor/UserPresets.h"
#include "support/TempFolder.h"

#include <cstdlib>

namespace
{
struct Item
{
    juce::String text;
    int id;
    bool enabled;
    bool isSubMenu;
};

// The menu's items, sub-menus by name, separators as "-".
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.isSeparator ? "-" : item.text, item.itemID, item.isEnabled, item.subMenu != nullptr });
    }
    return items;
}

juce::String textsOf (const std::vector<Item>& items, size_t from = 0)
{
    juce::StringArray texts;
    for (size_t i = from; i < items.size(); ++i)
        texts.add (items[i].text + (items[i].enabled ? "" : "(off)"));
    return texts.joinIntoString ("|");
}

const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

int idOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;
    return 0;
}

const auto factorySection = [] {
    juce::StringArray names;
    for (const auto& preset : getFactoryPresets())
        names.add (preset.name);
    return names.joinIntoString ("|");
}();
} // namespace

struct PresetBrowserTest : public PresetFolderFixture
{
    PresetBrowserTest() : PresetFolderFixture ("brakkor-presets") {}

    PresetBrowser& browser() { return inspect().presetBrowser(); }
    // The name follows the current preset's change messages.
    juce::String shownName()
    {
        pumpMessages (30);
        return browser().getNameDisplay().getText();
    }

    // Answers the dialog on screen as a user would: types into it, then presses a button.
    void answer (int button, const juce::String& typed = {})
    {
        auto* dialog = browser().getDialog();
        ASSERT_NE (dialog, nullptr);
        if (typed.isNotEmpty())
            dialog->getTextEditor ("name")->setText (typed);
        dialog->exitModalState (button);
        pumpMessages (30);
    }

    // A preset with "dirt" at `dirt`, saved by another instance (another host) into the folder.
    void write (const juce::String& path, float dirt)
    {
        BrakkorProcessor other;
        auto* param = other.parameters.getParameter ("dirt");
        param->setValueNotifyingHost (param->convertTo0to1 (dirt));
        const auto file = presetfolder::fileFor (path, folder.dir);
        file.getParentDirectory().createDirectory();
        ASSERT_EQ (userpresets::saveAs (other, file.getFileNameWithoutExtension(), file.getParentDirectory()), "");
    }
};

TEST_F (PresetBrowserTest, MenuListsFactoryThenUserPresetsThenTheCommands)
{
    // No user presets: the factory section as ever, a note, the commands that need none.
    auto items = itemsOf (browser().createMenu());
    EXPECT_EQ (textsOf (items), factorySection + "|-|No user presets yet(off)|-|Save Preset As...|Rename...(off)|Delete...(off)|Show Preset Folder");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (items[(size_t) i].id, i + 1);

    // Some, in sub-folders too; a file copied in appears the next time the menu opens.
    write ("zeta.brakkorpreset", 1.0f);
    write ("Alpha.brakkorpreset", 2.0f);
    write ("Live/Solo.brakkorpreset", 3.0f);
    write ("Live/encore.brakkorpreset", 4.0f);
    write ("band/Verse.brakkorpreset", 5.0f);
    const auto menu = browser().createMenu();
    items = itemsOf (menu);
    EXPECT_EQ (textsOf (items, 9), "-|band|Live|Alpha|zeta|-|Save Preset As...|Rename...(off)|Delete...(off)|Show Preset Folder");
    ASSERT_NE (subMenuOf (menu, "Live"), nullptr);
    EXPECT_EQ (textsOf (itemsOf (*subMenuOf (menu, "Live"))), "encore|Solo");

    // Choosing one loads it and names it in the top bar; a change marks it, and Save appears.
    browser().menuFinished (idOf (menu, "Solo"));
    EXPECT_EQ (plainValue ("dirt"), 3.0f);
    EXPECT_EQ (shownName(), "Solo");
    inspect().slider ("DIRT").setValue (50.0, juce::sendNotificationSync);
    pumpMessages (300);
    EXPECT_EQ (shownName(), "Solo *");
    EXPECT_EQ (textsOf (itemsOf (browser().createMenu()), 15), "Save Preset As...|Save|Rename...|Delete...|Show Preset Folder");

    // A factory preset by its old ids, named too.
    browser().menuFinished (5);
    EXPECT_EQ (shownName(), "Royal");
    EXPECT_EQ (processor->parameters.getParameter ("octon")->getValue(), 1.0f);
}

TEST_F (PresetBrowserTest, SaveAsRefusesABadNameInTheDialogAndAsksBeforeReplacing)
{
    browser().menuFinished (PresetBrowser::saveAsId);
    answer (1, "Live/Solo");
    ASSERT_NE (browser().getDialog(), nullptr); // asked again, with the reason
    EXPECT_TRUE (browser().getLastMessage().contains ("cannot hold")) << browser().getLastMessage();
    EXPECT_EQ (browser().getDialog()->getTextEditorContents ("name"), "Live/Solo");
    EXPECT_TRUE (folder.listing().isEmpty());

    answer (1, "Solo");
    EXPECT_EQ (browser().getDialog(), nullptr);
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Solo.brakkorpreset");
    EXPECT_EQ (shownName(), "Solo");
    const auto first = folder.file ("Solo.brakkorpreset").loadFileAsString();

    // Over an existing name: asked first; Cancel keeps the old file, Replace writes the new one.
    inspect().slider ("DIRT").setValue (12.0, juce::sendNotificationSync);
    for (const int button : { 0, 1 })
    {
        browser().menuFinished (PresetBrowser::saveAsId);
        answer (1, "solo");
        ASSERT_NE (browser().getDialog(), nullptr);
        EXPECT_TRUE (browser().getDialog()->getTextEditorContents ("name").isEmpty()); // a question, no name field
        answer (button);
        EXPECT_EQ (browser().getDialog(), nullptr);
    }
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "solo.brakkorpreset");
    EXPECT_NE (folder.file ("solo.brakkorpreset").loadFileAsString(), first);
    EXPECT_EQ (shownName(), "solo");

    // Cancelling the name dialog writes nothing.
    browser().menuFinished (PresetBrowser::saveAsId);
    answer (0, "Other");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "solo.brakkorpreset");
}

TEST_F (PresetBrowserTest, SaveRenameAndDeleteTheCurrentUserPreset)
{
    write ("Solo.brakkorpreset", 3.0f);
    write ("Other.brakkorpreset", 4.0f);
    browser().menuFinished (idOf (browser().createMenu(), "Solo"));

    inspect().slider ("DIRT").setValue (40.0, juce::sendNotificationSync);
    ASSERT_TRUE (processor->getCurrentPreset().isModified());
    browser().menuFinished (PresetBrowser::saveId);
    EXPECT_EQ (browser().getDialog(), nullptr) << browser().getLastMessage();
    EXPECT_EQ (shownName(), "Solo");
    BrakkorProcessor check;
    ASSERT_EQ (userpresets::load (check, *presetfolder::find ("Solo")), "");
    EXPECT_EQ (check.parameters.getRawParameterValue ("dirt")->load(), 40.0f);

    browser().menuFinished (PresetBrowser::renameId);
    EXPECT_EQ (browser().getDialog()->getTextEditorContents ("name"), "Solo");
    answer (1, "other");
    EXPECT_TRUE (browser().getLastMessage().contains ("already exists"));
    answer (1, "Lead");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Lead.brakkorpreset|Other.brakkorpreset");
    EXPECT_EQ (shownName(), "Lead");

    // Delete asks; Cancel keeps the file.
    browser().menuFinished (PresetBrowser::deleteId);
    answer (0);
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Lead.brakkorpreset|Other.brakkorpreset");
    browser().menuFinished (PresetBrowser::deleteId);
    EXPECT_TRUE (browser().getLastMessage().contains ("Lead"));
    answer (1);
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Other.brakkorpreset");
    EXPECT_EQ (shownName(), "");
    EXPECT_EQ (plainValue ("dirt"), 40.0f);
}

TEST_F (PresetBrowserTest, ABadFileIsRefusedWithAMessageInTheWindow)
{
    folder.file ("Broken.brakkorpreset").replaceWithText ("<?xml version=\"1.0\"?><BRAKKORPRESET product=\"Brakkor\"><PARAM");
    userpresets::loadFactory (*processor, 3);
    browser().menuFinished (idOf (browser().createMenu(), "Broken"));

    ASSERT_NE (browser().getDialog(), nullptr);
    EXPECT_TRUE (browser().getDialog()->isVisible());
    EXPECT_EQ (browser().getDialog()->getParentComponent(), &inspect().board());
    EXPECT_TRUE (browser().getLastMessage().contains ("Broken.brakkorpreset"));
    EXPECT_TRUE (browser().getLastMessage().contains ("damaged"));
    EXPECT_EQ (shownName(), "The Brakkor");
    EXPECT_EQ (plainValue ("dirt"), 95.0f);
    answer (1);
    EXPECT_EQ (browser().getDialog(), nullptr);
}

TEST_F (PresetBrowserTest, ShowPresetFolderCreatesTheSharedFolder)
{
    const auto inner = folder.file ("not yet");
    setenv (presetfolder::overrideVariable, inner.getFullPathName().toRawUTF8(), 1);
    juce::File shown;
    browser().revealFolder = [&shown] (const juce::File& f) { shown = f; };
    browser().menuFinished (PresetBrowser::showFolderId);
    EXPECT_EQ (shown, inner);
    EXPECT_TRUE (inner.isDirectory());
}

// The window can close with a dialog open: the dialog goes with it, and its answer reaches nobody.
TEST_F (PresetBrowserTest, EditorDeletedWhileADialogIsOpen)
{
    browser().menuFinished (PresetBrowser::saveAsId);
    auto* dialog = browser().getDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Late");
    dialog->exitModalState (1);
    editor.reset();
    pumpMessages (50);
    EXPECT_TRUE (folder.listing().isEmpty());
}

// The folder's path reaches the file manager as it is, however it is spelt: a name a shell would
// take as a command stays a name.
TEST_F (PresetBrowserTest, TheFileManagerGetsThePathAsOneArgument)
{
    testsupport::TempFolder bin;
    const auto fake = bin.file ("xdg-open");
    fake.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.tmp\"\n"
                          "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n",
                          false, false, "\n");
    fake.setExecutePermission (true);

    const auto weird = folder.file ("a \"$(touch pwned)\" `touch pwned` b");
    weird.createDirectory();
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (bin.dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    PresetBrowser::openInFileManager (weird);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    for (int i = 0; i < 100 && ! bin.file ("args").existsAsFile(); ++i)
        juce::Thread::sleep (20);
    EXPECT_EQ (bin.file ("args").loadFileAsString(), "1|" + weird.getFullPathName());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (bin.file ("pwned").exists());
}

// A name dialog has the keys as it opens: typing replaces the suggestion, Enter answers with its
// first button, Escape cancels; in Save Preset As and in Rename alike. The keys come through the
// window's peer, as a player's would.
TEST_F (PresetBrowserTest, NameDialogsTakeTheKeysAsTheyOpen)
{
    // Keyboard focus is the X server's: beside other tests' windows it may go to theirs.
    if (std::getenv ("BRAKKOR_OWN_DISPLAY") == nullptr)
        GTEST_SKIP() << "takes the keyboard focus: runs on a display of its own (editor_dialog_keys)";
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (300);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto type = [peer] (const juce::String& text)
    {
        for (const auto c : text)
            peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    };
    const auto press = [peer] (int key)
    {
        peer->handleKeyPress (juce::KeyPress (key));
        pumpMessages (30);
    };
    // Through the PRESETS menu, as a player picks the item: the button takes the focus as it is
    // clicked, and the menu's closing hands the focus back to it.
    const auto open = [this, peer] (int command)
    {
        int steps = 0;
        const auto menu = browser().createMenu(); // the iterator only refers to the menu
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            steps += it.getItem().isEnabled && it.getItem().itemID != 0 ? 1 : 0;
            if (it.getItem().itemID == command)
                break;
        }
        inspect().presetsButton().grabKeyboardFocus();
        browser().showMenu();
        pumpMessages (100);
        for (int i = 0; i < steps; ++i)
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (300);
        auto* dialog = browser().getDialog();
        return dialog != nullptr && dialog->getTextEditor ("name") != nullptr
            && dialog->getTextEditor ("name")->hasKeyboardFocus (false);
    };

    ASSERT_TRUE (open (PresetBrowser::saveAsId));
    type ("Solo");
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (browser().getDialog(), nullptr) << browser().getLastMessage();
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Solo.brakkorpreset");

    ASSERT_TRUE (open (PresetBrowser::saveAsId));
    type ("Other");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (browser().getDialog(), nullptr);

    ASSERT_TRUE (open (PresetBrowser::renameId));
    type ("Lead");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (browser().getDialog(), nullptr);
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Solo.brakkorpreset");

    ASSERT_TRUE (open (PresetBrowser::renameId));
    type ("Lead");
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (browser().getDialog(), nullptr) << browser().getLastMessage();
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Lead.brakkorpreset");

    editor->removeFromDesktop();
}

// A host restores a state (a project, a host preset) while the window is open: the bar shows
// that state's preset and mark, or nothing, whatever it showed before; the host's echo of the
// restored values (as hosts send them back after a restore) marks nothing.
TEST_F (PresetBrowserTest, TheBarFollowsAStateTheHostRestores)
{
    const auto stateOf = [] (std::function<void (BrakkorProcessor&)> make)
    {
        BrakkorProcessor other;
        make (other);
        juce::MemoryBlock state;
        other.getStateInformation (state);
        return state;
    };
    const auto setDirt = [] (BrakkorProcessor& p, float dirt)
    {
        auto* param = p.parameters.getParameter ("dirt");
        param->setValueNotifyingHost (param->convertTo0to1 (dirt));
    };
    write ("Solo.brakkorpreset", 3.0f);
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        const char* shown;
    } cases[] = {
        { "a factory preset", stateOf ([] (auto& p) { userpresets::loadFactory (p, 6); }), "Wah Punk" },
        { "a changed one", stateOf ([&] (auto& p) { userpresets::loadFactory (p, 4); setDirt (p, 12.0f); }), "Royal *" },
        { "a user preset", stateOf ([] (auto& p) { userpresets::load (p, *presetfolder::find ("Solo")); }), "Solo" },
        { "none", stateOf ([&] (auto& p) { setDirt (p, 33.0f); }), "" },
    };
    for (const auto& from : cases)
        for (const auto& to : cases)
        {
            processor->setStateInformation (from.state.getData(), (int) from.state.getSize());
            ASSERT_EQ (shownName(), from.shown) << from.what;
            // The player moves a knob: the bar marks the change (with no preset, nothing to mark).
            inspect().slider ("DIRT").setValue (61.0, juce::sendNotificationSync);
            pumpMessages (150);

            processor->setStateInformation (to.state.getData(), (int) to.state.getSize());
            for (auto* param : processor->getParameters())
                param->setValueNotifyingHost (param->getValue());
            pumpMessages (150);
            EXPECT_EQ (shownName(), to.shown) << from.what << ", then " << to.what;
        }
}
