/*
 * Draws the cabinet selector and turns clicks, menu picks, chosen files and drops into changes of
 * the processor's cabinet setting. Each new file goes through loadFile, which either sets the
 * choice or leaves it alone and records a refusal. The setting is the source of truth: the panel
 * listens to it, and showChoice copies it into the state that paint and selectSegment read.
 * RecentCabinets keeps the paths of accepted files, feeds the Recent menu and gives the chooser
 * its starting folder.
 */
#include "editor/CabinetPanel.h"

#include "editor/EditorFonts.h"
#include "editor/PanelLook.h"
#include "editor/PanelParts.h"
#include "processor/BrakkorProcessor.h"

using namespace EditorPalette;

namespace
{
const char* const segmentNames[] = { "OFF", "BUILT-IN", "FILE" };
constexpr int numSegments = 3;
constexpr int rowHeight = 20;
constexpr int buttonWidth = 52;
constexpr int gap = 6;
const juce::Colour dark { 0xff0c0908 };

// An empty File means no override. The static is built on first use, so it does not depend on the
// order of static initialisation.
juce::File& listFileOverride()
{
    static juce::File file;
    return file;
}
} // namespace

//==============================================================================
RecentCabinets::RecentCabinets (juce::File file) : listFile (std::move (file))
{
    juce::StringArray lines;
    // A file of 64 KB or more is ignored as a whole, and the list then starts empty.
    if (listFile.existsAsFile() && listFile.getSize() < 64 * 1024)
        lines.addLines (listFile.loadFileAsString());
    // Blank and relative lines are dropped, the first of two equal paths wins, and the reading
    // order is kept, so the newest stays first.
    for (const auto& line : lines)
        if (juce::File::isAbsolutePath (line.trim()) && paths.size() < maxFiles)
            paths.addIfNotAlreadyThere (line.trim());
}

void RecentCabinets::add (const juce::File& file)
{
    // Removing first makes a repeated pick a move: A, B, C with C added becomes C, A, B.
    paths.removeString (file.getFullPathName());
    paths.insert (0, file.getFullPathName());
    while (paths.size() > maxFiles)
        paths.remove (paths.size() - 1);
    // If the folder cannot be made the save is skipped, and the new order lives only in memory.
    if (listFile.getParentDirectory().createDirectory())
        listFile.replaceWithText (paths.joinIntoString ("\n") + "\n");
}

juce::File RecentCabinets::defaultListFile()
{
    if (listFileOverride() != juce::File())
        return listFileOverride();
    return cabinetchoice::userFolder().getParentDirectory().getChildFile ("Recent Cabinets.txt");
}

void RecentCabinets::setDefaultListFile (const juce::File& file) { listFileOverride() = file; }

//==============================================================================
CabinetPanel::CabinetPanel (BrakkorProcessor& p) : processor (p)
{
    for (auto* button : { &loadButton, &recentButton })
    {
        button->setColour (juce::TextButton::buttonColourId, dark);
        button->setColour (juce::TextButton::textColourOffId, cream);
        button->setColour (juce::ComboBox::outlineColourId, accentRed.withAlpha (0.6f));
        addAndMakeVisible (*button);
    }
    loadButton.setTooltip ("Load a cabinet response (WAV)");
    loadButton.onClick = [this] { showFileChooser(); };
    recentButton.onClick = [this] {
        // The menu answers later, perhaps after the panel is gone; the pointer is null by then.
        juce::Component::SafePointer<CabinetPanel> safe (this);
        recentMenu.show (createRecentMenu(), juce::PopupMenu::Options().withTargetComponent (&recentButton),
                         [safe] (int result) {
                             if (safe != nullptr)
                                 safe->recentMenuFinished (result);
                         });
    };
    setRepaintsOnMouseActivity (true);

    processor.getCabinetSetting().addChangeListener (this);
    showChoice();
}

CabinetPanel::~CabinetPanel() { processor.getCabinetSetting().removeChangeListener (this); }

