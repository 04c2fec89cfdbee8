/*
 * Tests assigning MIDI controllers to the editor's controls through a right-click menu. Most tests
 * send real mouse events through the editor's window, pick a menu item by id, feed controller
 * messages to the foot control and then read the parameter back. Others call the MidiLearn
 * functions directly and inspect the menu they build. The fixture owns settings, processor, foot
 * control and editor, which depend on one another and so are created and destroyed in a fixed
 * order; some tests tear it down and reopen it as another kind of program or with a fresh window.
 */
#include "EditorTestSupport.h"
#include "editor/MidiLearn.h"
#include "processor/FootControl.h"

#include <functional>
#include <map>
#include <vector>

namespace
{
// Walks all descendants of c, but not c itself, and counts the controls per parameter id.
void collectTagged (juce::Component& c, const juce::Component& board, std::map<juce::String, int>& found)
{
    for (auto* child : c.getChildren())
    {
        // The property check limits the count to components that carry the tag themselves. A child
        // for which findParameter returns an id without having the property adds nothing.
        if (const auto id = MidiLearn::findParameter (child, board); id.isNotEmpty() && child->getProperties().contains ("parameterId"))
            ++found[id];
        collectTagged (*child, board, found);
    }
}

// A plain copy of the menu fields the tests compare, so it stays valid after the menu is gone.
struct Item
{
    juce::String text;
    bool enabled, ticked, header;
};

// Separators are left out, so an index counts visible rows. The iterator does not descend into
// submenus: a submenu appears as one row.
std::vector<Item> items (const juce::PopupMenu& menu)
{
    std::vector<Item> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        if (! i.isSeparator)
            out.push_back ({ i.text, i.isEnabled, i.isTicked, i.isSectionHeader });
    }
    return out;
}
} // namespace

// The standalone program's editor, on the desktop so that clicks go the whole way through the
// framework (the control first, then the listeners), and its foot control.
struct MidiLearnTest : ::testing::Test
{
    // The foot control holds a pointer to this. Being declared first, it is destroyed last.
    juce::PropertySet settings;
    std::unique_ptr<BrakkorProcessor> processor;
    std::unique_ptr<FootControl> foot;
    std::unique_ptr<BrakkorEditor> editor;
    juce::int64 clickTime = juce::Time::currentTimeMillis();

