#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a control's value bubble says: the parameter's name, its value and the unit a player
// expects ("Output dB -6.0", "Filter Cutoff 1200 Hz", "Dirt 70 %", "Filter On", "Pump Rate 1/4").
// Display names that carry their unit ("Crossover Hz") get no second one.
juce::String controlValueText (const juce::RangedAudioParameter&, float plainValue);
