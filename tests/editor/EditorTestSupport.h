#pragma once

#include <gtest/gtest.h>

#include "editor/BrakkorEditor.h"
#include "editor/EffectsView.h"
#include "editor/PresetBrowser.h"
#include "editor/TunerOverlay.h"
#include "editor/TopBar.h"
#include "processor/BrakkorProcessor.h"
#include "processor/PresetFolder.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <memory>

// Runs the message loop for a while: attachments, async menus and timers need it.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The menu window on screen, if one is open.
inline juce::Component* openMenuWindow()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    return modal->getNumModalComponents() > 0 ? modal->getModalComponent (0) : nullptr;
}

// Waits until every menu window has closed and its callback has run.
inline bool waitForMenusToClose()
{
    for (int i = 0; i < 100 && openMenuWindow() != nullptr; ++i)
        pumpMessages (20);
    pumpMessages (20);
    return openMenuWindow() == nullptr;
}

// Gives a window on the desktop the keyboard focus, as the player's click does, which makes this
// the foreground program: the framework closes a menu by itself while the program is in the
// background, which would hide a menu left open by mistake.
inline void takeTheFocus (juce::Component& window)
{
    for (int i = 0; i < 100 && ! juce::Process::isForegroundProcess(); ++i)
    {
        window.grabKeyboardFocus();
        pumpMessages (10);
    }
}

// Reads and sets the editor's private layout and animation state.
struct EditorInspector
{
    explicit EditorInspector (BrakkorEditor& e) : editor (e) {}

    BrakkorEditor::Board& board() { return editor.board; }
    juce::TextButton& viewButton() { return editor.viewButton; }
    juce::TextButton& collapseButton() { return editor.collapseButton; }
    juce::TextButton& presetsButton() { return editor.presetsButton; }
    juce::TextButton& effectsButton() { return editor.effectsButton; }
    EffectsView& effects() { return *editor.effects; }
    PresetBrowser& presetBrowser() { return *editor.presetBrowser; }
    TunerOverlay& tuner() { return *editor.tunerOverlay; }
    TopBar& topBar() { return *editor.topBarButtons; }
    LevelMeters& levelMeters() { return *editor.levelMeters; }
    juce::Slider& inputKnob() { return editor.inputKnob; }
    int baseWidth() const { return editor.baseWidth; }
    int baseHeight() const { return editor.baseHeight; }
    const juce::Image& backgroundImage() const { return editor.backgroundImage; }
    const juce::Image& grainImage() const { return editor.grainImage; }
    void dropBackground() { editor.backgroundImage = {}; }
    float inputLabelY() const { return BrakkorEditor::inputLabelY; }
    float inputLampY() const { return BrakkorEditor::inputLampY; }

    juce::Slider& slider (const juce::String& caption)
    {
        for (auto& knob : editor.knobs)
            if (knob.caption == caption)
                return knob.slider;
        ADD_FAILURE() << "no knob " << caption;
        return editor.knobs[0].slider;
    }

    const std::array<BrakkorEditor::Knob, 11>& knobs() const { return editor.knobs; }

    juce::RectangleList<int> animatedAreas() const { return editor.getAnimatedAreas(); }
    // What the frame loop repaints for the current state (the title band composed first).
    juce::RectangleList<int> frameAreas() { return editor.getFrameAreas(); }
    float glow() const { return editor.glow; }
    float flicker() const { return editor.flicker; }
    float sweep() const { return editor.sweep; }
    int flickerStep() const { return editor.flickerStep; }
    void seedFlicker (juce::int64 seed) { editor.random.setSeed (seed); }
    // Off: every frame paints the title band's layers instead of composing it from its pictures.
    void composeTitleBand (bool on) { editor.composesTitleBand = on; }
    void setAnimation (float glow, float flicker, float sweep)
    {
        editor.glow = glow;
        editor.flicker = flicker;
        editor.sweep = sweep;
    }

    BrakkorEditor& editor;
};

// A processor with its editor, shown nowhere but painted and clicked like a real one.
struct EditorFixture : public ::testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<BrakkorProcessor>();
        editor = std::make_unique<BrakkorEditor> (*processor);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    EditorInspector inspect() { return EditorInspector (*editor); }

    float plainValue (const char* id) const
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // The whole editor, as the window would show it.
    juce::Image paintEditor()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    std::unique_ptr<BrakkorProcessor> processor;
    std::unique_ptr<BrakkorEditor> editor;
};

// A window over a temporary preset folder, found through the environment as the product finds
// the real one.
struct PresetFolderFixture : public EditorFixture
{
    explicit PresetFolderFixture (const char* prefix) : folder (prefix) {}

    void SetUp() override
    {
        setenv (presetfolder::overrideVariable, folder.dir.getFullPathName().toRawUTF8(), 1);
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        unsetenv (presetfolder::overrideVariable);
    }

    testsupport::TempFolder folder;
};

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}
