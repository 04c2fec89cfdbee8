#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "support/TempFolder.h"

#include <functional>
#include <string>
#include <vector>

class BrakkorProcessor;

namespace tooltest
{
// A WAV as the tests see it, read and written by code of their own so that the tool's WAV
// handling is checked against an independent reading of the format.
struct Wav
{
    int formatCode = 3; // 1 PCM, 3 IEEE float
    int bitsPerSample = 32;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> samples;
};

// Writes `samples` as PCM (formatCode 1: 8, 16, 24 or 32 bits) or float (3: 32 bits).
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
               int bitsPerSample, int formatCode = 1);
Wav readWav (const juce::File& file); // fails the test and returns an empty Wav on a bad file

// A built program run as a separate process; stdin is empty.
struct RunResult
{
    int exitCode = -1;
    std::string out, err;
};
RunResult runProgram (const std::string& program, const std::vector<std::string>& args);
inline RunResult runRender (const std::vector<std::string>& args) { return runProgram (BRAKKOR_RENDER_PATH, args); }

using testsupport::TempFolder;

// Test signals.
juce::AudioBuffer<float> makeTone (int numChannels, double sampleRate, double seconds, double hz, float level);
juce::AudioBuffer<float> makePlucks (int numChannels, double sampleRate, double seconds);

// The reference a host would produce from the same file: read whole by the framework's WAV
// reader, a fresh processor, `setup` applied, `prerollBlocks` blocks of silence whose output is
// dropped, then one processBlock per block.
juce::AudioBuffer<float> renderLikeHost (const juce::File& input, int blockSize,
                                         const std::function<void (BrakkorProcessor&)>& setup = {},
                                         int prerollBlocks = 0);

// The plain value of every parameter after restoring a saved-state file into a fresh processor.
float plainValueInState (const juce::File& stateFile, const juce::String& id);

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int fromSample = 0);

// RMS of channel 0 over windows of `window` samples, one every `hop` samples.
std::vector<float> rmsEnvelope (const juce::AudioBuffer<float>& signal, int window, int hop);
float meanRms (const juce::AudioBuffer<float>& signal, double sampleRate, double fromSeconds, double toSeconds);
} // namespace tooltest
