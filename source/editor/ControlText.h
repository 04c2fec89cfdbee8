#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a control's value bubble says: the parameter's name without a unit, then its value and
// unit as hosts show it too ("Output -6.0 dB", "Crossover 420 Hz", "SC Release 230 ms",
// "Dirt 70 %", "Filter On", "Pump Rate 1/4").
juce::String controlValueText (const juce::RangedAudioParameter&, float plainValue);
