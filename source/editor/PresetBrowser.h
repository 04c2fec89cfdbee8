#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OwnedMenu.h"
#include "processor/PresetFolder.h"

#include <functional>
#include <memory>
#include <vector>

class BrakkorProcessor;
class CurrentPreset;

// The current preset's name, shortened with an ellipsis where it does not fit, and the mark of
// changed settings after it, which stays in view however long the name.
class PresetNameDisplay : public juce::Component
{
public:
    PresetNameDisplay();
    void show (const juce::String& name, bool modified);
    // The name and the mark, as shown when there is room: "Solo *".
    juce::String getText() const { return name + (modified ? " *" : ""); }
    void paint (juce::Graphics&) override;

private:
    juce::String name;
    bool modified = false;
};

// The PRESETS menu and what hangs off it: the factory presets, the user's presets from the
// shared folder (read anew on every opening), saving, renaming and deleting them, and the
// current preset's name in the top bar. Its dialogs are components on the board, shown without
// a modal loop; each answer arrives in a callback.
class PresetBrowser : private juce::ChangeListener,
                      private juce::FocusChangeListener
{
public:
    PresetBrowser (BrakkorProcessor&, juce::Component& board, juce::Component& menuButton);
    ~PresetBrowser() override;

    // Factory presets keep their ids 1 to N; the commands and the user presets come after.
    enum ItemIds
    {
        saveAsId = 10001,
        saveId,
        renameId,
        deleteId,
        showFolderId,
        firstUserPresetId = 20001
    };

    // The factory presets alone, ids 1 to N in table order; the current one ticked.
    static juce::PopupMenu createFactoryMenu (const CurrentPreset* current = nullptr);
    // Built anew from the folder; remembers which user preset each id stands for.
    juce::PopupMenu createMenu();
    void showMenu();
    void menuFinished (int result);

    void askForNewName (const juce::String& typed = {}, const juce::String& reason = {});
    void saveOverCurrent();
    void askForRename (const juce::String& typed = {}, const juce::String& reason = {});
    void askToDelete();
    void showFolder();

    // Loads the preset `direction` (+1, -1) places from the current one in the menu's order;
    // a refusal is told in a message.
    void stepPreset (int direction);

    // The name in the top bar: the current preset's, with " *" while settings differ from it.
    PresetNameDisplay& getNameDisplay() noexcept { return nameDisplay; }
    // The dialog on screen (name entry, question or message), or nullptr.
    juce::AlertWindow* getDialog() const noexcept { return dialog.get(); }
    // What the last dialog said (a reason, a question, a refusal).
    const juce::String& getLastMessage() const noexcept { return lastMessage; }

    // Opens the folder in the desktop's file manager; tests look instead.
    std::function<void (const juce::File&)> revealFolder = openInFileManager;
    static void openInFileManager (const juce::File& folder);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void globalFocusChanged (juce::Component* focused) override;
    void updateNameDisplay();
    void addUserPresets (juce::PopupMenu& target, const presetfolder::Listing& listing);
    void showDialog (std::unique_ptr<juce::AlertWindow> window, std::function<void (int, juce::String)> onAnswer);
    void showMessage (const juce::String& message);
    void askToReplace (const juce::String& name);
    void saveAs (const juce::String& name);

    BrakkorProcessor& processor;
    juce::Component& board;
    juce::Component& menuButton;
    PresetNameDisplay nameDisplay;
    std::vector<presetfolder::Entry> listed;
    std::unique_ptr<juce::AlertWindow> dialog;
    juce::String lastMessage;
    OwnedMenu menu;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBrowser)
    JUCE_DECLARE_NON_COPYABLE (PresetBrowser)
};