juce::Rectangle<int> CabinetPanel::segmentArea() const
{
    return { 0, 2, getWidth() - 2 * (buttonWidth + gap), rowHeight };
}

juce::Rectangle<int> CabinetPanel::getSegmentBounds (int index) const
{
    const auto area = segmentArea();
    // Both edges are rounded by the same formula, so neighbours meet without a gap: a width of 200
    // gives edges 0, 66, 133 and 200.
    return { area.getX() + index * area.getWidth() / numSegments, area.getY(),
             (index + 1) * area.getWidth() / numSegments - index * area.getWidth() / numSegments, area.getHeight() };
}

// The cast needs Kind's values to match the segment order: off 0, built-in 1, file 2.
int CabinetPanel::getSelectedSegment() const { return (int) processor.getCabinetSetting().get().kind; }

void CabinetPanel::selectSegment (int index)
{
    auto& setting = processor.getCabinetSetting();
    // Covers the immediate changes only: the chooser call returns at once, so a file picked there
    // gets its own scope in loadFile.
    const UndoHistory::Scope step (processor.getUndoHistory());
    // An index other than 0 or 1 means FILE, which reuses the remembered choice and opens the
    // chooser only when there is none.
    if (index == 0)
        setting.set ({});
    else if (index == 1)
        setting.set (CabinetChoice::builtIn());
    else if (lastFile.kind == CabinetChoice::Kind::file)
        setting.set (lastFile);
    else
        showFileChooser();
    // Also clears an old refusal when the setting stays as it was.
    showChoice();
}

bool CabinetPanel::loadFile (const juce::File& file)
{
    auto loaded = CabinetChoice::fromFile (file);
    // Leaves before the recent list and the setting are touched; inUse still names the running
    // response for the second plate line.
    if (loaded.error.isNotEmpty())
    {
        status = file.getFileName() + " " + loaded.error;
        refused = true;
        repaint();
        return false;
    }
    recent.add (file);
    const UndoHistory::Scope step (processor.getUndoHistory());
    processor.getCabinetSetting().set (std::move (loaded.choice));
    showChoice();
    return true;
}

void CabinetPanel::showFileChooser()
{
    const auto start = recent.getPaths().isEmpty() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                   : juce::File (recent.getPaths()[0]).getParentDirectory();
    // Held as a member because the chooser must outlive this call while its dialog is open.
    chooser = std::make_unique<juce::FileChooser> ("Choose a cabinet response", start, "*.wav;*.wave;*.WAV");
    juce::Component::SafePointer<CabinetPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->loadFile (fc.getResult());
                          });
}

juce::PopupMenu CabinetPanel::createRecentMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Recent");
    const auto& paths = recent.getPaths();
    for (int i = 0; i < paths.size(); ++i)
    {
        const juce::File file (paths[i]);
        // Ids start at 1 because a dismissed menu returns 0; files that no longer exist stay
        // listed but greyed out.
        menu.addItem (i + 1, file.getFileName() + "  (" + file.getParentDirectory().getFullPathName() + ")", file.existsAsFile());
    }
    if (paths.isEmpty())
        menu.addItem (-1, "No files yet", false);
    return menu;
}

void CabinetPanel::recentMenuFinished (int result)
{
    // Rejects 0 and -1, then undoes the id offset. The File is a separate copy, so add can reorder
    // the paths while loadFile uses it.
    if (result >= 1 && result <= recent.getPaths().size())
        loadFile (juce::File (recent.getPaths()[result - 1]));
}

void CabinetPanel::changeListenerCallback (juce::ChangeBroadcaster*) { showChoice(); }

