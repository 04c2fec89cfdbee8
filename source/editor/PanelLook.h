#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

// The editor's palette; every board drawing uses these opaque colours.
namespace EditorPalette
{
inline const juce::Colour accentRed { 0xffff1e35 };
inline const juce::Colour cream { 0xffece4d4 };
inline const juce::Colour steel { 0xffe8edf2 };
inline const juce::Colour pale { 0xfffff0f2 };
inline const juce::Colour deepBrown { 0xff17130f };
} // namespace EditorPalette

// The look that every view of the panel shares: the knob look, the value bubbles and where they
// go, and the board that holds every control.
namespace PanelLook
{
// Where the context's user space lands on its device's pixels; none when the context is not the
// software renderer or its transform turns or shears.
std::optional<juce::AffineTransform> getDeviceTransform (juce::Graphics&);

// A drawing made once into an image of the device's own pixels and from then on copied pixel for
// pixel, until what it depends on (its key) or its place between the device's pixels changes.
// Where the device cannot be read it is drawn directly.
class CachedPicture
{
public:
    using Key = std::array<double, 8>;

    // Draws what paint draws within area (in g's user space) as the drawing keyed by key, blended
    // at opacity.
    void draw (juce::Graphics&, juce::Rectangle<int> area, const Key&, const std::function<void (juce::Graphics&)>& paint,
               float opacity = 1.0f);
    void reset() { image = {}; }
    // Whether the last draw made the image anew (the tests' view of the cache).
    bool wasRedrawn() const noexcept { return redrawn; }

private:
    juce::Image image;
    Key key {};
    juce::Rectangle<int> area;
    juce::AffineTransform toImage; // from user space to the image's pixels
    bool redrawn = false;
};

// Dark metal knob with a red value arc and a glowing pointer.
class KnobLAF : public juce::LookAndFeel_V4
{
public:
    KnobLAF();

    // Where the parts of a knob go inside a slider's area.
    struct Geometry
    {
        juce::Point<float> centre;
        float radius = 0.0f;      // of the tick ring; the track runs 3 pixels outside it
        juce::Rectangle<float> body;
        juce::Rectangle<float> cap;
    };

    static Geometry getGeometry (int x, int y, int width, int height);

    // From each slider's own picture, made anew when its value, size or the scale changes.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    // The knob itself, drawn directly.
    void paintKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                    float rotaryStartAngle, float rotaryEndAngle) const;

    // The value bubble of every control: a small dark plate with a red rim, on the side of
    // the control that a component's bubbleSideProperty names (above when it names none).
    static constexpr const char* bubbleSideProperty = "bubbleSide";
    static juce::Font bubbleFont();
    // The bubble font for a control on the scaled board: below scale 1 it grows on the board,
    // so that on screen its letters stay 10 pixels high or more.
    static juce::Font bubbleFontFor (const juce::Component& control);
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    juce::Colour accentColour { 0xffe8203a };
};

// Where a control's value bubble goes (a juce::BubbleComponent placement); read back by the
// knob look's popup placement and by the bubbles of switches and choices.
void setBubbleSide (juce::Component&, int side);

// The panel: every control is its child; it is scaled as a whole by the editor, which paints it
// through the two functions.
class Board : public juce::Component
{
public:
    std::function<void (juce::Graphics&)> onPaint;
    std::function<void (juce::Graphics&)> onPaintOverChildren;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
};

// Every knob of every view: the knob look, drag and bubble set-up; the bubble shows on the board
// so that it scales with the panel.
void setUpKnob (juce::Slider&, KnobLAF&, Board&);

// The bubble names the setting and gives its unit; a screen reader announces the name.
void showValueWithUnit (juce::Slider&, const juce::RangedAudioParameter&);
} // namespace PanelLook
