#pragma once

// The cabinet impulse response: built at every preparation from "cab.wav" in a folder, or
// synthesised when that file gives nothing usable, and the FIR that runs it.

#include <juce_core/juce_core.h>

#include <vector>

namespace cabinet
{
// Longest response, in taps at the engine's rate.
constexpr int maxTaps = 1024;

// Longest run of samples the FIR takes at once.
constexpr int maxRunLength = 128;

// The response at sampleRate from "cab.wav" in folder, or the built-in one when there is no
// folder or that file is missing, unreadable or empty; faded out over its last sixth and scaled
// so that its magnitude response peaks at 1. Overwrites taps, keeping its storage.
void buildResponse (const juce::File& folder, double sampleRate, std::vector<float>& taps);

// A user's cabinet response as it travels in a saved state: the first channel of the file, at
// the file's own rate, as far as maxTaps taps at any engine rate from lowestFullRate up read.
struct FileResponse
{
    double sampleRate = 0.0;
    std::vector<float> samples;
};

// Engine rates from this one up get every tap a file holds up to maxTaps; a file at 96 kHz thus
// keeps 2231 samples.
constexpr double lowestFullRate = 44100.0;

// Limits of a file for the cabinet choice: larger or faster ones are no cabinet response.
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
constexpr double maxFileRate = 768000.0;

// A response whose peak is at or below -100 dB counts as silent.
constexpr float silence = 1.0e-5f;

// How many samples a FileResponse at fileRate keeps at most; 0 for a rate outside (0, maxFileRate].
int samplesKept (double fileRate) noexcept;

// Reads a user's file for the cabinet choice, no further than it keeps. Returns "" and fills
// result, or says in a few words why the file is refused ("is silent", "is not a WAV file that
// can be read"): missing, a folder, too large, damaged or cut-short chunks, no samples, a rate
// of 0 or above maxFileRate, a sample that is not a finite number, silence.
juce::String readFileResponse (const juce::File& file, FileResponse& result);

// The response at sampleRate from a user's file as the state carries it, converted as "cab.wav"
// is (the built-in one when that gives no tap), faded and scaled the same way.
void buildResponse (const FileResponse& source, double sampleRate, std::vector<float>& taps);

// One channel's FIR history for a response of numTaps taps: the last numTaps - 1 inputs,
// followed by room for one run, so that every output is a plain dot product with no wrapping.
inline size_t historyLength (size_t numTaps) noexcept { return numTaps - 1 + (size_t) maxRunLength; }

// One run of the FIR: data (len samples, at most maxRunLength) is replaced by its convolution
// with the taps; history holds the last numTaps - 1 inputs, oldest first.
void firRun (const float* taps, int numTaps, float* history, float* data, int len) noexcept;
} // namespace cabinet
