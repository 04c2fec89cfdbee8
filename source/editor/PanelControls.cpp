/*
 * Draws and handles input for two panel controls: a lamp that toggles and a row of segments that
 * sets a choice parameter. A lit lamp is built from four cached pictures, three of them blended at
 * strengths that lightAt derives from two animation values owned by the caller. The selector
 * stores no selection of its own: mouse, arrow keys and screen readers go through select, which
 * writes the parameter, and the attachment's callback then repaints the row from it. Both controls
 * ignore right-clicks and report hovering through onHover.
 */
#include "editor/PanelControls.h"

#include "editor/PanelLook.h"
#include "editor/PanelParts.h"

using namespace EditorPalette;

// The two floats are kept as references, so they must outlive the switch. The title also goes to
// juce::Button, as the button's text.
LampSwitch::LampSwitch (const float& g, const float& f, const juce::String& titleText)
    : juce::Button (titleText), glow (g), flicker (f), title (titleText)
{
    setClickingTogglesState (true);
}

juce::Point<float> LampSwitch::lampCentre() const
{
    return title.isEmpty() ? getLocalBounds().toFloat().getCentre() : juce::Point<float> (12.0f, (float) getHeight() / 2.0f);
}

juce::Rectangle<int> LampSwitch::getGlowArea() const
{
    // The halo's circle, 26 across, and a pixel round it for its soft edge.
    return juce::Rectangle<float> (28.0f, 28.0f).withCentre (lampCentre()).getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

// The halo follows flicker alone; the ring and the centre also follow glow. With both at 1 the
// alphas are about 56, 140 and 255; with glow at 0 and flicker at 1, e is 0.85, so the ring falls
// to about 119 and the centre to about 236.
LampSwitch::Light LampSwitch::lightAt (float glow, float flicker)
{
    const float e = (0.85f + 0.15f * glow) * flicker;
    return { accentRed.withAlpha (0.22f * flicker).getAlpha(), accentRed.withAlpha (0.55f * e).getAlpha(),
             pale.withAlpha (0.5f + 0.5f * e).getAlpha() };
}

void LampSwitch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    const auto lamp = lampCentre();
    if (on)
    {
        // In the order of their layers: the halo, the housing over it, the ring and the centre,
        // each drawn once in full and copied at its strength.
        const auto light = lightAt (glow, flicker);
        // The key holds just the lamp's place. The animated strength is passed as opacity instead,
        // so a new frame blends the same pictures without painting them again.
        const PanelLook::CachedPicture::Key key { (double) lamp.x, (double) lamp.y };
        // A pixel of margin on each side keeps soft edges inside the picture: radius 13 gives a
        // square of 28, the size getGlowArea uses.
        const auto around = [lamp] (float radius)
        {
            return juce::Rectangle<float> (2.0f * radius + 2.0f, 2.0f * radius + 2.0f).withCentre (lamp).getSmallestIntegerContainer();
        };
        halo.draw (g, around (13.0f), key, [lamp] (juce::Graphics& pg)
        {
            pg.setColour (accentRed);
            pg.fillEllipse (lamp.x - 13.0f, lamp.y - 13.0f, 26.0f, 26.0f);
        }, (float) light.halo / 255.0f);
        housing.draw (g, around (9.6f), key, [lamp] (juce::Graphics& pg) { PanelParts::drawLampHousing (pg, lamp.x, lamp.y); });
        ring.draw (g, around (7.5f), key, [lamp] (juce::Graphics& pg)
        {
            pg.setColour (accentRed);
            PanelParts::drawLampRing (pg, lamp.x, lamp.y);
        }, (float) light.ring / 255.0f);
        centre.draw (g, around (2.0f), key, [lamp] (juce::Graphics& pg)
        {
            pg.setColour (pale);
            PanelParts::drawLampCentre (pg, lamp.x, lamp.y);
        }, (float) light.centre / 255.0f);
    }
    else
    {
        PanelParts::drawUnlitLamp (g, lamp.x, lamp.y);
    }

    if (highlighted)
    {
        g.setColour (pale.withAlpha (0.35f));
        g.drawEllipse (lamp.x - 10.5f, lamp.y - 10.5f, 21.0f, 21.0f, 1.0f);
    }

    if (title.isNotEmpty())
    {
        g.setColour (cream.withAlpha (on ? 0.92f : 0.45f));
        PanelParts::drawText (g, title, 11.5f, getLocalBounds().toFloat().withTrimmedLeft (26.0f),
                              juce::Justification::centredLeft);
    }
}