    void open (juce::AudioProcessor::WrapperType type)
    {
        // The wrapper type is picked up by the next processor constructed, so it is set just
        // before and put back to undefined right after. Otherwise processors built later would
        // take it over.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        processor = std::make_unique<BrakkorProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // The lambda reads the member at each call, so it yields whichever processor the fixture
        // holds at that moment.
        foot = std::make_unique<FootControl> (&settings, [this] { return processor.get(); });
        // createMenu and menuFinished are given no foot control, yet the tests expect them to act
        // on this one.
        foot->makeInstance();
        editor = std::make_unique<BrakkorEditor> (*processor);
        // Gives the editor a native window of its own; click needs that peer to deliver its
        // events.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void SetUp() override { open (juce::AudioProcessor::wrapperType_Standalone); }

    void TearDown() override
    {
        // Menus go first, then the editor, which refers to the processor, then the foot control,
        // whose lambda reads it. Some tests call this themselves and the framework calls it again
        // afterwards, so it has to cope with members that are already null.
        juce::PopupMenu::dismissAllActiveMenus();
        waitForMenusToClose();
        editor = nullptr;
        foot = nullptr;
        processor = nullptr;
    }

    // A press and release of one mouse button at the control's centre, through the window.
    void click (juce::Component& control, juce::ModifierKeys button)
    {
        auto* peer = editor->getPeer();
        // A failed assertion here returns from click alone; the test that called it goes on.
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to its window, so the control's centre goes to
        // screen coordinates and back.
        const auto at = peer->globalToLocal (control.localPointToGlobal (control.getLocalBounds().getCentre().toFloat()));
        // Seconds apart, so that no two clicks make a double-click (which resets a knob).
        clickTime += 5000;
        // The event with a button held is the press, and the one with empty modifiers 50 ms later
        // is the release.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, button, 0.0f, 0.0f, clickTime);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f, clickTime + 50);
        // Waits up to 30 x 10 = 300 ms for a menu. A click that opens none uses the full time,
        // which gives the tests that expect no menu a chance to catch a late one.
        for (int i = 0; i < 30 && openMenuWindow() == nullptr; ++i)
            pumpMessages (10);
    }
    void rightClick (juce::Component& control) { click (control, juce::ModifierKeys::rightButtonModifier); }

    void choose (int itemId)
    {
        auto* window = openMenuWindow();
        ASSERT_NE (window, nullptr) << "no menu opened";
        // Ends the menu with the item's id as its result, as picking the row would, without having
        // to find the row on the screen.
        window->exitModalState (itemId);
        ASSERT_TRUE (waitForMenusToClose());
    }

    // The normalised value from 0 to 1, not the one a knob shows: dirt at 100 on its knob is 1.0
    // here.
    float value (const char* id) { return processor->parameters.getParameter (id)->getValue(); }
};

TEST_F (MidiLearnTest, EveryControlOfEveryViewNamesItsSetting)
{
    std::map<juce::String, int> found;
    collectTagged (EditorInspector (*editor).board(), EditorInspector (*editor).board(), found);
    auto parameters = processor->getParameters();
    // The bypass is appended by hand. The size comparison at the end counts distinct ids, so it
    // must not be in the list already.
    parameters.add (processor->getBypassParameter());
    for (auto* p : parameters)
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_GE (found[id], 1) << id << " has no control to learn from";
    }
    // Looking up found[id] above has added a key for each parameter, even one without a control. A
    // larger map therefore means some tag matches no parameter.
    EXPECT_EQ (found.size(), parameters.size()) << "a tag names no setting";
}

TEST_F (MidiLearnTest, RightClickOnAKnobLearnsAControllerAndForgetRemovesIt)
{
    auto& dirt = EditorInspector (*editor).slider ("DIRT");
    const float before = value ("dirt");

    rightClick (dirt);
    choose (MidiLearn::learnId);
    EXPECT_EQ (foot->getLearning(), "dirt");
    EXPECT_EQ (value ("dirt"), before) << "the right-click moved the knob";

    // The first controller message after learning both makes the assignment and sets the value: 0
    // gives 0.0, and 127 gives 1.0.
    foot->handleMessage (juce::MidiMessage::controllerEvent (1, 7, 0));
    EXPECT_EQ (value ("dirt"), 0.0f);
    foot->handleMessage (juce::MidiMessage::controllerEvent (1, 7, 127));
    EXPECT_EQ (value ("dirt"), 1.0f);
    // The slider follows its parameter through the message loop, so it needs a moment before it
    // can be read.
    pumpMessages (50);
    EXPECT_NEAR (dirt.getValue(), 100.0, 1e-6) << "the knob follows the pedal";

    // Each row's text and whether it can be chosen. The first row names the assigned controller
    // and is there for information.
    const std::vector<std::pair<juce::String, bool>> learned = { { "MIDI CC 7", false }, { "Learn MIDI CC", true }, { "Forget", true }, { "MIDI Channel", true } };
    const auto shown = items (MidiLearn::createMenu ("dirt"));
    ASSERT_EQ (shown.size(), learned.size());
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ (shown[i].text, learned[i].first);
        // Header state is tested separately from the enabled flag, because a section header may
        // still count as enabled.
        EXPECT_EQ (shown[i].enabled && ! shown[i].header, learned[i].second) << shown[i].text;
    }

    rightClick (dirt);
    choose (MidiLearn::forgetId);
    EXPECT_EQ (foot->getController ("dirt"), -1);
    foot->handleMessage (juce::MidiMessage::controllerEvent (1, 7, 0));
    // The message carried 0, so a value still at 1.0 shows that the assignment is gone.
    EXPECT_EQ (value ("dirt"), 1.0f);
}

