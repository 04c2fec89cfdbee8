#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OwnedMenu.h"
#include "processor/CabinetChoice.h"

class BrakkorProcessor;

// The last few cabinet files the player picked, newest first, kept in a small text file (one
// path a line) beside the user's other Brakkor data.
class RecentCabinets
{
public:
    static constexpr int maxFiles = 8;

    explicit RecentCabinets (juce::File listFile);

    const juce::StringArray& getPaths() const noexcept { return paths; }
    void add (const juce::File& file); // moves it to the front and saves the list

    // Where every window keeps the list; tests point it elsewhere.
    static juce::File defaultListFile();
    static void setDefaultListFile (const juce::File&);

private:
    juce::File listFile;
    juce::StringArray paths;
};

// The cabinet board's body on the effects view: a row of segments (OFF, BUILT-IN, FILE), the
// LOAD and RECENT buttons, and a line that names the response in use or says why a file was
// refused. A file is picked with the framework's asynchronous chooser, from the Recent list or
// by dropping it on the board; it is read here, on the message thread, and only when picked.
class CabinetPanel : public juce::Component,
                     public juce::FileDragAndDropTarget,
                     private juce::ChangeListener
{
public:
    static constexpr int preferredWidth = 296;

    explicit CabinetPanel (BrakkorProcessor&);
    ~CabinetPanel() override;

    // The segment under each choice: 0 Off, 1 Built-in, 2 the user's file.
    void selectSegment (int index);
    int getSelectedSegment() const;
    juce::Rectangle<int> getSegmentBounds (int index) const;

    // Reads a file and makes it the cabinet, or shows why it is refused and changes nothing.
    // Returns whether it was taken.
    bool loadFile (const juce::File&);

    // The line under the segments: the file's name, "Built-in response", "No cabinet", or a
    // refusal ("Bad.wav is silent").
    juce::String getStatusText() const { return status; }
    bool isShowingRefusal() const noexcept { return refused; }
    // What the name plate shows: the status, and after a refusal the cabinet still in use below
    // it ("Still in use: Big Box.wav", "Still no cabinet").
    juce::StringArray getPlateLines() const;

    const RecentCabinets& getRecent() const noexcept { return recent; }
    juce::PopupMenu createRecentMenu() const;
    void recentMenuFinished (int result);
    void showFileChooser();

    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getRecentButton() noexcept { return recentButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showChoice();
    juce::Rectangle<int> segmentArea() const;

    BrakkorProcessor& processor;
    RecentCabinets recent { RecentCabinets::defaultListFile() };
    juce::TextButton loadButton { "LOAD" }, recentButton { "RECENT" };
    std::unique_ptr<juce::FileChooser> chooser;
    OwnedMenu recentMenu;
    CabinetChoice lastFile; // the file choice that FILE returns to
    juce::String status;
    juce::String inUse; // the name of the response that runs, empty for none
    bool refused = false;
    bool dragOver = false;

    JUCE_DECLARE_NON_COPYABLE (CabinetPanel)
};
