#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

#include "Options.h"

class BrakkorProcessor;

// Puts the processor in the state the command line asks for: defaults, then the saved state, then
// the preset, then each --set in order, then the cabinet. Returns an error message, or "".
juce::String applySettings (BrakkorProcessor& processor, const RenderOptions& options);

// A preset by its name (any case) or its zero-based index.
std::optional<int> findFactoryPreset (const juce::String& nameOrIndex);

// The plain value that `text` stands for on this parameter, or an error message.
struct PlainValue
{
    float value = 0.0f;
    juce::String error;
};
PlainValue parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text);

// One line per parameter in host order: id, name, range, default.
juce::StringArray describeParameters (BrakkorProcessor& processor);

// One line per factory preset: index and name.
juce::StringArray describeFactoryPresets();

// The preset folder, then one line per user preset: its name (with its sub-folder) and its file.
// Nothing when the folder holds none.
juce::StringArray describeUserPresets();