TEST_F (MidiLearnTest, TheMenuOfAControlWithoutAControllerAndTheChannels)
{
    const auto shown = items (MidiLearn::createMenu ("mix"));
    // One row fewer than for an assigned control, as there is no controller to name at the top.
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (shown[0].text, "Learn MIDI CC");
    EXPECT_FALSE (shown[0].ticked);
    EXPECT_EQ (shown[1].text, "Forget");
    EXPECT_FALSE (shown[1].enabled);

    // While it waits for a pedal, the item is ticked, and choosing it again takes it back.
    MidiLearn::menuFinished ("mix", MidiLearn::learnId);
    EXPECT_TRUE (items (MidiLearn::createMenu ("mix"))[0].ticked);
    MidiLearn::menuFinished ("mix", MidiLearn::learnId);
    EXPECT_EQ (foot->getLearning(), "");

    // The submenu is copied out, and the menu is kept in a variable because the iterator works on
    // it during the loop.
    juce::PopupMenu channels;
    const auto menu = MidiLearn::createMenu ("mix");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            channels = *it.getItem().subMenu;
    const auto listed = items (channels);
    // Omni plus 16 channels, so the row index equals the channel number, with 0 for Omni.
    ASSERT_EQ (listed.size(), 17u);
    EXPECT_EQ (listed[0].text, "Omni");
    EXPECT_TRUE (listed[0].ticked);
    EXPECT_EQ (listed[16].text, "16");

    // The item id is firstChannelId plus the channel, so adding 5 selects channel 5 and adding
    // nothing selects Omni.
    MidiLearn::menuFinished ("mix", MidiLearn::firstChannelId + 5);
    EXPECT_EQ (foot->getChannel(), 5);
    MidiLearn::menuFinished ("mix", 0); // dismissed
    EXPECT_EQ (foot->getChannel(), 5);
    MidiLearn::menuFinished ("mix", MidiLearn::firstChannelId);
    EXPECT_EQ (foot->getChannel(), 0);
}

TEST_F (MidiLearnTest, RightClickOnASwitchOrASegmentRowChangesNothing)
{
    // The three controls belong to this view; a click sent to a control that is not showing would
    // miss it.
    editor->setView (BrakkorEditor::effectsView);
    auto& effects = EditorInspector (*editor).effects();
    for (const char* id : { "filton", "fmode", "choron" })
    {
        auto* control = effects.findControl (id);
        ASSERT_NE (control, nullptr) << id;
        ASSERT_TRUE (control->isShowing()) << id;
        const float before = value (id);
        rightClick (*control);
        choose (MidiLearn::learnId);
        EXPECT_EQ (value (id), before) << id;
        // Learning was not cancelled between passes, so this also shows that a new request
        // replaces the one still waiting.
        EXPECT_EQ (foot->getLearning(), id);
    }

    // A left click still works them.
    auto* lamp = effects.findControl ("filton");
    const float before = value ("filton");
    click (*lamp, juce::ModifierKeys::leftButtonModifier);
    pumpMessages (50);
    EXPECT_NE (value ("filton"), before);
}

