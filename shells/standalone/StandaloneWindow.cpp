/*
 * Builds the standalone window's options menu and its audio/MIDI settings dialog. Choosing the
 * first menu item creates the dialog's content around the plug-in holder's device manager and
 * hands it to a dialog that runs on its own; the other items go back to the framework. While a
 * JACK input is present, the content polls it once a second and rebuilds its rows when the list of
 * sources changes. Height flows upward: the device selector picks its own, and the content resizes
 * itself to fit.
 */
#include "StandaloneWindow.h"

#if JUCE_LINUX
 #include "JackMidiInput.h"
#endif

namespace
{
// The framework's settings (the feedback guard, the device selector with its MIDI inputs) with
// the JACK MIDI sources below them, each a tick box that connects it to the program's port.
class SettingsContent : public juce::Component,
                        private juce::Timer
{
public:
    SettingsContent (juce::StandalonePluginHolder& h, JackMidiInput* jackMidi, int maxInputs, int maxOutputs)
        : holder (h),
          jack (jackMidi),
          deviceSelector (h.deviceManager, 0, maxInputs, 0, maxOutputs, true,
                          h.processor != nullptr && h.processor->producesMidi(), true, false)
    {
        setOpaque (true);
        muteButton.setClickingTogglesState (true);
        // Shares the holder's value rather than copying it, so a click changes the mute at once
        // and a change made elsewhere shows here.
        muteButton.getToggleStateValue().referTo (holder.shouldMuteInput);
        addAndMakeVisible (deviceSelector);
        if (holder.getProcessorHasPotentialFeedbackLoop())
        {
            addAndMakeVisible (muteButton);
            addAndMakeVisible (muteLabel);
            muteLabel.attachToComponent (&muteButton, true);
        }
        if (jack != nullptr)
        {
            addAndMakeVisible (jackLabel);
            addAndMakeVisible (jackNote);
            jackNote.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId).withAlpha (0.6f));
            // Filled once here so that the first layout already counts the rows; the timer then
            // follows sources that come and go.
            refreshSources();
            startTimer (1000);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        // Placing the selector below makes it change its height and report back through
        // childBoundsChanged; the flag stops that from starting another resize.
        const juce::ScopedValueSetter<bool> scope (isResizing, true);
        auto r = getLocalBounds();
        const int item = deviceSelector.getItemHeight();
        if (holder.getProcessorHasPotentialFeedbackLoop())
        {
            auto extra = r.removeFromTop (item);
            // With an item height of 24 the button spans 12 to 36, exactly the 24 + 12 taken off
            // the top; the strip itself only supplies the widths.
            muteButton.setBounds (extra.proportionOfWidth (0.35f), item / 2, extra.proportionOfWidth (0.6f), item);
            r.removeFromTop (item / 2);
        }
        // The selector fits its height to what it shows.
        deviceSelector.setBounds (r.withTrimmedBottom (jackHeight()));

        if (jack == nullptr)
            return;
        juce::Rectangle<int> row (proportionOfWidth (0.35f), deviceSelector.getBottom() + item / 2, proportionOfWidth (0.6f), item);
        juce::Component* first = &jackNote;
        jackNote.setVisible (toggles.isEmpty());
        if (toggles.isEmpty())
            jackNote.setBounds (row);
        for (auto* t : toggles)
        {
            t->setBounds (row);
            row.translate (0, item + 4);
        }
        if (! toggles.isEmpty())
            first = toggles.getFirst();
        jackLabel.attachToComponent (first, true);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (! isResizing && child == &deviceSelector)
            setToRecommendedSize();
    }

    // Keeps the width and derives the height, so the selector must have been laid out at the final
    // width before its height means anything.
    void setToRecommendedSize()
    {
        const int item = deviceSelector.getItemHeight();
        const int top = holder.getProcessorHasPotentialFeedbackLoop() ? item + item / 2 : 0;
        setSize (getWidth(), top + deviceSelector.getHeight() + jackHeight());
    }

private:
    int jackHeight() const
    {
        if (jack == nullptr)
            return 0;
        const int item = deviceSelector.getItemHeight();
        // The note takes one row when there are no sources. With an item height of 24, three
        // sources need 3 * 28 + 24 = 108: half an item above the rows and half below.
        return juce::jmax (1, toggles.size()) * (item + 4) + item;
    }

