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

// The folder in the user's application data that holds "cab.wav".
juce::File userFolder();

// The response at sampleRate from "cab.wav" in folder, or the built-in one when that file is
// missing, unreadable or empty; faded out over its last sixth and scaled so that its magnitude
// response peaks at 1. Overwrites taps, keeping its storage.
void buildResponse (const juce::File& folder, double sampleRate, std::vector<float>& taps);

// One channel's FIR history for a response of numTaps taps: the last numTaps - 1 inputs,
// followed by room for one run, so that every output is a plain dot product with no wrapping.
inline size_t historyLength (size_t numTaps) noexcept { return numTaps - 1 + (size_t) maxRunLength; }

// One run of the FIR: data (len samples, at most maxRunLength) is replaced by its convolution
// with the taps; history holds the last numTaps - 1 inputs, oldest first.
void firRun (const float* taps, int numTaps, float* history, float* data, int len) noexcept;
} // namespace cabinet
