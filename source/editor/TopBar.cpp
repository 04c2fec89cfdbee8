/*
 * Connects the bar's buttons to the processor's undo history and A/B comparison and to the preset
 * browser, and keeps their look in step with that state. A click on undo, redo, A, B or copy runs
 * a method that changes the processor and then calls refresh(), which reads the state back instead
 * of assuming it. Change messages from the history end in the same refresh(). The bypass goes its
 * own way, through a parameter attachment, so refresh() leaves it alone. The buttons have no
 * bounds until layOut() has run.
 */
#include "editor/TopBar.h"

#include "editor/MidiLearn.h"
#include "editor/PanelLook.h"
#include "editor/PresetBrowser.h"
#include "processor/BrakkorProcessor.h"

namespace
{
const juce::Colour buttonColour { 0xff0c0908 };

void styleTextButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::textColourOffId, EditorPalette::cream);
    button.setColour (juce::TextButton::buttonOnColourId, EditorPalette::accentRed.withAlpha (0.45f));
    button.setColour (juce::TextButton::textColourOnId, EditorPalette::pale);
    button.setColour (juce::ComboBox::outlineColourId, EditorPalette::accentRed.withAlpha (0.6f));
}

// An arrow bending back (undo) or forward (redo), its head at the left or right end.
juce::Path bentArrow (juce::Rectangle<float> r, bool forward)
{
    juce::Path p;
    // Only the shaft is built here: from the bottom corner on the tail's side up to 30 % of the
    // height, ending 20 % of the width past the centre. paintButton() works out the same end point
    // for the arrow's head, so the two sets of factors must change together.
    const float left = r.getX(), right = r.getRight(), top = r.getY() + r.getHeight() * 0.3f;
    const float bottom = r.getBottom(), mid = r.getCentreX();
    if (forward)
    {
        p.startNewSubPath (left, bottom);
        p.quadraticTo (left, top, mid + r.getWidth() * 0.2f, top);
    }
    else
    {
        p.startNewSubPath (right, bottom);
        p.quadraticTo (right, top, mid - r.getWidth() * 0.2f, top);
    }
    return p;
}
} // namespace

GlyphButton::GlyphButton (const juce::String& name, Glyph g) : juce::Button (name), glyph (g)
{
    setTitle (name); // what a screen reader announces
    setTooltip (name);
}

void GlyphButton::mouseDown (const juce::MouseEvent& e)
{
    // The base class starts the press here; without that call the release does not count as a
    // click either.
    if (! e.mods.isPopupMenu())
        juce::Button::mouseDown (e);
}

void GlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Half a pixel in, so that the one-pixel outline lies wholly inside the component instead of
    // being cut at its edge.
    auto area = getLocalBounds().toFloat().reduced (0.5f);
    const bool lit = getToggleState();
    auto fill = lit ? EditorPalette::accentRed.withAlpha (0.45f) : buttonColour;
    if (highlighted || down)
        fill = fill.brighter (down ? 0.2f : 0.1f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (EditorPalette::accentRed.withAlpha (0.6f));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    auto ink = lit ? EditorPalette::pale : EditorPalette::cream;
    // Being disabled dims the sign alone; fill and outline stay as they are.
    if (! isEnabled())
        ink = ink.withAlpha (0.3f);
    g.setColour (ink);

    // The sign is a centred square, sized by the shorter side. A 24 x 18 button gives an area of
    // 23 x 17 and so a side of 17 - 7 = 10.
    const float side = juce::jmin (area.getWidth(), area.getHeight()) - 7.0f;
    const auto box = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    switch (glyph)
    {
        case Glyph::undo:
        case Glyph::redo:
        {
            const bool forward = glyph == Glyph::redo;
            g.strokePath (bentArrow (box, forward), stroke);
            const float tipX = forward ? box.getCentreX() + box.getWidth() * 0.2f : box.getCentreX() - box.getWidth() * 0.2f;
            const float tipY = box.getY() + box.getHeight() * 0.3f;
            const float back = forward ? -3.5f : 3.5f;
            juce::Path head;
            // The point lies 2 pixels beyond the shaft's end and the base 3.5 pixels behind it, so
            // the head covers the end of the stroke. These are fixed pixels and don't grow with
            // the box.
            head.addTriangle (tipX + (forward ? 2.0f : -2.0f), tipY, tipX + back, tipY - 3.5f, tipX + back, tipY + 3.5f);
            g.fillPath (head);
            break;
        }
        case Glyph::bypass:
        {
            // The power sign: a ring open at the top with a stroke through the gap.
            juce::Path ring;
            const auto c = box.getCentre();
            const float r = side * 0.5f;
            // Angles run clockwise in radians from the top, so starting at 0.7 and stopping 0.7
            // short of a full turn leaves a gap of 1.4 radians, about 80 degrees, centred on the
            // top.
            ring.addCentredArc (c.x, c.y + 0.5f, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
            g.strokePath (ring, stroke);
            g.drawLine (c.x, box.getY() - 1.0f, c.x, c.y, 1.5f);
            break;
        }
        case Glyph::previous:
        case Glyph::next:
        {
            juce::Path triangle;
            const auto t = box.reduced (side * 0.15f);
            if (glyph == Glyph::next)
                triangle.addTriangle (t.getX(), t.getY(), t.getRight(), t.getCentreY(), t.getX(), t.getBottom());
            else
                triangle.addTriangle (t.getRight(), t.getY(), t.getX(), t.getCentreY(), t.getRight(), t.getBottom());
            g.fillPath (triangle);
            break;
        }
    }
}

TopBar::TopBar (BrakkorProcessor& p, juce::Component& board, PresetBrowser& browser) : processor (p), presets (browser)
{
    // Only the text buttons take the colours; the glyph buttons draw themselves in paintButton().
    for (auto* button : { &aButton, &bButton, &copyButton })
    {
        styleTextButton (*button);
        board.addAndMakeVisible (*button);
    }
    for (auto* button : { &undoButton, &redoButton, &bypassButton, &previousButton, &nextButton })
        board.addAndMakeVisible (*button);

    aButton.setTooltip ("Settings A");
    bButton.setTooltip ("Settings B");
    copyButton.setTooltip ("Copy these settings to the other slot");

    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    aButton.onClick = [this] { switchTo (Comparison::slotA); };
    bButton.onClick = [this] { switchTo (Comparison::slotB); };
    copyButton.onClick = [this] { copy(); };
    previousButton.onClick = [this] { presets.stepPreset (-1); };
    nextButton.onClick = [this] { presets.stepPreset (1); };

    // The attachment sends the host the gesture of a click on its own bypass.
    bypassButton.setClickingTogglesState (true);
    // Also sets the button to the parameter's present value. The attachment is declared after the
    // button in the class, so it is destroyed first, while it can still detach itself.
    bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processor.getBypassParameter(), bypassButton);
    // A footswitch for the bypass is what a player on stage learns first.
    MidiLearn::tag (bypassButton, processor.getBypassParameter()->getParameterID());

    // Paired with the removal in the destructor; the processor must outlive the bar for that.
    processor.getUndoHistory().addChangeListener (this);
    refresh();
}

