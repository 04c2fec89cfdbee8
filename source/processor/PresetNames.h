#pragma once

#include <juce_core/juce_core.h>

// What a user preset may be called: its name is its file's name, and the folder is shared between
// Linux and Windows (a bandmate's copy), so a name must be one that both file systems hold as it is.
namespace presetnames
{
constexpr int maxLength = 100;
constexpr const char* fileExtension = ".brakkorpreset";

// A one-line reason why `name` cannot be a preset's (or a preset folder's) name, or an empty
// string when it can.
juce::String whyInvalid (const juce::String& name);

inline bool isValid (const juce::String& name) { return whyInvalid (name).isEmpty(); }

// Whether `path` names a preset file inside the folder: folder names and a file name joined by
// '/', each of them a valid name, the last one ending in the extension. Nothing that could lead
// out of the folder ("..", an absolute path) passes.
bool isValidRelativePath (const juce::String& path);
} // namespace presetnames
