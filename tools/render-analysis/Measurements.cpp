/*
 * Measures the renderer from the outside by passing audio through real WAV files. render() writes
 * the input to a temporary file, runs a RenderSession on it and reads the result back; the
 * aliasing test and the octave-band comparison both build on it and hand the samples to the
 * spectrum functions. Errors travel up as strings, where an empty one means success, and the first
 * failure ends the measurement.
 */
#include "Measurements.h"

#include "RenderSession.h"
#include "WavStream.h"

#include <cmath>

namespace analysis
{
namespace
{
juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    WavSink sink;
    if (auto error = sink.open (file, sampleRate, samples.getNumChannels()); error.isNotEmpty())
        return error;
    if (auto error = sink.write (samples.getArrayOfReadPointers(), samples.getNumSamples()); error.isNotEmpty())
        return error;
    return sink.commit();
}

juce::String readWav (const juce::File& file, juce::AudioBuffer<float>& samples)
{
    WavSource source;
    if (auto error = source.open (file, "render"); error.isNotEmpty())
        return error;
    // The whole file is held in memory, so its length must fit an int.
    samples.setSize (source.getNumChannels(), (int) source.getLengthInSamples());
    source.read (samples.getArrayOfWritePointers(), samples.getNumChannels(), 0, samples.getNumSamples());
    return {};
}
} // namespace

juce::String render (const juce::AudioBuffer<float>& input, double sampleRate, RenderOptions options,
                     juce::AudioBuffer<float>& output)
{
    // Declared before the session so that they outlive it; both files are deleted on every return
    // path, including errors.
    const juce::TemporaryFile in (".wav"), out (".wav");
    if (auto error = writeWav (in.getFile(), input, sampleRate); error.isNotEmpty())
        return error;

    options.input = in.getFile();
    options.output = out.getFile();
    RenderSession session (options);
    if (auto error = session.run(); error.isNotEmpty())
        return error;
    return readWav (out.getFile(), output);
}

juce::String measureAliasing (const juce::String& preset, int factor, AliasingResult& result)
{
    // Skips 24000 samples. The tone has 24000 + 32768 + 1024 = 57792, so the analysed frame ends
    // 1024 samples before the input does.
    const int start = (int) (0.5 * toneRate);
    juce::AudioBuffer<float> tone (1, start + toneFftSize + 1024);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, toneLevel * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / toneRate));

    RenderOptions options;
    options.preset = preset;
    options.oversample = factor;
    juce::AudioBuffer<float> rendered;
    if (auto error = render (tone, toneRate, options, rendered); error.isNotEmpty())
        return error;

    result.preset = preset;
    result.factor = factor;
    result.power = powerSpectrum (rendered.getReadPointer (0) + start, toneFftSize);
    result.inharmonicDb = inharmonicShareDb (result.power, toneRate, toneHz);
    return {};
}

juce::String compareOctaveBands (const juce::AudioBuffer<float>& input, double sampleRate,
                                 const RenderOptions& options, BandComparison& result)
{
    // Only the factor differs between the two renders, so any level difference comes from
    // oversampling.
    auto plainOptions = options;
    plainOptions.oversample = 1;
    juce::AudioBuffer<float> plain, oversampled;
    if (auto error = render (input, sampleRate, plainOptions, plain); error.isNotEmpty())
        return error;
    if (auto error = render (input, sampleRate, options, oversampled); error.isNotEmpty())
        return error;

    // Doubling from 40 Hz gives seven bands, the last 2560 to 5120 Hz. Both calls use the same
    // edges, so callers can pair the bands by index.
    result.plain = octaveBands (plain, sampleRate, 40.0, 5000.0);
    result.oversampled = octaveBands (oversampled, sampleRate, 40.0, 5000.0);
    return {};
}
} // namespace analysis
