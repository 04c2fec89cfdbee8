/*
 * Paints the panel's knobs and value bubbles, and keeps drawings as images so that an unchanged
 * one is copied instead of painted again. For a slider, drawRotarySlider fetches the picture
 * stored in that slider's properties and hands it a key of the values the drawing depends on;
 * CachedPicture::draw then runs paintKnob if the key, the area or the device transform has
 * changed. Where getDeviceTransform gives nothing, the drawing is painted directly each time. The
 * remaining functions set controls up for this look: drag style, bubble side, font and text.
 */
#include "editor/PanelLook.h"
#include "engine/ExactCompare.h"

#include "editor/ControlText.h"
#include "editor/EditorFonts.h"

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour bodyMid { 0xff676d74 };
const juce::Colour bodyEdge { 0xff1c1f23 };
const juce::Colour tickColour { 0xff0f1113 };
const juce::Colour bodyOutline { 0xff090a0b };
const juce::Colour capLight { 0xff2b2f34 };
const juce::Colour capDark { 0xff0c0e10 };

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path path;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return path;
}
} // namespace

namespace PanelLook
{
// The clamps keep sizes from going negative on a tiny slider. For a 64 by 64 slider at 0, 0 the
// centre is 32, 32 and the radius 25; the body is 42 across and starts at 11, 11; the cap is inset
// by 10.92 on each side, leaving 20.16.
KnobLAF::Geometry KnobLAF::getGeometry (int x, int y, int width, int height)
{
    // A 7-pixel margin leaves room for the value arc and its glow.
    const float w = (float) juce::jmax (width - 14, 0);
    const float h = (float) juce::jmax (height - 14, 0);
    const float x0 = (float) x + 7.0f;
    const float y0 = (float) y + 7.0f;

    Geometry geometry;
    geometry.centre = { x0 + w / 2.0f, y0 + h / 2.0f };
    geometry.radius = juce::jmin (w, h) * 0.5f;

    const float bw = juce::jmax (w - 8.0f, 0.0f);
    const float bh = juce::jmax (h - 8.0f, 0.0f);
    geometry.body = { x0 + 4.0f, y0 + 4.0f, bw, bh };

    // The cap's inset comes from the body's width on both axes.
    const float k = 0.26f * bw;
    geometry.cap = { x0 + 4.0f + k, y0 + 4.0f + k, juce::jmax (bw - 2.0f * k, 0.0f), juce::jmax (bh - 2.0f * k, 0.0f) };
    return geometry;
}

namespace
{
// Reads the current transform of the software renderer's state, which the framework keeps to itself.
struct SoftwareTransform : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::AffineTransform of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        // The stack is a protected member. Naming it through the derived class is allowed and
        // yields a pointer to a base-class member, which can be applied to the renderer without a
        // cast.
        auto& states = renderer.*(&SoftwareTransform::stack);
        return states->transform.getTransform();
    }
};

// Each slider's picture lives in its properties, and goes with it.
struct KnobPicture : juce::ReferenceCountedObject
{
    CachedPicture picture;
};

const juce::Identifier knobPictureProperty { "knobPicture" };
} // namespace

std::optional<juce::AffineTransform> getDeviceTransform (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    const auto t = SoftwareTransform::of (*renderer);
    // Mirroring and zero scale are refused as well, because CachedPicture lines its image up with
    // the device by positive scale and offset alone. Testing for not greater than zero also
    // refuses NaN.
    if (! exact::equal (t.mat01, 0.0f) || ! exact::equal (t.mat10, 0.0f) || ! (t.mat00 > 0.0f) || ! (t.mat11 > 0.0f))
        return {};
    return t;
}

