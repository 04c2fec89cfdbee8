#pragma once

#include <juce_graphics/juce_graphics.h>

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

// A raised board with a soft shadow, a warm face, a red inner rim and a screw in each corner.
void drawSectionBoard (juce::Graphics&, juce::Rectangle<float> r);
} // namespace PanelParts