void CabinetPanel::showChoice()
{
    const auto choice = processor.getCabinetSetting().get();
    // Kept when the choice moves to off or built-in, so that FILE can return to it.
    if (choice.kind == CabinetChoice::Kind::file)
        lastFile = choice;
    inUse = choice.kind == CabinetChoice::Kind::file      ? choice.fileName
            : choice.kind == CabinetChoice::Kind::builtIn ? juce::String ("Built-in response")
                                                          : juce::String();
    status = inUse.isEmpty() ? juce::String ("No cabinet") : inUse;
    // A change of the setting, from this panel or elsewhere, ends a refusal.
    refused = false;
    // The board's lamp and veil, drawn by the view, follow the choice.
    if (auto* view = getParentComponent())
        view->repaint();
    else
        repaint();
}

void CabinetPanel::resized()
{
    const auto area = segmentArea();
    loadButton.setBounds (area.getRight() + gap, area.getY(), buttonWidth, rowHeight);
    recentButton.setBounds (loadButton.getRight() + gap, area.getY(), buttonWidth, rowHeight);
}

void CabinetPanel::paint (juce::Graphics& g)
{
    const auto area = segmentArea().toFloat();
    g.setColour (dark);
    g.fillRoundedRectangle (area, 4.0f);

    const int selected = getSelectedSegment();
    const auto mouse = getMouseXYRelative();
    for (int i = 0; i < numSegments; ++i)
    {
        const auto r = getSegmentBounds (i).toFloat();
        PanelParts::drawSegment (g, r, segmentNames[i], i, selected, isMouseOver() && r.contains (mouse.toFloat()));
    }
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (accentRed.withAlpha (0.25f));
    g.drawRoundedRectangle (area.reduced (1.5f), 3.0f, 0.8f);

    // The name plate: what runs, or why a file was refused.
    const juce::Rectangle<float> plate (0.0f, area.getBottom() + 6.0f, (float) getWidth(), 30.0f);
    g.setColour (dark.withAlpha (0.85f));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (dragOver ? accentRed : accentRed.withAlpha (0.25f));
    g.drawRoundedRectangle (plate.reduced (0.5f), 4.0f, dragOver ? 1.6f : 0.8f);
    g.setFont (makeFont (9.5f));
    const auto textArea = plate.reduced (8.0f, 2.0f).toNearestInt();
    // The drop prompt hides a refusal only during the drag; refused is untouched, so the message
    // returns if the drag leaves.
    if (dragOver || ! refused)
    {
        g.setColour (cream.withAlpha (0.9f));
        g.drawFittedText (dragOver ? juce::String ("Drop a WAV file to load it") : status, textArea,
                          juce::Justification::centredLeft, 2, 0.85f);
        return;
    }
    // The refusal in red over the cabinet that still runs, a line each.
    const auto lines = getPlateLines();
    auto lower = textArea;
    const auto upper = lower.removeFromTop (lower.getHeight() / 2);
    g.setColour (accentRed.brighter (0.3f));
    g.drawFittedText (lines[0], upper, juce::Justification::centredLeft, 1, 0.85f);
    g.setColour (cream.withAlpha (0.9f));
    g.drawFittedText (lines[1], lower, juce::Justification::centredLeft, 1, 0.85f);
}

juce::StringArray CabinetPanel::getPlateLines() const
{
    // paint reads index 1 after a refusal, so the other branch must return two lines.
    if (! refused)
        return { status };
    return { status, inUse.isEmpty() ? juce::String ("Still no cabinet") : "Still in use: " + inUse };
}

void CabinetPanel::mouseDown (const juce::MouseEvent& e)
{
    for (int i = 0; i < numSegments; ++i)
        if (getSegmentBounds (i).contains (e.getPosition()))
            selectSegment (i);
}

// The count alone is checked here; loadFile judges the file itself once it is dropped.
bool CabinetPanel::isInterestedInFileDrag (const juce::StringArray& files) { return files.size() == 1; }

void CabinetPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void CabinetPanel::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void CabinetPanel::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    if (files.size() == 1)
        loadFile (juce::File (files[0]));
    // loadFile repaints by itself; this also removes the prompt after a drop that loads nothing.
    repaint();
}
