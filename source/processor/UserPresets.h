#pragma once

#include <juce_core/juce_core.h>

#include "processor/PresetFolder.h"

class BrakkorProcessor;

// What the preset menu and the renderer do with presets; each keeps the processor's current
// preset in step. Message thread. Errors come back as one line for the user; "" is success.
namespace userpresets
{
// Applies a factory preset and makes it the current one.
void loadFactory (BrakkorProcessor& processor, int index);

// Reads a user preset through the guarded reader and applies it; a refused file changes nothing.
juce::String load (BrakkorProcessor& processor, const presetfolder::Entry& entry, const juce::File& folder = presetfolder::getFolder());

// The preset file that `name` would replace in the top folder (its name may differ in case), or
// juce::File() when there is none.
juce::File findExisting (const juce::String& name, const juce::File& folder = presetfolder::getFolder());

// Saves the settings as user preset `name` in the top folder, replacing any preset of that name
// (ask first: findExisting), and makes it the current preset.
juce::String saveAs (BrakkorProcessor& processor, const juce::String& name, const juce::File& folder = presetfolder::getFolder());

// Saves the settings over the current user preset.
juce::String save (BrakkorProcessor& processor, const juce::File& folder = presetfolder::getFolder());

// Renames the current user preset's file (in its own folder) and the name inside it; refuses a
// name that another preset there has.
juce::String rename (BrakkorProcessor& processor, const juce::String& newName, const juce::File& folder = presetfolder::getFolder());

// Deletes the current user preset's file; the settings stay, under no preset name.
juce::String remove (BrakkorProcessor& processor, const juce::File& folder = presetfolder::getFolder());
} // namespace userpresets