// The cache cannot see what paint reads: whatever can change the drawing must be in the key, or
// reset must be called, or the old image stays. Opacity is applied while copying and needs no
// place in the key.
void CachedPicture::draw (juce::Graphics& g, juce::Rectangle<int> newArea, const Key& newKey,
                          const std::function<void (juce::Graphics&)>& paint, float opacity)
{
    redrawn = false;
    const auto device = getDeviceTransform (g);
    if (! device)
    {
        if (opacity >= 1.0f)
        {
            paint (g);
            return;
        }
        // The layer fades the finished drawing as one; fading its shapes separately would let
        // overlapping ones show through each other.
        g.beginTransparencyLayer (opacity);
        paint (g);
        g.endTransparencyLayer();
        return;
    }

    // The image covers every device pixel the area touches; its pixels are the device's, so the
    // drawing's edges fall where they would fall drawn directly.
    const auto pixels = newArea.toFloat().transformedBy (*device).getSmallestIntegerContainer();
    if (pixels.isEmpty() || ! g.clipRegionIntersects (newArea))
        return;
    // Device coordinates, moved so that the first covered pixel is 0. At scale 1.5 an area
    // starting at 11 lands on 16.5, so the image starts at pixel 16 and the drawing at 0.5 within
    // it. A component moved by whole device pixels keeps this transform, and so its image.
    const auto newToImage = device->translated ((float) -pixels.getX(), (float) -pixels.getY());

    // The tolerances absorb float rounding. The shear terms are not compared because
    // getDeviceTransform lets through just zero ones.
    const auto same = [] (const juce::AffineTransform& a, const juce::AffineTransform& b)
    {
        return std::abs (a.mat00 - b.mat00) < 1.0e-5f && std::abs (a.mat11 - b.mat11) < 1.0e-5f
            && std::abs (a.mat02 - b.mat02) < 1.0e-3f && std::abs (a.mat12 - b.mat12) < 1.0e-3f;
    };
    if (! image.isValid() || newKey != key || newArea != area || ! same (newToImage, toImage)
        || image.getWidth() != pixels.getWidth() || image.getHeight() != pixels.getHeight())
    {
        // Cleared to transparent, so pixels that paint leaves out do not cover what lies behind.
        image = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
        key = newKey;
        area = newArea;
        toImage = newToImage;
        redrawn = true;
        juce::Graphics ig (image);
        ig.addTransform (toImage);
        paint (ig);
    }

    // Only the part the clip lets through: the renderer's cost follows the area it is given.
    const auto fromImage = toImage.inverted();
    const auto visible = g.getClipBounds().toFloat().transformedBy (toImage)
                             .getSmallestIntegerContainer().expanded (1).getIntersection (image.getBounds());
    if (visible.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);
    // Image and device pixels coincide, so there is nothing to interpolate and the cheapest
    // quality is enough.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The clipped image starts at its own 0, 0, so it is first moved back to its place in the full
    // image and then taken to user space.
    g.drawImageTransformed (image.getClippedImage (visible),
                            juce::AffineTransform::translation ((float) visible.getX(), (float) visible.getY()).followedBy (fromImage));
}

void KnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                juce::Slider& slider)
{
    auto& properties = slider.getProperties();
    auto* cached = dynamic_cast<KnobPicture*> (properties[knobPictureProperty].getObject());
    if (cached == nullptr)
    {
        // The var shares ownership through the reference count, which is what frees the picture
        // along with the slider's properties.
        cached = new KnobPicture();
        properties.set (knobPictureProperty, juce::var (cached));
    }

    // These are all the values paintKnob takes, plus the accent colour, and they fill the eight
    // places. A further input needs a longer Key, or a change in it would not show.
    const CachedPicture::Key key { (double) x, (double) y, (double) width, (double) height, (double) sliderPos,
                                   (double) rotaryStartAngle, (double) rotaryEndAngle, (double) accentColour.getARGB() };
    cached->picture.draw (g, { x, y, width, height }, key, [&] (juce::Graphics& ig)
    {
        paintKnob (ig, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
    });
}

void KnobLAF::paintKnob (juce::Graphics& g, int x, int y, int width, int height,
                         float sliderPos, float rotaryStartAngle, float rotaryEndAngle) const
{
    const auto geometry = getGeometry (x, y, width, height);
    const auto centre = geometry.centre;
    const float radius = geometry.radius;
    const auto& body = geometry.body;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float x0 = (float) x + 7.0f;
    const float y0 = (float) y + 7.0f;

    // Drop shadow.
    g.setColour (black.withAlpha (0.55f));
    g.fillEllipse (x0, y0 + 3.0f, (float) juce::jmax (width - 14, 0), (float) juce::jmax (height - 14, 0));

    // Track, then the value arc with its glow.
    g.setColour (accentColour.withAlpha (0.14f));
    g.strokePath (arc (centre, radius + 3.0f, rotaryStartAngle, rotaryEndAngle), roundStroke (2.4f));

    if (! exact::equal (angle, rotaryStartAngle)) // an empty arc would still leave a round dot
    {
        const auto valueArc = arc (centre, radius + 3.0f, rotaryStartAngle, angle);
        g.setColour (accentColour.withAlpha (0.3f));
        // The glow is centred 3 pixels outside the radius and reaches 4 more, which uses up
        // getGeometry's 7-pixel margin; a wider stroke would be cut off at the picture's edge.
        g.strokePath (valueArc, roundStroke (8.0f));
        g.setColour (accentColour);
        g.strokePath (valueArc, roundStroke (2.4f));
    }

    // Metal body with a radial sheen from the upper left.
    juce::ColourGradient sheen (EditorPalette::steel, body.getX() + 0.3f * body.getWidth(),
                                body.getY() + 0.22f * body.getHeight(), bodyEdge, body.getRight(), body.getBottom(), true);
    sheen.addColour (0.55, bodyMid);
    g.setGradientFill (sheen);
    g.fillEllipse (body);

    // Fine ticks all round, whatever the rotary range. On knobs of any usable size they never
    // touch, so one stroke of them all looks the same as one stroke each.
    juce::Path ticks;
    for (int i = 0; i < 44; ++i)
    {
        const float t = (float) i / 44.0f * juce::MathConstants<float>::twoPi;
        const float c = std::cos (t), s = std::sin (t);
        // On a square knob the ticks straddle the body's rim: at radius 25 they run from 19 to
        // 22.5, and the body ends at 21.
        ticks.startNewSubPath (centre.x + (radius - 6.0f) * c, centre.y + (radius - 6.0f) * s);
        ticks.lineTo (centre.x + (radius - 2.5f) * c, centre.y + (radius - 2.5f) * s);
    }
    g.setColour (tickColour.withAlpha (0.5f));
    g.strokePath (ticks, roundStroke (1.0f));

    g.setColour (bodyOutline);
    g.drawEllipse (body, 1.5f);

    g.setColour (EditorPalette::steel.withAlpha (0.45f));
    g.drawEllipse (body.getX() + 1.6f, body.getY() + 1.6f, juce::jmax (body.getWidth() - 3.2f, 0.0f),
                   juce::jmax (body.getHeight() - 3.2f, 0.0f), 1.0f);

    const auto& cap = geometry.cap;
    g.setGradientFill (juce::ColourGradient (capLight, cap.getTopLeft(), capDark, cap.getBottomRight(), false));
    g.fillEllipse (cap);

    // Pointer: a red glow, a pale core and a red dot at its end.
    const float pointerAngle = angle - juce::MathConstants<float>::halfPi;
    // Rotary angles run clockwise from the top while cos and sin start at the right, hence the
    // quarter turn taken off: angle 0 points straight up, since y grows downwards.
    const juce::Point<float> end { centre.x + (radius - 9.0f) * std::cos (pointerAngle),
                                   centre.y + (radius - 9.0f) * std::sin (pointerAngle) };
    juce::Path pointer;
    pointer.startNewSubPath (centre);
    pointer.lineTo (end);

    g.setColour (accentColour.withAlpha (0.5f));
    g.strokePath (pointer, roundStroke (5.0f));
    g.setColour (EditorPalette::pale);
    g.strokePath (pointer, roundStroke (1.8f));
    g.setColour (accentColour);
    g.fillEllipse (end.x - 3.0f, end.y - 3.0f, 6.0f, 6.0f);
}

KnobLAF::KnobLAF()
{
    setColour (juce::TooltipWindow::textColourId, EditorPalette::cream);
}

juce::Font KnobLAF::bubbleFont()
{
    return makeFont (11.0f);
}

juce::Font KnobLAF::bubbleFontFor (const juce::Component& control)
{
    const float scale = juce::Component::getApproximateScaleFactorForComponent (&control);
    const float height = 11.0f;
    // The font grows once 11 pixels would show as less than 10, below a scale of about 0.91. At
    // 0.5 it becomes 20 high, 10 on screen; at 0.95 it stays 11. The test for a positive scale
    // also guards the division.
    return scale > 0.0f && scale * height < 10.0f ? makeFont (10.0f / scale) : bubbleFont();
}

juce::Font KnobLAF::getSliderPopupFont (juce::Slider& slider)
{
    return bubbleFontFor (slider);
}

int KnobLAF::getSliderPopupPlacement (juce::Slider& slider)
{
    const auto& side = slider.getProperties()[bubbleSideProperty];
    return side.isVoid() ? (int) juce::BubbleComponent::above : (int) side;
}

void KnobLAF::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                         const juce::Rectangle<float>& body)
{
    // A plate of the top bar's colour, with the panel's red rim and a faint glow round it.
    juce::Path plate;
    // The union with the tip gives the arrow room to reach outside the body. Its base shrinks on
    // small bubbles: a body of 60 by 20 gives the least of 8, 12 and 6, so 6.
    plate.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 4.0f,
                     juce::jmin (8.0f, body.getWidth() * 0.2f, body.getHeight() * 0.3f));

    g.setColour (EditorPalette::accentRed.withAlpha (0.18f));
    g.strokePath (plate, juce::PathStrokeType (4.0f));
    g.setColour (juce::Colour (0xf20c0908));
    g.fillPath (plate);
    g.setColour (EditorPalette::accentRed.withAlpha (0.75f));
    g.strokePath (plate, juce::PathStrokeType (1.0f));
}

void setBubbleSide (juce::Component& c, int side)
{
    c.getProperties().set (KnobLAF::bubbleSideProperty, side);
}

void Board::paint (juce::Graphics& g)
{
    if (onPaint)
        onPaint (g);
}

void Board::paintOverChildren (juce::Graphics& g)
{
    if (onPaintOverChildren)
        onPaintOverChildren (g);
}

// The slider goes on using the look and the board without owning them, so both must outlive it or
// be detached first. The bubble shows on dragging and on hovering, the latter with a timeout of
// 2000 milliseconds.
void setUpKnob (juce::Slider& slider, KnobLAF& look, Board& board)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&look);
    slider.setPopupDisplayEnabled (true, true, &board, 2000);
}

void showValueWithUnit (juce::Slider& slider, const juce::RangedAudioParameter& parameter)
{
    // The function captures the parameter by reference, so the parameter must outlive the slider's
    // use of it.
    slider.textFromValueFunction = [&parameter] (double value) { return controlValueText (parameter, (float) value); };
    slider.setTitle (parameter.getName (64)); // what a screen reader announces
}
} // namespace PanelLook
