#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BrakkorProcessor;

// A user preset on disk: one readable XML document with the preset's name, the product and its
// version, and every parameter by id in its plain value.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <BRAKKORPRESET name="Solo" product="Brakkor" version="1.0.0">
//     <PARAM id="dirt" value="65"/>
//     ...
//   </BRAKKORPRESET>
namespace presetfile
{
constexpr const char* rootType = "BRAKKORPRESET";
constexpr const char* productName = "Brakkor";
// A preset is about 2 kB; anything this large is no preset, and is not read.
constexpr juce::int64 maxFileBytes = 256 * 1024;

// The document for the processor's current settings under `name`.
juce::String createDocument (BrakkorProcessor& processor, const juce::String& name);

// Writes the document to a hidden file beside `target`, then renames it over the target, so that
// a failed write (a full disk) leaves the old file as it was. Returns a one-line reason, or "".
juce::String writeFileSafely (const juce::File& target, const juce::String& text);

// Saves the settings as preset `name` in `target`. Returns a one-line reason, or "".
juce::String save (BrakkorProcessor& processor, const juce::File& target, const juce::String& name);

// A preset read through the saved state's guarded reader, not yet applied.
struct Contents
{
    juce::String name;
    juce::ValueTree settings; // "PARAM" children by id; invalid when the file is refused
    juce::String error;       // one line saying why the file is refused, or ""
};
Contents read (const juce::File& file, BrakkorProcessor& processor);

// The whole document through the guarded reader (root and children as they are in the file), or
// an invalid tree with the reason in `error`.
juce::ValueTree readDocument (const juce::File& file, juce::String& error);

// Sets every parameter to the preset's value, or to its default where the preset names none (a
// preset is a whole sound), as one gesture for hosts that can undo it.
void apply (BrakkorProcessor& processor, const juce::ValueTree& settings);
} // namespace presetfile
