#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PanelLook.h"

#include <functional>

// A lamp that is a switch: lit red while on, dark while off. In a board's header it carries the
// board's title beside it, and the title dims with the lamp.
class LampSwitch : public juce::Button
{
public:
    // glow and flicker are the editor's animation values, read on every paint.
    LampSwitch (const float& glow, const float& flicker, const juce::String& title);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    // Where the glow of the lamp, lit, reaches: all that the animation changes, in its own
    // coordinates.
    juce::Rectangle<int> getGlowArea() const;

    // How strongly a lit lamp's halo, ring and centre show at these animation values: their
    // colours' alphas. A frame in which they stay the same changes no lit lamp.
    struct Light
    {
        juce::uint8 halo, ring, centre;
        bool operator== (const Light& o) const noexcept { return halo == o.halo && ring == o.ring && centre == o.centre; }
        bool operator!= (const Light& o) const noexcept { return ! (*this == o); }
    };
    static Light lightAt (float glow, float flicker);
    // A right-click is not a press: it opens the standalone program's control menu.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void (bool)> onHover;

private:
    juce::Point<float> lampCentre() const;

    const float& glow;
    const float& flicker;
    juce::String title;
    // Lit, the lamp's parts are copied from pictures made once, each at its strength.
    PanelLook::CachedPicture halo, housing, ring, centre;
};

// A row of segments, one for each choice of a parameter; the lit one is its current choice, and
// a click on another picks it as one complete gesture. With the keyboard focus the arrow keys
// step through the choices; screen readers read and set it by the choice's text.
class SegmentSelector : public juce::Component
{
public:
    explicit SegmentSelector (juce::AudioParameterChoice&);

    int getNumSegments() const { return parameter.choices.size(); }
    int getSelected() const { return parameter.getIndex(); }
    juce::Rectangle<int> getSegmentBounds (int index) const;
    void select (int index);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void (bool)> onHover;

private:
    int segmentAt (int x) const;

    juce::AudioParameterChoice& parameter;
    juce::ParameterAttachment attachment;
};
