#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BrakkorProcessor;
class PresetBrowser;

// A small button of the top bar drawn as a sign rather than a word: undo, redo, bypass and the
// preset steps. Lit (the bypass on) like the EFFECTS button.
class GlyphButton : public juce::Button
{
public:
    enum class Glyph
    {
        undo,
        redo,
        bypass,
        previous,
        next
    };

    GlyphButton (const juce::String& name, Glyph);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    // A right-click is not a press: it opens the standalone program's control menu.
    void mouseDown (const juce::MouseEvent&) override;

private:
    Glyph glyph;
};

// The top bar's working buttons besides the views and the presets: undo and redo, the A and B
// slots and the copy between them, the bypass, and the preset steps beside the preset name.
// Every button is a child of the board and repaints only itself.
class TopBar : private juce::ChangeListener
{
public:
    TopBar (BrakkorProcessor&, juce::Component& board, PresetBrowser&);
    ~TopBar() override;

    // Places every button of the bar on a board `width` wide: two rows in the 44-pixel bar, the
    // view buttons, undo and redo, the collapse button, TUNE, the bypass and PRESETS above; A, B,
    // copy, the level meters and the preset steps around the name below, so that the narrowest
    // view has room for all at every scale.
    void layOut (int width, juce::Component& viewButton, juce::Component& effectsButton,
                 juce::Component& collapseButton, juce::Component& tuneButton, juce::Component& meters,
                 juce::Component& presetName, juce::Component& presetsButton);

    bool undo();
    bool redo();
    void switchTo (int slot);
    void copy();

    // The buttons' states from the processor (after a restored state, say); cheap when nothing
    // changed.
    void refresh();

    GlyphButton undoButton { "Undo", GlyphButton::Glyph::undo };
    GlyphButton redoButton { "Redo", GlyphButton::Glyph::redo };
    juce::TextButton aButton { "A" }, bButton { "B" }, copyButton { "A>B" };
    GlyphButton bypassButton { "Bypass", GlyphButton::Glyph::bypass };
    GlyphButton previousButton { "Previous preset", GlyphButton::Glyph::previous };
    GlyphButton nextButton { "Next preset", GlyphButton::Glyph::next };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }

    BrakkorProcessor& processor;
    PresetBrowser& presets;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE (TopBar)
};
