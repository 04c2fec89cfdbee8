#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/RigParams.h"

// Placeholder until the signal chain lands: passes audio through unchanged.
class RigEngine
{
public:
    void prepare (double newSampleRate, int /*maxBlockSize*/, int outputChannels)
    {
        sampleRate = newSampleRate;
        numChannels = juce::jlimit (1, 2, outputChannels);
    }
    void reset() {}
    void setParameters (const RigParams&) {}
    void process (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*) {}

    double sampleRate = 48000.0;
    int numChannels = 2;
};
