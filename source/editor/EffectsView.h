#pragma once

#include "editor/PanelLook.h"
#include "editor/PanelParts.h"

#include <memory>
#include <vector>

class BrakkorProcessor;
class LampSwitch;
class SegmentSelector;

// The third view: one control for every setting that the front and console views leave out,
// on boards in the order of the signal chain. Each board is one row of the table in
// EffectsView.cpp; the layout, the captions, the lamps and the off look follow from it.
class EffectsView : public juce::Component
{
public:
    static constexpr int width = 800;

    // What the view shares with the rest of the panel: the knob look, the board that shows the
    // value bubbles, and the editor's animation values, read on every paint.
    struct Shared
    {
        PanelLook::KnobLAF& knobLook;
        PanelLook::Board& board;
        const float& glow;
        const float& flicker;
    };

    EffectsView (BrakkorProcessor&, Shared);
    ~EffectsView() override;

    // Places the boards and their controls across the view's width; returns the height they need.
    int layOut();

    // The boards' plates, which never change: drawn once into the panel's cached layer, with
    // the view's top-left corner at origin.
    void paintPlates (juce::Graphics&, juce::Point<float> origin) const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    // The control bound to a parameter (a Slider, a Button or a segment row), or nullptr.
    juce::Component* findControl (const juce::String& parameterId) const;

    // Where a control's caption is drawn, in the view's coordinates (empty for a header switch).
    juce::Rectangle<float> getCaptionArea (const juce::String& parameterId) const;

    // The texts the view and its quality board draw (the titles of boards without a switch, the
    // captions, the latency), in the view's coordinates.
    std::vector<PanelParts::Label> getLabels() const;

    // What the animation changes, in the view's coordinates: the glow round each lit lamp.
    juce::RectangleList<int> getAnimatedAreas() const;

    // Of the animated areas, those this frame changes: none while the lamps' light stays as the
    // last frame asked for.
    juce::RectangleList<int> getFrameAreas();

    // Once a frame: repaints each board that went on or off since the last frame (its veil and
    // captions) and each badge whose light changed (the gate's follows the audio).
    void repaintChangedBoards();

    int getNumBoards() const noexcept { return (int) boards.size(); }
    juce::String getBoardTitle (int index) const;
    juce::Rectangle<int> getBoardBounds (int index) const;
    bool isBoardActive (int index) const;
    // A board's own component after its controls (the cabinet's), or nullptr.
    juce::Component* getBoardBody (int index) const;

private:
    class HoverBubble;
    struct Control;
    struct Board;

    static std::vector<PanelParts::Label> labelsOf (const Board&);
    static juce::Rectangle<float> badgeOf (const Board&);
    bool isBadgeLit (int index) const;
    void addControl (Board&, const char* parameterId, const char* caption, bool inHeader);
    void showBubble (Control&);
    void hideBubble (Control&);
    int chooseBubbleSide (const Control&) const;

    BrakkorProcessor& processor;
    Shared shared;
    std::vector<std::unique_ptr<Board>> boards;
    std::unique_ptr<HoverBubble> bubble;
    int askedLight = -1; // the lit lamps' light the last frame asked for, packed
};
