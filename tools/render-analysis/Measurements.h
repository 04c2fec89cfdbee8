#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

#include "Options.h"
#include "Spectrum.h"

namespace analysis
{
// Renders `input` with brakkor-render's own session and `options` (their files are filled in
// here, in temporary files). Returns an error message, or "" with the render in `output`.
juce::String render (const juce::AudioBuffer<float>& input, double sampleRate, RenderOptions options,
                     juce::AudioBuffer<float>& output);

// The aliasing test: a 2637 Hz sine of amplitude 0.5 at 48 kHz; 32768 samples from 0.5 s on,
// when the rig's followers have settled, are analysed.
constexpr double toneHz = 2637.0;
constexpr double toneRate = 48000.0;
constexpr float toneLevel = 0.5f;
constexpr int toneFftSize = 1 << 15;

struct AliasingResult
{
    juce::String preset;
    int factor = 1;
    double inharmonicDb = 0.0;   // energy away from the tone's harmonics, relative to the total
    std::vector<double> power;   // the analysed spectrum, bins 0..size/2
};

// The test tone through a factory preset at one oversampling factor.
juce::String measureAliasing (const juce::String& preset, int factor, AliasingResult& result);

// Octave bands from 40 Hz to 5 kHz of `input` rendered with `options` at the factor they give
// and at factor 1: the levels of both.
struct BandComparison
{
    std::vector<Band> plain, oversampled;
};
juce::String compareOctaveBands (const juce::AudioBuffer<float>& input, double sampleRate,
                                 const RenderOptions& options, BandComparison& result);
} // namespace analysis
