#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's bold typeface at the given height. The typeface is compiled into the program, so
// the panel's lettering looks the same on every machine.
juce::Font makeFont (float height);