// Skipping the base class keeps the button from going down, so the release that follows does not
// toggle it.
void LampSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Button::mouseDown (e);
}

void LampSwitch::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    if (onHover)
        onHover (true);
}

void LampSwitch::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    if (onHover)
        onHover (false);
}

//==============================================================================
SegmentSelector::SegmentSelector (juce::AudioParameterChoice& p)
    : parameter (p),
      attachment (p, [this] (float) { repaint(); })
{
    attachment.sendInitialUpdate();
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
}

// Both edges come from the same division, so neighbours meet without a gap and the last one ends
// at the full width: 100 pixels in 3 segments give widths of 33, 33 and 34.
juce::Rectangle<int> SegmentSelector::getSegmentBounds (int index) const
{
    const int n = juce::jmax (1, getNumSegments());
    return { index * getWidth() / n, 0, (index + 1) * getWidth() / n - index * getWidth() / n, getHeight() };
}

// Picking the current choice again starts no gesture. The index is passed as the parameter's plain
// value, not a normalised one, and is not range-checked here.
void SegmentSelector::select (int index)
{
    if (index != getSelected())
        attachment.setValueAsCompleteGesture ((float) index);
}

void SegmentSelector::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0c0908));
    g.fillRoundedRectangle (area, 4.0f);

    const int selected = getSelected();
    const int hovered = isMouseOver() ? segmentAt (getMouseXYRelative().x) : -1;

    for (int i = 0; i < getNumSegments(); ++i)
        PanelParts::drawSegment (g, getSegmentBounds (i).toFloat(), parameter.choices[i], i, selected, i == hovered);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (accentRed.withAlpha (0.25f));
    g.drawRoundedRectangle (area.reduced (1.5f), 3.0f, 0.8f);
}

void SegmentSelector::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    if (const int i = segmentAt (e.x); i >= 0)
        select (i);
}

void SegmentSelector::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (true);
}

void SegmentSelector::mouseExit (const juce::MouseEvent&)
{
    if (onHover)
        onHover (false);
}

bool SegmentSelector::keyPressed (const juce::KeyPress& key)
{
    const int step = key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::upKey)     ? 1
                     : key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey) ? -1
                                                                                                          : 0;
    // An unhandled key is left for the parent. An arrow at either end is still consumed, though
    // the clamped index equals the current one and select does nothing.
    if (step == 0)
        return false;
    select (juce::jlimit (0, getNumSegments() - 1, getSelected() + step));
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> SegmentSelector::createAccessibilityHandler()
{
    struct ChoiceValue : juce::AccessibilityTextValueInterface
    {
        explicit ChoiceValue (SegmentSelector& s) : selector (s) {}
        bool isReadOnly() const override { return false; }
        juce::String getCurrentValueAsString() const override { return selector.parameter.getCurrentChoiceName(); }
        void setValueAsString (const juce::String& text) override
        {
            // Case is ignored; text that matches no choice gives -1 and leaves the parameter as it
            // is.
            if (const int index = selector.parameter.choices.indexOf (text, true); index >= 0)
                selector.select (index);
        }
        SegmentSelector& selector;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::comboBox, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ChoiceValue> (*this) });
}

// Returns -1 when there is no width to divide by or no choice. The clamp catches positions
// outside: with 3 segments over 100 pixels, x = 50 gives 1, while x = 100 gives 3, which becomes
// 2.
int SegmentSelector::segmentAt (int x) const
{
    if (getWidth() <= 0 || getNumSegments() <= 0)
        return -1;
    return juce::jlimit (0, getNumSegments() - 1, x * getNumSegments() / getWidth());
}
