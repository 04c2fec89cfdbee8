#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Drawing pieces that every view of the panel shares: the section boards, their screws and the
// indicator lamps.
namespace PanelParts
{
juce::PathStrokeType roundStroke (float width);

void drawText (juce::Graphics&, const juce::String& text, float height, juce::Rectangle<float> area,
               juce::Justification justification = juce::Justification::centred);

void drawScrew (juce::Graphics&, float x, float y);

// Segment `index` of a row of choices in area r: the chosen one lit red, the others parted by a
// thin line (none beside the chosen one), the text brighter under the pointer.
void drawSegment (juce::Graphics&, juce::Rectangle<float> r, const juce::String& text, int index, int selected,
                  bool hovered);

// A lamp at brightness e (0.45 resting, 1 fully lit). A lamp with no light is drawn dark.
void drawLampAt (juce::Graphics&, float x, float y, float e);
void drawUnlitLamp (juce::Graphics&, float x, float y);
// A lit lamp's parts, which drawLampAt draws in this order: the housing, then the ring and the
// centre in the current colour.
void drawLampHousing (juce::Graphics&, float x, float y);
void drawLampRing (juce::Graphics&, float x, float y);
void drawLampCentre (juce::Graphics&, float x, float y);

// A raised board with a soft shadow, a warm face, a red inner rim and a screw in each corner.
void drawSectionBoard (juce::Graphics&, juce::Rectangle<float> r);

// The screws of a board or plate drawn by drawSectionBoard, and their radius.
constexpr float screwRadius = 6.5f;
std::array<juce::Point<float>, 4> screwsOf (juce::Rectangle<float> board, float inset = 12.0f);

// A line of text on the panel as it is drawn (unfitted, in a box), kept as data so that what
// is painted and what the layout is checked against are one thing.
struct Label
{
    juce::String text;
    float height = 0.0f;
    juce::Rectangle<float> box;
    juce::Justification justification = juce::Justification::centred;
};

void drawLabel (juce::Graphics&, const Label&);

// A board or plate of the panel and how far in from its corners its screws sit.
struct Plate
{
    juce::Rectangle<float> bounds;
    float screwInset = 12.0f;
};
// Where a label's glyphs leave ink.
juce::Rectangle<float> inkOf (const Label&);
} // namespace PanelParts
