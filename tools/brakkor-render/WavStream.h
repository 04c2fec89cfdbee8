#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

#include "SystemCalls.h"

// Reads a mono or stereo WAV block by block; nothing beyond one buffered chunk is held in memory.
class WavSource
{
public:
    // `role` names the file in messages ("INPUT", "sidechain"). Returns an error message or "".
    juce::String open (const juce::File& file, const juce::String& role);

    int getNumChannels() const { return (int) reader->numChannels; }
    double getSampleRate() const { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const { return length; }

    // True when the header promises more samples than the file holds (a cut-off recording).
    bool isTruncated() const { return length < reader->lengthInSamples; }

    // Fills `numChannels` channels with samples [start, start + numSamples); zeros past the end.
    void read (float* const* channels, int numChannels, juce::int64 start, int numSamples);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;
};

// A file written under a hidden name beside its target and renamed over the target only by
// `commit`, so that a failed or interrupted run leaves the target as it was. Until then the
// destructor removes the hidden file.
class StagedFile
{
public:
    ~StagedFile();

    // `role` names the file in messages ("OUTPUT", "saved state"). Returns an error message or "".
    juce::String create (const juce::File& target, const juce::String& role);

    // The open stream; the caller may take it over (a WAV writer owns its stream).
    std::unique_ptr<juce::FileOutputStream> stream;

    const juce::File& getTemporaryFile() const { return temporary->getFile(); }
    juce::String describe() const;
    juce::String commit();

private:
    juce::File target;
    juce::String role;
    std::unique_ptr<juce::TemporaryFile> temporary;
};

// Writes a WAV of known rate and width through a StagedFile: 32-bit float unless asked for
// 16 or 24-bit PCM.
class WavSink
{
public:
    juce::String open (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample = 32);
    juce::String write (const float* const* channels, int numSamples);

    // Completes the file, checks that it reads back whole, then renames it over the target.
    juce::String commit();

private:
    StagedFile file;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<EarlyWriteback> writeback;
    juce::int64 samplesWritten = 0, samplesAtWriteback = 0;
    int numChannels = 0;
    int bytesPerSample = 4;
};