    void timerCallback() override { refreshSources(); }

    void refreshSources()
    {
       #if JUCE_LINUX
        const auto sources = jack->getSources();
        // Rebuilding only on a change keeps the buttons alive between polls, so a click under way
        // is not lost.
        if (sources != shown)
        {
            shown = sources;
            toggles.clear();
            for (const auto& source : sources)
            {
                auto* t = toggles.add (std::make_unique<juce::ToggleButton> (source));
                // The name is captured by value, as the list it came from is replaced at a later
                // poll.
                t->onClick = [this, t, source] { jack->setConnected (source, t->getToggleState()); };
                addAndMakeVisible (t);
            }
            jackNote.setText (jack->isOpen() ? "(no JACK MIDI sources)" : "(JACK is not running)", juce::dontSendNotification);
            setToRecommendedSize();
            // setSize lays out nothing when the size stays the same, as when one source replaces
            // another or the note, so the new buttons are placed explicitly.
            resized();
        }
        // Ticks follow the real connections, including those changed outside the dialog. No
        // notification is sent, or each poll would run onClick and record a choice the player
        // never made.
        for (int i = 0; i < toggles.size(); ++i)
            toggles[i]->setToggleState (jack->isConnected (shown[i]), juce::dontSendNotification);
       #endif
    }

    juce::StandalonePluginHolder& holder;
    JackMidiInput* jack;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label muteLabel { "Feedback Loop:", "Feedback Loop:" };
    juce::ToggleButton muteButton { "Mute audio input" };
    juce::Label jackLabel { "JACK MIDI inputs:", "JACK MIDI inputs:" };
    juce::Label jackNote;
    juce::OwnedArray<juce::ToggleButton> toggles;
    // Same order as toggles: entry i names the source of button i.
    juce::StringArray shown;
    bool isResizing = false;
};
} // namespace

BrakkorStandaloneWindow::BrakkorStandaloneWindow (const juce::String& title, juce::PropertySet* settings, JackMidiInput* jack)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    settings, false, juce::String(), nullptr,
                                    juce::Array<juce::StandalonePluginHolder::PluginInOuts>()),
      jackMidi (jack)
{
}

BrakkorStandaloneWindow::~BrakkorStandaloneWindow()
{
    // The dialog refers to the device manager and the JACK input, which go soon after.
    delete settingsDialog.getComponent();
}

// The framework's menu, item for item; only the first opens the dialog above.
void BrakkorStandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu m;
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));

    // The menu returns at once and the window may be gone when the answer comes, hence the safe
    // pointer. Result 0 means the menu was dismissed.
    m.showMenuAsync (juce::PopupMenu::Options(), [window = juce::Component::SafePointer<BrakkorStandaloneWindow> (this)] (int result) {
        if (window == nullptr || result == 0)
            return;
        if (result == 1)
            window->showSettingsDialog();
        else
            window->handleMenuResult (result);
    });
}

void BrakkorStandaloneWindow::showSettingsDialog()
{
    auto& holder = *pluginHolder;
    int maxInputs = 0, maxOutputs = 0;
    // A missing bus leaves the maximum at 0, so no channels of that direction are offered; a
    // stereo default layout gives 2.
    if (auto* bus = holder.processor->getBus (true, 0))
        maxInputs = juce::jmax (0, bus->getDefaultLayout().size());
    if (auto* bus = holder.processor->getBus (false, 0))
        maxOutputs = juce::jmax (0, bus->getDefaultLayout().size());

    auto content = std::make_unique<SettingsContent> (holder, jackMidi, maxInputs, maxOutputs);
    // The 550 is provisional: this gives the selector its width, and the next call replaces the
    // height with what the contents need.
    content->setSize (500, 550);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned (content.release());
    o.dialogTitle = TRANS ("Audio/MIDI Settings");
    o.dialogBackgroundColour = o.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    // The dialog deletes itself when closed, which clears this pointer; the destructor then has
    // nothing to delete.
    settingsDialog = o.launchAsync();
}
