#pragma once

#include <juce_core/juce_core.h>

// The bundle's description, written from the parameter table and the factory presets at build
// time: manifest.ttl, dsp.ttl (ports), ui.ttl, presets.ttl.
namespace lv2shell::turtle
{
juce::String manifest();
juce::String dsp();
juce::String ui();
juce::String presets();

// The URI of a factory preset: the plug-in's URI, "/presets/" and the name in lower case with
// every run of other characters as one "-" ("The Brakkor" -> ".../presets/the-brakkor").
juce::String presetUri (const juce::String& name);

// Writes the four files into `bundle`; false (and a line on stderr) when one cannot be written.
bool writeBundle (const juce::File& bundle);
} // namespace lv2shell::turtle