// The bypass in the top bar: a right-click neither toggles it nor runs the undo beside it.
TEST_F (MidiLearnTest, TheBypassSwitchLearnsAFootswitch)
{
    auto& bar = EditorInspector (*editor).topBar();
    auto* bypass = processor->getBypassParameter();
    rightClick (bar.bypassButton);
    choose (MidiLearn::learnId);
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (foot->getLearning(), bypass->getParameterID());

    foot->handleMessage (juce::MidiMessage::controllerEvent (1, 80, 127));
    EXPECT_TRUE (bypass->get());
    pumpMessages (50);
    EXPECT_TRUE (bar.bypassButton.getToggleState());
    // The switch follows the pedal's value: 127 turns the bypass on and 0 turns it off, with no
    // toggling on each message.
    foot->handleMessage (juce::MidiMessage::controllerEvent (1, 80, 0));
    EXPECT_FALSE (bypass->get());

    // Untagged buttons ignore the right button too.
    processor->parameters.getParameter ("dirt")->beginChangeGesture();
    processor->parameters.getParameter ("dirt")->setValueNotifyingHost (0.1f);
    processor->parameters.getParameter ("dirt")->endChangeGesture();
    pumpMessages (50);
    rightClick (bar.undoButton);
    EXPECT_EQ (openMenuWindow(), nullptr);
    // The change to 0.1 is the latest one, so an undo set off by the right-click would have moved
    // dirt away from it.
    EXPECT_FLOAT_EQ (value ("dirt"), 0.1f);
}

// The host or the player may close the window while one of its menus is open: the menu goes with
// it, where the framework would leave it on the screen with nothing behind it.
TEST_F (MidiLearnTest, EveryMenuClosesWithTheWindow)
{
    // A lambda cannot name itself, so it receives itself as self in order to recurse. The search
    // is depth first and returns null if no button has the text.
    const auto findButton = [] (juce::Component& c, const juce::String& text, auto& self) -> juce::Button*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;
            if (auto* found = self (*child, text, self))
                return found;
        }
        return nullptr;
    };
    const auto clickButton = [this] (juce::Button& button)
    {
        button.triggerClick();
        for (int i = 0; i < 50 && openMenuWindow() == nullptr; ++i)
            pumpMessages (10);
    };

    // Each entry is a function that looks up its control when run, because the editor is rebuilt
    // on each pass and a stored pointer would dangle.
    const std::vector<std::pair<const char*, std::function<void()>>> menus = {
        { "learn", [this] { rightClick (EditorInspector (*editor).slider ("DIRT")); } },
        { "presets", [&] { clickButton (EditorInspector (*editor).presetsButton()); } },
        { "recent cabinets", [&]
          {
              editor->setView (BrakkorEditor::effectsView);
              auto* recent = findButton (*editor, "RECENT", findButton);
              ASSERT_NE (recent, nullptr);
              clickButton (*recent);
          } },
    };

    for (const auto& [name, openMenu] : menus)
    {
        SCOPED_TRACE (name);
        TearDown();
        open (juce::AudioProcessor::wrapperType_Standalone);
        takeTheFocus (*editor);
        openMenu();
        ASSERT_NE (openMenuWindow(), nullptr) << "no menu opened";
        // The editor is destroyed while its menu is open; processor and foot control stay alive,
        // so the window alone is what closes it.
        editor = nullptr;
        EXPECT_TRUE (waitForMenusToClose());
    }
}

TEST_F (MidiLearnTest, ThePluginsWindowsHaveNoMenu)
{
    // SetUp has already opened the standalone form, which must be gone before the plugin form
    // takes its place.
    TearDown();
    open (juce::AudioProcessor::wrapperType_VST3);
    auto& dirt = EditorInspector (*editor).slider ("DIRT");
    rightClick (dirt);
    EXPECT_EQ (openMenuWindow(), nullptr);
    EXPECT_EQ (foot->getLearning(), "");
}

TEST_F (MidiLearnTest, WithoutFootControlTheMenuIsEmpty)
{
    // Processor and editor stay, so the calls below run with a live window but no foot control to
    // act on.
    foot = nullptr;
    EXPECT_EQ (MidiLearn::createMenu ("dirt").getNumItems(), 0);
    MidiLearn::menuFinished ("dirt", MidiLearn::learnId); // the program quit while it was open
    rightClick (EditorInspector (*editor).slider ("DIRT"));
    EXPECT_EQ (openMenuWindow(), nullptr);
}
