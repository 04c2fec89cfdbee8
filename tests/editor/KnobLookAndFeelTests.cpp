#include "EditorTestSupport.h"

namespace
{
using Rect = juce::Rectangle<float>;

void expectRect (const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1e-4);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1e-4);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-4);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-4);
}

bool isStrongRed (juce::Colour c) { return c.getRed() > 170 && c.getGreen() < 90 && c.getBlue() < 110; }

// One knob drawn on its own, on black, the way the slider asks for it.
juce::Image drawKnob (float proportion, int size = 82)
{
    BrakkorEditor::KnobLAF lookAndFeel;
    juce::Slider slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    const auto rotary = slider.getRotaryParameters();

    juce::Image image (juce::Image::ARGB, juce::jmax (size, 1), juce::jmax (size, 1), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, proportion, rotary.startAngleRadians, rotary.endAngleRadians, slider);
    return image;
}
} // namespace

TEST (KnobLook, GeometryFollowsTheSliderArea)
{
    struct Case
    {
        const char* name;
        int x, y, w, h;
        juce::Point<float> centre;
        float radius;
        Rect body, cap;
    };

    const Case cases[] {
        { "front knob", 0, 0, 82, 82, { 41, 41 }, 34, { 11, 11, 60, 60 }, { 26.6f, 26.6f, 28.8f, 28.8f } },
        { "console knob, offset", 51, 237, 54, 54, { 78, 264 }, 20, { 62, 248, 32, 32 }, { 70.32f, 256.32f, 15.36f, 15.36f } },
        // Nothing left inside the margin: everything collapses onto the centre.
        { "tiny", 10, 20, 14, 14, { 17, 27 }, 0, { 21, 31, 0, 0 }, { 21, 31, 0, 0 } },
        { "smaller than the margin", 0, 0, 6, 4, { 7, 7 }, 0, { 11, 11, 0, 0 }, { 11, 11, 0, 0 } },
        // Circular arcs from the smaller side, elliptic body; the cap inset comes from the width.
        { "wide", 0, 0, 100, 60, { 50, 30 }, 23, { 11, 11, 78, 38 }, { 31.28f, 31.28f, 37.44f, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto g = BrakkorEditor::KnobLAF::getGeometry (c.x, c.y, c.w, c.h);
        EXPECT_NEAR (g.centre.x, c.centre.x, 1e-4);
        EXPECT_NEAR (g.centre.y, c.centre.y, 1e-4);
        EXPECT_NEAR (g.radius, c.radius, 1e-4);
        expectRect (g.body, c.body);
        expectRect (g.cap, c.cap);
    }
}

TEST (KnobLook, UsesItsOwnAccentRed)
{
    BrakkorEditor::KnobLAF lookAndFeel;
    EXPECT_EQ (lookAndFeel.accentColour, juce::Colour (0xffe8203a));
}

TEST (KnobLook, ValueArcAndPointerFollowTheValue)
{
    // Rotary range 1.2 pi .. 2.8 pi clockwise from 12 o'clock; the track radius is 37 around
    // (41, 41), and the pointer's dot sits 25 pixels from the centre.
    const juce::Point<int> twelveOClock { 41, 4 };
    const juce::Point<int> startDot { 26, 61 }; // 216 degrees: lower left
    const juce::Point<int> endDot { 56, 61 };   // 144 degrees: lower right

    const auto atZero = drawKnob (0.0f);
    const auto atOne = drawKnob (1.0f);

    EXPECT_FALSE (isStrongRed (atZero.getPixelAt (twelveOClock.x, twelveOClock.y)));
    EXPECT_TRUE (isStrongRed (atOne.getPixelAt (twelveOClock.x, twelveOClock.y)));

    // At 0 there is no value arc at all, not even a dot where it starts: just the faint track.
    const auto arcStart = juce::Point<float> (41, 41).getPointOnCircumference (37.0f, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_LT (atZero.getPixelAt ((int) arcStart.x, (int) arcStart.y).getRed(), 90);

    EXPECT_TRUE (isStrongRed (atZero.getPixelAt (startDot.x, startDot.y)));
    EXPECT_FALSE (isStrongRed (atZero.getPixelAt (endDot.x, endDot.y)));
    EXPECT_TRUE (isStrongRed (atOne.getPixelAt (endDot.x, endDot.y)));
    EXPECT_FALSE (isStrongRed (atOne.getPixelAt (startDot.x, startDot.y)));

    // The sheen is brightest up and left of the centre; the cap is dark.
    EXPECT_GT (atZero.getPixelAt (30, 24).getBrightness(), 0.75f);
    EXPECT_LT (atZero.getPixelAt (46, 36).getBrightness(), 0.25f);
}

TEST (KnobLook, TinyKnobsDrawWithoutFault)
{
    for (int size : { 0, 1, 7, 14, 15 })
    {
        SCOPED_TRACE (size);
        EXPECT_TRUE (drawKnob (0.5f, size).isValid());
    }
}

// A knob is drawn from its own cached picture; after each change (value, size, scale, where its
// edges fall between the device's pixels) it must look as the knob drawn directly, not as the
// picture before.
TEST (KnobLook, CachedPictureFollowsValueSizeAndScale)
{
    BrakkorEditor::KnobLAF lookAndFeel;
    juce::Slider slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0);
    slider.setLookAndFeel (&lookAndFeel);
    const auto rotary = slider.getRotaryParameters();

    struct Step
    {
        double value;
        int size;
        float scale;
        juce::Point<float> offset; // of the knob's origin on the device
    };
    const Step steps[] {
        { 0.2, 60, 1.0f, {} },           { 0.2, 60, 1.0f, {} }, // the second from the cache
        { 0.7, 60, 1.0f, {} },           { 0.7, 60, 2.0f, {} },
        { 0.7, 60, 0.6f, { 0.4f, 0.8f } }, { 0.7, 60, 0.6f, { 3.2f, 1.6f } },
        { 0.7, 44, 1.0f, { 2.0f, 1.0f } }, { 0.0, 44, 1.0f, { 2.0f, 1.0f } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.value) + " " + juce::String (step.size) + " at " + juce::String (step.scale)
                      + " + " + step.offset.toString());
        slider.setValue (step.value, juce::dontSendNotification);
        slider.setSize (step.size, step.size);
        const auto transform = juce::AffineTransform::scale (step.scale).translated (step.offset);
        const int side = juce::roundToInt ((float) step.size * step.scale) + 6;

        const auto paint = [&] (bool cached)
        {
            juce::Image image (juce::Image::ARGB, side, side, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff302820));
            g.addTransform (transform);
            if (cached)
                slider.paintEntireComponent (g, false);
            else
                lookAndFeel.paintKnob (g, 0, 0, step.size, step.size, (float) slider.valueToProportionOfLength (step.value),
                                       rotary.startAngleRadians, rotary.endAngleRadians);
            return image;
        };
        const auto fromCache = paint (true);
        const auto direct = paint (false);

        // The picture is blended once where the direct drawing blends layer by layer: a few pixels
        // where thin strokes cross come out some levels apart; a stale or misplaced picture
        // differs along every edge.
        int worst = 0, off = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const auto a = fromCache.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()));
                worst = juce::jmax (worst, d);
                off += d > 2 ? 1 : 0;
            }
        EXPECT_LE (worst, 12);
        EXPECT_LE (off, 4);
    }
    slider.setLookAndFeel (nullptr);
}
