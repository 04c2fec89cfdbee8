#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Where user presets live: one folder for every deliverable (plug-ins, standalone, renderer), so
// that a preset saved in one host appears in all the others.
namespace presetfolder
{
// Points every deliverable at another folder; the tests use it so they never touch the user's.
constexpr const char* overrideVariable = "BRAKKOR_PRESET_FOLDER";

// $XDG_DATA_HOME/Tandrel Audio/Brakkor/Presets (~/.local/share when unset) on Linux,
// %APPDATA%\Tandrel Audio\Brakkor\Presets on Windows, or the override. Not created here.
juce::File getFolder();

struct Entry
{
    juce::String name;         // the file's name without the extension
    juce::String relativePath; // from the folder, with '/' between folders
    juce::File file;
};

// A folder's presets and its sub-folders, each sorted by name without regard to case. Files
// and folders whose names are no valid preset names are left out, as are empty folders.
struct Listing
{
    juce::String name; // the folder's own name ("" for the top)
    std::vector<Listing> folders;
    std::vector<Entry> presets;

    bool isEmpty() const { return folders.empty() && presets.empty(); }
};
Listing list (const juce::File& folder = getFolder());

// Every preset of a listing, folder by folder, depth first.
std::vector<Entry> flatten (const Listing& listing);

// The file of `relativePath` ("Live/Solo.brakkorpreset") inside the folder.
juce::File fileFor (const juce::String& relativePath, const juce::File& folder = getFolder());
juce::String relativePathOf (const juce::File& file, const juce::File& folder = getFolder());

// A preset found by its relative path without the extension ("Live/Solo") or, when that names
// none, by its name alone, wherever it is (the first in listing order). Case is ignored.
std::optional<Entry> find (const juce::String& nameOrPath, const juce::File& folder = getFolder());
} // namespace presetfolder
