#pragma once

#include <juce_core/juce_core.h>

#include "processor/ParameterTable.h"

// A setting's value as a player reads it, the same in the window's bubbles and in hosts' generic
// controls (both formats): the number at the precision of the setting's steps, then its unit
// ("230 ms", "-1.3 dB", "420 Hz", "70 %", "70.5 %", "1.00x"); switches and choices by their texts
// ("On", "1/4").
namespace valuetext
{
// The printf format that gives a float setting's text ("%.0f Hz"); empty for switches and choices.
// The LV2 description hands the same formats to hosts.
juce::String format (const parametertable::Row&);

juce::String withUnit (const parametertable::Row&, float plainValue);

// The name without the unit some names end with: "Crossover Hz" reads "Crossover".
juce::String nameWithoutUnit (const juce::String& name);

// The plain value a typed text means: its leading number, whatever unit follows ("230 ms",
// "1.5x"); a switch or choice by its text or index. Not clamped.
float fromText (const parametertable::Row&, const juce::String&);

// The table's row of a parameter id, or null.
const parametertable::Row* rowOf (const juce::String& id);
} // namespace valuetext
