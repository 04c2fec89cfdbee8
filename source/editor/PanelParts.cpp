/*
 * Paints the panel's shared pieces straight into the caller's graphics context, from small line
 * and circle helpers up to lamps and whole boards. Nothing here saves or restores the context, so
 * a colour or gradient set by one function stays in force for the next. The text functions and the
 * lamp's ring and centre rely on this and paint in whatever colour is current. Screw positions and
 * label layout are worked out by functions of their own, so that they can be asked for without
 * painting.
 */
#include "editor/PanelParts.h"
#include "editor/EditorFonts.h"
#include "editor/PanelLook.h"

using namespace EditorPalette;

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour topBar { 0xff0c0908 };
const juce::Colour darkIron { 0xff141517 };

// Strokes a path instead of calling Graphics::drawLine, to get rounded ends. The caps reach half
// the width beyond both end points.
void drawLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float width)
{
    juce::Path path;
    path.startNewSubPath (x1, y1);
    path.lineTo (x2, y2);
    g.strokePath (path, PanelParts::roundStroke (width));
}

// The stroke is centred on the radius: radius 6.5 with thickness 2 covers 5.5 to 7.5 from the
// centre.
void drawCircle (juce::Graphics& g, float x, float y, float radius, float thickness)
{
    g.drawEllipse (x - radius, y - radius, radius * 2.0f, radius * 2.0f, thickness);
}

void fillCircle (juce::Graphics& g, float x, float y, float radius)
{
    g.fillEllipse (x - radius, y - radius, radius * 2.0f, radius * 2.0f);
}

// Changes the context's fill and leaves it at darkIron, so a caller must set its own colour after
// this call.
void drawHousing (juce::Graphics& g, float x, float y)
{
    g.setGradientFill (juce::ColourGradient (steel, x - 9.0f, y - 9.0f, juce::Colour (0xff2a2d31), x + 9.0f, y + 9.0f, false));
    fillCircle (g, x, y, 9.0f);
    g.setColour (juce::Colour (0xff0a0b0c));
    drawCircle (g, x, y, 9.0f, 1.2f);
    g.setColour (darkIron);
    fillCircle (g, x, y, 5.0f);
}
} // namespace

