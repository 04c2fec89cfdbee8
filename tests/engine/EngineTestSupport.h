/*
 * Reads and writes WAV files, makes a repeatable test tone, drives the whole processor or the bare
 * engine block by block, and compares or checks the resulting samples. renderLikeHost prepares the
 * processor itself and returns a new buffer, so its input stays intact for comparison.
 * EngineFixture prepares its engine once, and its run overwrites the signal it is given; a second
 * run carries on from the state the first one left. forEachRun does the same kind of cutting for a
 * single stage, with the chunk size as the limit.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/RigEngine.h"
#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "support/ProcessorTestSupport.h"

#include <cstring>
#include <functional>
#include <optional>

namespace enginetest
{
using testsupport::FakePlayHead;
using testsupport::sameSamples;
using testsupport::setLayout;
using testsupport::setParameter;
using testsupport::TempFolder;

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
};

inline std::optional<Audio> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader owns the stream once it is created, and the true flag has the stream deleted if
    // creation fails, so neither path leaks it. A file that can't be parsed as WAV gives nullptr,
    // which becomes nullopt.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return std::nullopt;
    Audio a;
    a.rate = reader->sampleRate;
    a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&a.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return a;
}

// Writes a 32-bit float WAV; returns false when the file could not be written.
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits = 32)
{
    // FileOutputStream opens an existing file at its end, so without the delete the new data would
    // follow the old.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only after createWriterFor has succeeded. Releasing it earlier
    // would leak it on the failure path above; keeping it would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

// Returns the position of the first exact, case-sensitive match, or -1, which callers must check
// before using it as an index.
inline int presetIndex (const juce::String& name)
{
    const auto& presets = getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (name == presets[i].name)
            return (int) i;
    return -1;
}

// Runs the processor the way a host does: one processBlock per block, the last one shorter.
// beforeBlock (optional) is told how many samples came before each block.
inline juce::AudioBuffer<float> renderLikeHost (BrakkorProcessor& p, const juce::AudioBuffer<float>& input,
                                                double rate, int blockSize = 512,
                                                const std::function<void (int)>& beforeBlock = {})
{
    const int channels = input.getNumChannels();
    const int total = input.getNumSamples();
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (channels, total);
    juce::MidiBuffer midi;
    // The block needs a channel for each processor input and output, even when the test signal has
    // fewer; the output keeps only the signal's channels.
    const int width = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (std::max (width, channels), blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const int len = std::min (blockSize, total - start);
        // Shrinks the last block without reallocating: 1200 samples in blocks of 512 give lengths
        // 512, 512 and 176.
        block.setSize (block.getNumChannels(), len, false, false, true);
        // Channels beyond the input's would otherwise carry the previous block's output into this
        // one.
        block.clear();
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, start, len);
        if (beforeBlock)
            beforeBlock (start);
        p.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, len);
    }
    return output;
}

// Loops over the size of a, so b must have at least as many channels and samples. Empty buffers
// give 0.
inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float d = std::abs (a.getSample (c, i) - b.getSample (c, i));
            // The negated comparison is also true for NaN, which d > worst would miss. A NaN or
            // infinite difference becomes infinity and stays the worst, so it fails any finite
            // tolerance.
            if (! (d <= worst))
                worst = std::isfinite (d) ? d : std::numeric_limits<float>::infinity();
        }
    return worst;
}

// A plucked bass-like test tone: decaying partials with a little noise, different per channel.
inline juce::AudioBuffer<float> makeTestSignal (int channels, int length, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> signal (channels, length);
    // The fixed seed makes each call with the same arguments return the same samples.
    juce::Random random (11);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < length; ++i)
    {
        // The envelope restarts every half second while the sines below run on from i. At 48000
        // Hz, sample 24000 has t = 0 again, after a decay from 1 to about 0.08.
        const double t = (double) (i % (int) (rate * 0.5)) / rate;
        const double env = std::exp (-5.0 * t);
        for (int c = 0; c < channels; ++c)
        {
            const double f = 55.0 * (1.0 + 0.003 * c);
            const double v = std::sin (twoPi * f * (double) i / rate) + 0.5 * std::sin (twoPi * 2.01 * f * (double) i / rate)
                             + 0.2 * std::sin (twoPi * 7.3 * f * (double) i / rate);
            signal.setSample (c, i, level * (float) (env * v) + 0.002f * (random.nextFloat() - 0.5f));
        }
    }
    return signal;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// An engine prepared with no cabinet file (the built-in response).
struct EngineFixture
{
    // Declared before the engine, so the folder is created first and destroyed last.
    TempFolder folder;
    RigEngine engine;

    explicit EngineFixture (double rate = 48000.0, int channels = 2)
    {
        engine.setCabinetFolder (folder.dir);
        engine.prepare (rate, 512, channels);
    }

    // Runs the signal through in blocks with the same parameters each block.
    void run (juce::AudioBuffer<float>& signal, const RigParams& p, int blockSize = 512,
              const juce::AudioBuffer<float>* sidechain = nullptr)
    {
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int len = std::min (blockSize, signal.getNumSamples() - start);
            // The view points into the signal's own memory, so process writes its result straight
            // back there.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, len);
            engine.setParameters (p);
            engine.process (view, sidechain);
        }
    }
};

// For testing one stage alone: a chunk of its own, and a stretch of samples cut into runs of at
// most a chunk, as the engine cuts a block.
inline std::unique_ptr<RigChunk> makeChunk() { return std::make_unique<RigChunk>(); }

// Calls run (offset, length) in order, the last length being what is left over: 2 * size + 10
// samples give size, size and 10. With zero samples it makes no call.
template <typename Run>
void forEachRun (int samples, Run&& run)
{
    for (int offset = 0; offset < samples; offset += RigChunk::size)
        run (offset, std::min (RigChunk::size, samples - offset));
}

} // namespace enginetest
