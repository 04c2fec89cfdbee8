#include "editor/BrakkorEditor.h"
#include "editor/PresetBrowser.h"

juce::PopupMenu BrakkorEditor::createPresetMenu (const CurrentPreset& current)
{
    return PresetBrowser::createFactoryMenu (&current);
}

// The menu may outlive the editor (the host can close the window while it is open); the browser
// goes with the editor, and the menu's late answer with it.
void BrakkorEditor::showPresetMenu() { presetBrowser->showMenu(); }

void BrakkorEditor::presetMenuFinished (int result) { presetBrowser->menuFinished (result); }