namespace PanelParts
{
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void drawText (juce::Graphics& g, const juce::String& text, float height, juce::Rectangle<float> area,
               juce::Justification justification)
{
    // Sets the font but no colour. The final false below means that text too long for the area is
    // cut without an ellipsis.
    g.setFont (makeFont (height));
    g.drawText (text, area, justification, false);
}

void drawSegment (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, int index, int selected,
                  bool hovered)
{
    if (index == selected)
    {
        g.setColour (accentRed.withAlpha (0.8f));
        g.fillRoundedRectangle (r.reduced (1.5f), 3.0f);
    }
    else if (index > 0 && index - 1 != selected)
    {
        // The line stands on this segment's left edge, so it parts it from index - 1. With segment
        // 1 of four chosen, 0 has no left neighbour, 1 is filled, 2 would touch the chosen one,
        // and only 3 draws a line.
        g.setColour (juce::Colour (0xff2a2d31));
        g.fillRect (r.getX(), r.getY() + 4.0f, 1.0f, r.getHeight() - 8.0f);
    }
    g.setColour (index == selected ? pale : cream.withAlpha (hovered ? 0.95f : 0.6f));
    drawText (g, text, 9.0f, r);
}

void drawScrew (juce::Graphics& g, float x, float y)
{
    g.setGradientFill (juce::ColourGradient (steel, x - 6.0f, y - 6.0f, juce::Colour (0xff3a3d42), x + 6.0f, y + 6.0f, false));
    fillCircle (g, x, y, 6.0f);
    g.setColour (darkIron);
    // The 1.0 stroke adds half its width outside radius 6, which gives the 6.5 of screwRadius.
    // Change them together.
    drawCircle (g, x, y, 6.0f, 1.0f);
    g.setColour (darkIron.withAlpha (0.85f));
    drawLine (g, x - 4.0f, y - 2.0f, x + 4.0f, y + 2.0f, 1.4f);
}

void drawLampAt (juce::Graphics& g, float x, float y, float e)
{
    drawLampHousing (g, x, y);
    // Brightness only moves the alpha. At e = 0.45 the ring gets about 0.25 and the centre 0.725;
    // at e = 1 they get 0.55 and 1. The colour must follow the housing, which sets its own.
    g.setColour (accentRed.withAlpha (0.55f * e));
    drawLampRing (g, x, y);
    g.setColour (pale.withAlpha (0.5f + 0.5f * e));
    drawLampCentre (g, x, y);
}

void drawLampHousing (juce::Graphics& g, float x, float y) { drawHousing (g, x, y); }
void drawLampRing (juce::Graphics& g, float x, float y) { drawCircle (g, x, y, 6.5f, 2.0f); }
void drawLampCentre (juce::Graphics& g, float x, float y) { fillCircle (g, x, y, 2.0f); }

void drawUnlitLamp (juce::Graphics& g, float x, float y)
{
    drawHousing (g, x, y);
    g.setColour (juce::Colour (0xff3a2a2c));
    // Same radii as drawLampRing and drawLampCentre, so a lamp keeps its shape whether lit or
    // dark.
    drawCircle (g, x, y, 6.5f, 2.0f);
    g.setColour (juce::Colour (0xff2a2d31));
    fillCircle (g, x, y, 2.0f);
}

void drawSectionBoard (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The shadow goes first and the face covers all but its lowest 4 units, so it needs that much
    // room below r.
    g.setColour (juce::Colour (0x99000000));
    g.fillRoundedRectangle (r.translated (0.0f, 4.0f), 11.0f);

    juce::ColourGradient face (juce::Colour (0xff2c2420), 0.0f, r.getY(), topBar, 0.0f, r.getBottom(), false);
    face.addColour (0.1, juce::Colour (0xff3a2f29));
    g.setGradientFill (face);
    g.fillRoundedRectangle (r, 11.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    drawLine (g, r.getX() + 10.0f, r.getY() + 2.6f, r.getRight() - 10.0f, r.getY() + 2.6f, 1.3f);

    g.setColour (black);
    g.drawRoundedRectangle (r, 11.0f, 1.6f);
    g.setColour (accentRed.withAlpha (0.16f));
    // The rim sits 2.2 inside each edge. The jmax keeps a board smaller than 4.4 from giving a
    // negative size.
    g.drawRoundedRectangle ({ r.getX() + 2.2f, r.getY() + 2.2f, juce::jmax (r.getWidth() - 4.4f, 0.0f),
                              juce::jmax (r.getHeight() - 4.4f, 0.0f) },
                            9.5f, 1.0f);

    for (const auto screw : screwsOf (r))
        drawScrew (g, screw.x, screw.y);
}

// Order is top left, top right, bottom left, bottom right. A 200 x 100 board at the origin with
// inset 12 gives (12, 12), (188, 12), (12, 88) and (188, 88).
std::array<juce::Point<float>, 4> screwsOf (juce::Rectangle<float> r, float inset)
{
    return { { { r.getX() + inset, r.getY() + inset }, { r.getRight() - inset, r.getY() + inset },
               { r.getX() + inset, r.getBottom() - inset }, { r.getRight() - inset, r.getBottom() - inset } } };
}

void drawLabel (juce::Graphics& g, const Label& label)
{
    drawText (g, label.text, label.height, label.box, label.justification);
}

juce::Rectangle<float> inkOf (const Label& label)
{
    // As Graphics::drawText lays out one line.
    juce::GlyphArrangement glyphs;
    // Font, width and the missing ellipsis must match drawText above, or the measured ink would
    // differ from what drawLabel paints.
    glyphs.addCurtailedLineOfText (makeFont (label.height), label.text, 0.0f, 0.0f, label.box.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), label.box.getX(), label.box.getY(), label.box.getWidth(),
                          label.box.getHeight(), label.justification);
    juce::Path path;
    glyphs.createPath (path);
    // These are the bounds of the glyph outlines, not of the box; text without visible glyphs
    // gives an empty rectangle.
    return path.getBounds();
}
} // namespace PanelParts
