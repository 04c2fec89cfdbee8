#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

#include "processor/QualitySettings.h"

// One "--set ID=VALUE": the value stays text until the parameter's type is known.
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

// Everything the command line asks for. Files are absolute; an unset file is juce::File().
struct RenderOptions
{
    juce::File input, output;
    juce::File stateFile;     // --state
    juce::File saveStateFile; // --save-state
    juce::File sidechainFile; // --sidechain
    // --cabinet: "off", "builtin" or a WAV file's absolute path; unset keeps the state's choice.
    std::optional<juce::String> cabinet;
    std::optional<juce::String> preset;
    std::optional<juce::String> savePreset; // --save-preset: a user preset's name, checked
    std::vector<ParameterSetting> settings; // in command-line order
    int blockSize = 512;      // at INPUT's rate, whatever the oversampling
    // The oversampling settings; each given one replaces the saved state's. The render runs at
    // the offline factor, or at the factor while playing with --as-realtime.
    std::optional<int> oversample;         // --oversample: the offline factor, 1, 2, 4 or 8
    std::optional<int> realtimeOversample; // --realtime-oversample: the factor while playing
    std::optional<quality::Filters> oversampleFilters; // --oversample-filters
    bool asRealtime = false;               // --as-realtime: the processor is told it runs live

    // Silence run through the processor before INPUT so that its smoothed controls have settled,
    // as they have in a host where the plug-in was already running; its output is discarded.
    double prerollSeconds = 0.1;

    // Host play head; without a tempo the processor sees no play head at all.
    std::optional<double> bpm;
    double ppqStart = 0.0;
    bool playing = false;

    bool tune = false; // --tune: print the tuner's readings of INPUT, write no audio

    // A batch: several INPUT files, each rendered into --out-dir under its own name with
    // --suffix added, up to --jobs of them at once.
    std::vector<juce::File> batchInputs; // in command-line order; empty for one INPUT and OUTPUT
    juce::File outDir;                   // --out-dir
    juce::String suffix;                 // --suffix
    std::optional<int> jobs;             // -j: renders at once (default: the cores it may use)

    bool listParams = false;
    bool listPresets = false;
    bool help = false;
    bool version = false;

    bool rendersAudio() const { return input != juce::File() && ! tune; }
    bool isBatch() const { return outDir != juce::File(); }
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error; // empty when the command line is valid
};

// Parses the arguments after the program name. Relative paths are taken from `workingDirectory`.
ParsedOptions parseOptions (const juce::StringArray& args,
                            const juce::File& workingDirectory = juce::File::getCurrentWorkingDirectory());

juce::String getUsageText();

// Strict number parsing shared with the parameter values: the whole text must be a finite number.
std::optional<double> parseNumber (const juce::String& text);
std::optional<int> parseInteger (const juce::String& text);

// How messages show a value the user typed.
inline juce::String quoted (const juce::String& text) { return "'" + text + "'"; }
