/*
 * Gives tagged controls a context menu for binding them to MIDI controllers. A control carries its
 * parameter ID as a component property; a popup click anywhere under the board is traced back to
 * that ID, which createMenu() uses to build the items and menuFinished() to apply the choice to
 * the foot control.
 */
#include "editor/MidiLearn.h"

#include "processor/FootControl.h"

namespace
{
constexpr const char* parameterIdProperty = "parameterId";
}

void MidiLearn::tag (juce::Component& control, const juce::String& parameterId)
{
    control.getProperties().set (parameterIdProperty, parameterId);
}

// Walks up from the clicked component, since the click may land on a child of the tagged control.
// The nearest tag wins; the board itself is not examined, and no tag gives an empty ID.
juce::String MidiLearn::findParameter (juce::Component* component, const juce::Component& board)
{
    for (auto* c = component; c != nullptr && c != &board; c = c->getParentComponent())
        if (const auto* id = c->getProperties().getVarPointer (parameterIdProperty))
            return id->toString();
    return {};
}

MidiLearn::MidiLearn (juce::Component& boardToWatch) : board (boardToWatch)
{
    // The true also delivers clicks on nested children, so controls need no listener of their own.
    board.addMouseListener (this, true);
}

MidiLearn::~MidiLearn() { board.removeMouseListener (this); }

juce::PopupMenu MidiLearn::createMenu (const juce::String& parameterId)
{
    juce::PopupMenu menu;
    auto* foot = FootControl::getInstance();
    // An empty menu tells mouseDown() to show nothing.
    if (foot == nullptr || parameterId.isEmpty())
        return menu;

    const int controller = foot->getController (parameterId);
    // Controller 0 counts as assigned; only a negative number means none.
    if (controller >= 0)
        menu.addSectionHeader ("MIDI CC " + juce::String (controller));
    menu.addItem (learnId, "Learn MIDI CC", true, foot->getLearning() == parameterId);
    menu.addItem (forgetId, "Forget", controller >= 0);

    juce::PopupMenu channels;
    channels.addItem (firstChannelId, "Omni", true, foot->getChannel() == 0);
    for (int ch = 1; ch <= 16; ++ch)
        channels.addItem (firstChannelId + ch, juce::String (ch), true, foot->getChannel() == ch);
    menu.addSeparator();
    menu.addSubMenu ("MIDI Channel", channels);
    return menu;
}

void MidiLearn::menuFinished (const juce::String& parameterId, int result)
{
    // The foot control may have gone while the menu was open (the program quit).
    auto* foot = FootControl::getInstance();
    // A result of 0 means the menu was dismissed, so no item may use that ID.
    if (foot == nullptr || result == 0)
        return;

    if (result == learnId)
    {
        // Choosing it again while it waits for a pedal takes it back.
        if (foot->getLearning() == parameterId)
            foot->cancelLearning();
        else
            foot->startLearning (parameterId);
    }
    else if (result == forgetId)
    {
        foot->forget (parameterId);
    }
    else if (result >= firstChannelId && result <= firstChannelId + 16)
    {
        // The offset is the channel itself: 0 for Omni, 10 for channel 10. The other item IDs must
        // stay outside these 17 values.
        foot->setChannel (result - firstChannelId);
    }
}

void MidiLearn::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    const auto id = findParameter (e.eventComponent, board);
    auto items = createMenu (id);
    if (items.getNumItems() == 0)
        return;

    // The callback holds its own copy of the ID and not this object, so it does not depend on the
    // object still existing.
    menu.show (items, juce::PopupMenu::Options().withTargetComponent (e.eventComponent),
               [id] (int result) { menuFinished (id, result); });
}
