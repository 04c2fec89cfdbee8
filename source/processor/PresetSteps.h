#pragma once

#include <juce_core/juce_core.h>

#include "processor/PresetFolder.h"

#include <vector>

class BrakkorProcessor;

// Stepping through the presets in the order of the PRESETS menu: the factory presets, then the
// user's presets folder by folder (each folder's sub-folders before its own presets, as the menu
// shows them). Message thread.
namespace presetsteps
{
struct Step
{
    int factoryIndex = -1;       // a factory preset, or -1
    presetfolder::Entry user;    // else a user preset
};

std::vector<Step> order (const juce::File& folder = presetfolder::getFolder());

// Where the current preset stands in `steps`, or -1 when it is none of them.
int positionOfCurrent (BrakkorProcessor&, const std::vector<Step>& steps);

// Loads the preset `direction` (+1 or -1) places from the current one, round at either end; from
// no current preset, +1 loads the first and -1 the last. A user preset that is refused is
// stepped over (the next one in that direction loads); the reason of the last refusal comes
// back when none loads, else "".
juce::String step (BrakkorProcessor&, int direction, const juce::File& folder = presetfolder::getFolder());
} // namespace presetsteps
