/*
 * Shows the current preset's name and runs the preset menu with the dialogs that follow from it. A
 * menu is built from the factory and user presets, its result id is turned back into a preset or
 * an action, and the processor-side functions do the work and return an error text, empty on
 * success. Menu and dialogs answer asynchronously, so their callbacks hold a weak reference to the
 * browser and do nothing once it is gone. One dialog exists at a time, owned by the browser. The
 * list of user presets filled while building the menu gives the ids their meaning, so it must stay
 * unchanged until the result is handled.
 */
#include "editor/PresetBrowser.h"
#include "processor/PresetSteps.h"

#include "editor/EditorFonts.h"
#include "editor/PanelLook.h"
#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetNames.h"
#include "processor/UserPresets.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
// Answers are compared with this value alone, so Cancel's 0 and any other result count as a
// refusal.
constexpr int okResult = 1;

std::unique_ptr<juce::AlertWindow> makeDialog (const juce::String& title, const juce::String& message)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff0c0908));
    window->setColour (juce::AlertWindow::textColourId, EditorPalette::cream);
    window->setColour (juce::AlertWindow::outlineColourId, EditorPalette::accentRed.withAlpha (0.6f));
    return window;
}

// The field's id "name" is also how showDialog and globalFocusChanged find it; dialogs without
// such a field are treated as plain questions.
std::unique_ptr<juce::AlertWindow> makeNameDialog (const juce::String& title, const juce::String& prompt,
                                                   const juce::String& typed, const juce::String& okText)
{
    auto window = makeDialog (title, prompt);
    window->addTextEditor ("name", typed, {});
    if (auto* editor = window->getTextEditor ("name"))
        editor->setInputRestrictions (presetnames::maxLength + 20); // long enough to be told why
    window->addButton (okText, okResult, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

std::unique_ptr<juce::AlertWindow> makeQuestion (const juce::String& title, const juce::String& question,
                                                 const juce::String& yesText)
{
    auto window = makeDialog (title, question);
    window->addButton (yesText, okResult, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}
} // namespace

// Clicks pass through to whatever lies beneath the name.
PresetNameDisplay::PresetNameDisplay() { setInterceptsMouseClicks (false, false); }

void PresetNameDisplay::show (const juce::String& newName, bool isModified)
{
    // Repaints only on a real difference, as a change message may arrive without the name or the
    // flag having changed.
    if (newName == name && isModified == modified)
        return;
    name = newName;
    modified = isModified;
    repaint();
}

void PresetNameDisplay::paint (juce::Graphics& g)
{
    if (name.isEmpty())
        return;
    g.setFont (makeFont (11.0f));
    g.setColour (EditorPalette::cream);

    auto area = getLocalBounds().toFloat();
    if (modified)
    {
        g.setColour (EditorPalette::accentRed);
        // The star takes its 9 units off the right before the name is centred in the rest, so the
        // two cannot overlap. In a width of 100 the name gets 91, and is shortened with an
        // ellipsis if it needs more.
        g.drawText ("*", area.removeFromRight (9.0f), juce::Justification::centredRight, false);
        g.setColour (EditorPalette::cream);
    }
    g.drawText (name, area, juce::Justification::centred, true);
}

PresetBrowser::PresetBrowser (BrakkorProcessor& p, juce::Component& boardToUse, juce::Component& button)
    : processor (p), board (boardToUse), menuButton (button)
{
    processor.getCurrentPreset().addChangeListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The listener only hears of later changes, so the preset already loaded is shown here.
    updateNameDisplay();
}

PresetBrowser::~PresetBrowser()
{
    // The listeners go before the dialog, so that the focus change caused by closing it is not
    // reported to an object being destroyed.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    processor.getCurrentPreset().removeChangeListener (this);
    dialog.reset();
}

void PresetBrowser::changeListenerCallback (juce::ChangeBroadcaster*) { updateNameDisplay(); }

// The menu a dialog was chosen from gives the focus back to the PRESETS button as it closes,
// after the dialog's field took it; while a name dialog is up, keys typed into this window
// belong to its field (Tab between the dialog's own buttons still works).
void PresetBrowser::globalFocusChanged (juce::Component* focused)
{
    // Also ends the chain that grabKeyboardFocus below sets off: the focus then lies inside the
    // dialog, and the next call returns here.
    if (dialog == nullptr || focused == nullptr || dialog->isParentOf (focused))
        return;
    // Only a field in the same top-level window pulls the focus back, so typing in another window
    // is left alone.
    if (auto* field = dialog->getTextEditor ("name");
        field != nullptr && field->isShowing() && focused->getTopLevelComponent() == dialog->getTopLevelComponent())
        field->grabKeyboardFocus();
}

void PresetBrowser::updateNameDisplay()
{
    const auto& current = processor.getCurrentPreset();
    nameDisplay.show (current.getName(), current.isModified());
}

void PresetBrowser::stepPreset (int direction)
{
    if (auto error = presetsteps::step (processor, direction); error.isNotEmpty())
        showMessage (error);
}

// Calls itself for each subfolder, subfolders before the folder's own presets. Ids count through
// the whole tree because they come from the shared listed: two presets in a subfolder and one
// beside it get firstUserPresetId + 0, + 1 and + 2.
void PresetBrowser::addUserPresets (juce::PopupMenu& target, const presetfolder::Listing& listing)
{
    const auto& current = processor.getCurrentPreset();
    // Ticked by relative path, not by name, since presets in different folders may share a name.
    const auto tickedPath = current.isUser() ? current.getRelativePath() : juce::String();
    for (const auto& folder : listing.folders)
    {
        juce::PopupMenu sub;
        addUserPresets (sub, folder);
        target.addSubMenu (folder.name, sub);
    }
    for (const auto& entry : listing.presets)
    {
        target.addItem (firstUserPresetId + (int) listed.size(), entry.name, true,
                      tickedPath.isNotEmpty() && entry.relativePath == tickedPath);
        // Must follow addItem: the id is the size before the entry goes in, which is the entry's
        // own index.
        listed.push_back (entry);
    }
}

// Without a current preset nothing is ticked. A user preset that shares a factory name does not
// tick the factory one, because the kind is tested as well.
juce::PopupMenu PresetBrowser::createFactoryMenu (const CurrentPreset* current)
{
    juce::PopupMenu menu;
    const auto& presets = getFactoryPresets();
    const bool factory = current != nullptr && current->getKind() == CurrentPreset::Kind::factory;
    const auto name = factory ? current->getName() : juce::String();

    // Item ids start at 1: 0 is what a dismissed menu returns. The preset in use is ticked.
    for (size_t i = 0; i < presets.size(); ++i)
        menu.addItem ((int) i + 1, presets[i].name, true, factory && name == presets[i].name);

    return menu;
}

juce::PopupMenu PresetBrowser::createMenu()
{
    auto items = createFactoryMenu (&processor.getCurrentPreset());

    items.addSeparator();
    // Emptied before each build, so that ids start again at firstUserPresetId and match this menu
    // alone.
    listed.clear();
    const auto listing = presetfolder::list();
    if (listing.isEmpty())
        items.addItem (-1, "No user presets yet", false);
    else
        addUserPresets (items, listing);

    const auto& current = processor.getCurrentPreset();
    const bool user = current.isUser();
    items.addSeparator();
    items.addItem (saveAsId, "Save Preset As...");
    if (user && current.isModified())
        items.addItem (saveId, "Save");
    // Rename and Delete stay visible but disabled for a preset that is not the user's, whereas
    // Save appears only when there are changes to a user preset.
    items.addItem (renameId, "Rename...", user);
    items.addItem (deleteId, "Delete...", user);
    items.addItem (showFolderId, "Show Preset Folder");
    return items;
}

void PresetBrowser::showMenu()
{
    menu.show (createMenu(), juce::PopupMenu::Options().withTargetComponent (&menuButton),
               [weak = juce::WeakReference<PresetBrowser> (this)] (int result)
               {
                   if (weak != nullptr)
                       weak->menuFinished (result);
               });
}

// Tests the ranges in turn: 1 to numFactory, then the user presets, then the actions. With 12
// factory presets, 12 loads index 11. The action ids must lie outside both ranges, or a preset
// would be loaded instead.
void PresetBrowser::menuFinished (int result)
{
    const int numFactory = (int) getFactoryPresets().size();
    if (result > 0 && result <= numFactory)
        return userpresets::loadFactory (processor, result - 1);

    // The upper bound guards the index into listed; an id beyond it goes on to the switch.
    if (result >= firstUserPresetId && result - firstUserPresetId < (int) listed.size())
    {
        if (auto error = userpresets::load (processor, listed[(size_t) (result - firstUserPresetId)]); error.isNotEmpty())
            showMessage (error);
        return;
    }

    // A dismissed menu returns 0 and ends in the default case.
    switch (result)
    {
        case saveAsId:     askForNewName(); break;
        case saveId:       saveOverCurrent(); break;
        case renameId:     askForRename(); break;
        case deleteId:     askToDelete(); break;
        case showFolderId: showFolder(); break;
        default:           break;
    }
}

void PresetBrowser::showDialog (std::unique_ptr<juce::AlertWindow> window, std::function<void (int, juce::String)> onAnswer)
{
    // Takes ownership and destroys a dialog that is still up. The last argument of enterModalState
    // is false for this reason: the modal manager must not delete the window as well.
    dialog = std::move (window);
    board.addAndMakeVisible (*dialog);
    dialog->setCentrePosition (board.getLocalBounds().getCentre());
    auto* shown = dialog.get();
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [weak = juce::WeakReference<PresetBrowser> (this), shown, onAnswer] (int result)
                                 {
                                     // A callback from a dialog that has since been replaced or
                                     // closed is dropped here. The pointer is compared before it
                                     // is used, as its window may no longer exist.
                                     if (weak == nullptr || weak->dialog.get() != shown)
                                         return;
                                     // Read before the reset, which destroys the field. A dialog
                                     // without the field gives an empty string.
                                     const auto typed = shown->getTextEditorContents ("name");
                                     // The answer may open the next dialog; this one goes first.
                                     weak->dialog.reset();
                                     // The answers capture a plain this; the weak reference tested
                                     // above is what ensures that the browser still exists.
                                     onAnswer (result, typed);
                                 }),
                             false);

    // The name field takes the keys at once: typing replaces the suggestion, Enter answers with
    // the dialog's first button and Escape cancels.
    if (auto* field = dialog->getTextEditor ("name"))
    {
        // Comes after addAndMakeVisible, since only a showing component can take the focus, and
        // after enterModalState, which gives the focus to the dialog itself.
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

void PresetBrowser::showMessage (const juce::String& message)
{
    lastMessage = message;
    auto window = makeDialog ("Presets", message);
    window->addButton ("OK", okResult, juce::KeyPress (juce::KeyPress::returnKey));
    showDialog (std::move (window), [] (int, juce::String) {});
}

// Without a reason it suggests the current name. With one it is a second try: the reason becomes
// the prompt and the rejected text stays in the field for correction.
void PresetBrowser::askForNewName (const juce::String& typed, const juce::String& reason)
{
    lastMessage = reason;
    const auto suggestion = reason.isNotEmpty() ? typed : processor.getCurrentPreset().getName();
    showDialog (makeNameDialog ("Save Preset As", reason.isNotEmpty() ? reason : "Name of the preset:", suggestion, "Save"),
                [this] (int result, juce::String name)
                {
                    if (result != okResult)
                        return;
                    // Validity comes first, so only an acceptable name is looked up among the
                    // existing presets. A default File from findExisting means that the name is
                    // free.
                    if (auto why = presetnames::whyInvalid (name); why.isNotEmpty())
                        return askForNewName (name, why);
                    if (userpresets::findExisting (name) != juce::File())
                        return askToReplace (name);
                    saveAs (name);
                });
}

void PresetBrowser::askToReplace (const juce::String& name)
{
    lastMessage = "A preset named \"" + name + "\" exists already. Replace it?";
    showDialog (makeQuestion ("Save Preset As", lastMessage, "Replace"),
                [this, name] (int result, juce::String)
                {
                    if (result == okResult)
                        saveAs (name);
                });
}

// The dialogs get here with a name that passed whyInvalid and, if it was taken, after Replace was
// chosen.
void PresetBrowser::saveAs (const juce::String& name)
{
    if (auto error = userpresets::saveAs (processor, name); error.isNotEmpty())
        showMessage (error);
}

void PresetBrowser::saveOverCurrent()
{
    if (auto error = userpresets::save (processor); error.isNotEmpty())
        showMessage (error);
}

void PresetBrowser::askForRename (const juce::String& typed, const juce::String& reason)
{
    const auto& current = processor.getCurrentPreset();
    if (! current.isUser())
        return;
    lastMessage = reason;
    showDialog (makeNameDialog ("Rename Preset", reason.isNotEmpty() ? reason : "New name of \"" + current.getName() + "\":",
                                reason.isNotEmpty() ? typed : current.getName(), "Rename"),
                [this] (int result, juce::String name)
                {
                    // Confirming the unchanged name counts as a cancel, so nothing is renamed onto
                    // itself.
                    if (result != okResult || name == processor.getCurrentPreset().getName())
                        return;
                    // There is no separate name check here: the error from rename becomes the
                    // prompt of the reopened dialog, until it succeeds or the user cancels.
                    if (auto error = userpresets::rename (processor, name); error.isNotEmpty())
                        askForRename (name, error);
                });
}

void PresetBrowser::askToDelete()
{
    const auto& current = processor.getCurrentPreset();
    if (! current.isUser())
        return;
    lastMessage = "Delete the preset \"" + current.getName() + "\"? This cannot be undone.";
    showDialog (makeQuestion ("Delete Preset", lastMessage, "Delete"),
                [this] (int result, juce::String)
                {
                    if (result != okResult)
                        return;
                    if (auto error = userpresets::remove (processor); error.isNotEmpty())
                        showMessage (error);
                });
}

// The framework's own way on Linux hands the path to a shell, where a folder name with quotes or
// "$(" in it (from XDG_DATA_HOME) would run as a command: the path goes to xdg-open as one
// argument instead. The launcher is started twice removed, so that no zombie stays in the host.
void PresetBrowser::openInFileManager (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD
    // Built before the fork, because allocating in the child of a multithreaded process can
    // deadlock. It must also outlive argv, which points into it.
    const auto path = folder.getFullPathName().toStdString();
    const char* argv[] = { "xdg-open", path.c_str(), nullptr };
    const auto child = fork();
    // The child only starts a grandchild and exits. The grandchild is then adopted by the system,
    // which collects it when it ends.
    if (child == 0)
    {
        if (fork() == 0)
        {
            // Gives the launcher a session of its own, apart from the host's.
            setsid();
            execvp (argv[0], const_cast<char* const*> (argv));
        }
        // Reached by the child, and by the grandchild if execvp fails. _exit skips the host's exit
        // handlers, which must not run in a copy of its process.
        _exit (0);
    }
    // Collects the short-lived child, so the wait is brief. If fork failed with -1, there is
    // nothing to wait for.
    if (child > 0)
        waitpid (child, nullptr, 0);
   #else
    folder.startAsProcess();
   #endif
}

void PresetBrowser::showFolder()
{
    const auto folder = presetfolder::getFolder();
    // The folder may not exist before the first save, so it is created on demand; if that fails,
    // the user gets a message and nothing is opened.
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return showMessage ("The preset folder " + folder.getFullPathName().quoted() + " cannot be created.");
    revealFolder (folder);
}
