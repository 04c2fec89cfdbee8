#include "editor/BrakkorEditor.h"
#include "editor/PresetBrowser.h"

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"

juce::PopupMenu BrakkorEditor::createPresetMenu()
{
    juce::PopupMenu menu;
    const auto& presets = getFactoryPresets();

    // Item ids start at 1: 0 is what a dismissed menu returns.
    for (size_t i = 0; i < presets.size(); ++i)
        menu.addItem ((int) i + 1, presets[i].name, true, false);

    return menu;
}

// The menu may outlive the editor (the host can close the window while it is open); the browser
// goes with the editor, and the menu's late answer with it.
void BrakkorEditor::showPresetMenu() { presetBrowser->showMenu(); }

void BrakkorEditor::presetMenuFinished (int result) { presetBrowser->menuFinished (result); }
