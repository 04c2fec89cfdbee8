#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OwnedMenu.h"

// The right-click menu of the standalone program's controls: learn the MIDI controller that
// moves the setting, forget it, and the channel the foot control listens to. Only the standalone
// program has one (the plug-ins' hosts map MIDI themselves); the controls look as before.
class MidiLearn : private juce::MouseListener
{
public:
    // Marks a control as the one that sets parameterId.
    static void tag (juce::Component& control, const juce::String& parameterId);
    // The parameter of the control at or above `component` inside `board`, or "".
    static juce::String findParameter (juce::Component* component, const juce::Component& board);

    // Listens to the right-clicks on the board and every control on it.
    explicit MidiLearn (juce::Component& board);
    ~MidiLearn() override;

    enum ItemIds
    {
        learnId = 1,
        forgetId,
        firstChannelId = 100 // omni; channels 1 to 16 follow
    };

    // The menu for one control, or an empty menu where there is no foot control.
    static juce::PopupMenu createMenu (const juce::String& parameterId);
    static void menuFinished (const juce::String& parameterId, int result);

private:
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component& board;
    OwnedMenu menu;
};