TopBar::~TopBar() { processor.getUndoHistory().removeChangeListener (this); }

bool TopBar::undo()
{
    const bool done = processor.getUndoHistory().undo();
    refresh();
    return done;
}

bool TopBar::redo()
{
    const bool done = processor.getUndoHistory().redo();
    refresh();
    return done;
}

void TopBar::switchTo (int slot)
{
    {
        // The inner braces close the history's scope before refresh() asks canUndo() and
        // canRedo(). Merging the blocks would make it ask while the step is still open.
        const UndoHistory::Scope step (processor.getUndoHistory());
        // Any value other than slotB selects slot A.
        processor.getComparison().switchTo (slot == Comparison::slotB ? Comparison::slotB : Comparison::slotA);
    }
    refresh();
}

void TopBar::copy()
{
    {
        const UndoHistory::Scope step (processor.getUndoHistory());
        processor.getComparison().copyActiveToOther();
    }
    refresh();
}

void TopBar::refresh()
{
    const auto& history = processor.getUndoHistory();
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
    const bool b = processor.getComparison().getActive() == Comparison::slotB;
    // Without notification, because a notifying change counts as a click and would run switchTo()
    // from inside refresh().
    aButton.setToggleState (! b, juce::dontSendNotification);
    bButton.setToggleState (b, juce::dontSendNotification);
    // The label gives the direction of the copy: with B active it reads "B>A", and a click
    // overwrites A.
    copyButton.setButtonText (b ? "B>A" : "A>B");
}

void TopBar::layOut (int width, juce::Component& viewButton, juce::Component& effectsButton,
                     juce::Component& collapseButton, juce::Component& tuneButton, juce::Component& meters,
                     juce::Component& presetName, juce::Component& presetsButton)
{
    // Upper row.
    constexpr int y1 = 4, h1 = 18;
    // The left group ends at x = 194 and the right group is measured back from the width. The
    // centred collapse button starts at width / 2 - 10, so it clears the left group from a width
    // of 408 on.
    viewButton.setBounds (8, y1, 66, h1);
    effectsButton.setBounds (78, y1, 60, h1);
    undoButton.setBounds (144, y1, 24, h1);
    redoButton.setBounds (170, y1, 24, h1);
    collapseButton.setBounds (width / 2 - 10, y1, 20, h1);
    tuneButton.setBounds (width - 152, y1, 44, h1);
    bypassButton.setBounds (width - 104, y1, 26, h1);
    presetsButton.setBounds (width - 74, y1, 66, h1);

    // Lower row.
    constexpr int y2 = 24, h2 = 16;
    aButton.setBounds (8, y2, 20, h2);
    bButton.setBounds (30, y2, 20, h2);
    copyButton.setBounds (54, y2, 36, h2);
    // The lower row's flexible parts hang on this edge. At a width of 408 it is 154: the meters
    // run from 94 to 150, the name from 176 to 378, and the next button starts at 382.
    const int previousX = width / 2 - 50;
    // The meters stacked (input above output) up to the preset steps.
    meters.setBounds (94, y2 + 2, previousX - 4 - 94, h2 - 4);
    previousButton.setBounds (previousX, y2, 18, h2);
    nextButton.setBounds (width - 26, y2, 18, h2);
    presetName.setBounds (previousX + 22, y2, width - 26 - (previousX + 22) - 4, h2);
}
