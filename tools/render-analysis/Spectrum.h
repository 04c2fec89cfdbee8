#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace analysis
{
// Power of each bin 0..size/2 of `size` samples (a power of two) under a four-term
// Blackman-Harris window, whose side lobes stay 92 dB down.
std::vector<double> powerSpectrum (const float* samples, int size);

// Share of the energy that lies away from the harmonics of `fundamentalHz` (0 Hz counted as the
// zeroth), in dB: bins more than `guardBins` from every k x fundamental below half the rate.
double inharmonicShareDb (const std::vector<double>& power, double sampleRate, double fundamentalHz,
                          int guardBins = 8);

struct Band
{
    double lowHz, highHz, levelDb;
};

// Mean level of channel 0 in octave bands [f, 2f) from `fromHz` up to `toHz`, over the whole
// signal (Hann frames of 8192 samples, half overlapping).
std::vector<Band> octaveBands (const juce::AudioBuffer<float>& signal, double sampleRate, double fromHz, double toHz);
} // namespace analysis
