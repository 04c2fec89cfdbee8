#include "editor/BrakkorEditor.h"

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

void BrakkorEditor::showPresetMenu()
{
    // The menu may outlive the editor (the host can close the window while it is open), so the
    // callback holds the editor only weakly.
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                                      [safeThis = juce::Component::SafePointer<BrakkorEditor> (this)] (int result)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->presetMenuFinished (result);
                                      });
}

void BrakkorEditor::presetMenuFinished (int result)
{
    if (result > 0)
        applyFactoryPreset (processor, result - 1);
}
