/*
 * Plays a WAV file through a freshly made processor and prints what its tuner reads. After the
 * input is opened and the settings applied, the bus layout is set, the processor prepared and the
 * tuner started; then each block is processed and the tuner's new readings are passed to a
 * callback. The callback prints changes and collects runs of one note, and the longest run
 * supplies the summary.
 */
#include "TuneSession.h"

#include "Settings.h"
#include "WavStream.h"
#include "processor/BrakkorProcessor.h"

#include <algorithm>
#include <vector>

namespace
{
juce::String describe (const tuner::Reading& reading, double reference)
{
    if (reading.state == tuner::Reading::State::none)
        return "-";
    if (reading.state == tuner::Reading::State::unstable)
        return "unstable";
    const auto note = tuner::nearestNote (reading.frequency, reference);
    return note.nameWithOctave() + " " + note.centsText (1) + " cents "
           + juce::String (reading.frequency, 2) + " Hz";
}

juce::String seconds (double s) { return juce::String (s, 3) + " s"; }

// The longest stretch of readings of one note, without a break.
struct Stretch
{
    // -1 stands for no note; frequencies then stays empty.
    int midi = -1;
    double from = 0.0, to = 0.0;
    std::vector<double> frequencies;
};
} // namespace

juce::String runTuneSession (const RenderOptions& options, const std::function<void (const juce::String&)>& printLine)
{
    std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
    // The cast is unchecked and relies on createPluginFilter making a BrakkorProcessor.
    auto& processor = *static_cast<BrakkorProcessor*> (instance.get());

    WavSource input;
    if (auto error = input.open (options.input, "INPUT"); error.isNotEmpty())
        return error;
    if (auto error = applySettings (processor, options); error.isNotEmpty())
        return error;

    const int channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    // A second input bus is switched off, as only INPUT is fed in.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    if (! processor.setBusesLayout (layout))
        return "the processor does not accept INPUT's channels";

    const auto rate = input.getSampleRate();
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, options.blockSize);
    processor.prepareToPlay (rate, options.blockSize);

    auto& tuner = processor.getTuner();
    // Read after applySettings, so that notes are named against the pitch reference the options
    // asked for.
    const double reference = tuner.getSettings().reference;
    tuner.startListening();

    // Starts as the text for no reading, so silence at the beginning prints nothing.
    juce::String shown = "-";
    Stretch current, longest;
    const auto close = [&] {
        // Length is counted in readings, not seconds, and a tie keeps the earlier stretch.
        if (current.frequencies.size() > longest.frequencies.size())
            longest = current;
        current = {};
    };
    const auto onReading = [&] (const tuner::Reading& reading, double time) {
        const auto text = describe (reading, reference);
        // Compares the rounded text, so a drift too small to alter the printed digits adds no
        // line.
        if (text != shown)
            printLine (seconds (time) + "  " + text);
        shown = text;

        const int midi = reading.state == tuner::Reading::State::pitched
                             ? tuner::nearestNote (reading.frequency, reference).midi : -1;
        // An unstable or empty reading gives -1 and so ends the stretch: E1, unstable, E1 counts
        // as two stretches, not one.
        if (midi != current.midi)
        {
            close();
            current.midi = midi;
            current.from = time;
        }
        if (midi >= 0)
        {
            current.frequencies.push_back (reading.frequency);
            // Holds the time of the last reading of the note, not of the reading that ended it.
            current.to = time;
        }
    };

    const int bufferChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (bufferChannels, options.blockSize);
    juce::MidiBuffer midi;
    const auto length = input.getLengthInSamples();
    for (juce::int64 position = 0; position < length; position += options.blockSize)
    {
        // The last block may be short: 2500 samples in blocks of 1024 give 1024, 1024 and 452. The
        // block size must be above zero or the loop would not advance.
        const auto numSamples = (int) std::min ((juce::int64) options.blockSize, length - position);
        buffer.setSize (bufferChannels, numSamples, false, false, true);
        // read fills only INPUT's channels; clearing keeps the previous block's output out of the
        // others.
        buffer.clear();
        input.read (buffer.getArrayOfWritePointers(), channels, position, numSamples);
        processor.processBlock (buffer, midi);
        tuner.update (onReading);
    }
    tuner.stopListening();
    processor.releaseResources();
    // A note still sounding at the end has had no change to close it, so it is entered here.
    close();

    if (longest.frequencies.empty())
    {
        printLine ("summary: no note");
        return {};
    }
    auto sorted = longest.frequencies;
    std::sort (sorted.begin(), sorted.end());
    // The median keeps a few stray readings from shifting the result. For an even count it is the
    // upper middle value: index 2 of 4.
    const double median = sorted[sorted.size() / 2];
    const auto note = tuner::nearestNote (median, reference);
    printLine ("summary: " + note.nameWithOctave() + " " + note.centsText (2)
               + " cents " + juce::String (median, 4) + " Hz from " + seconds (longest.from) + " to " + seconds (longest.to));
    return {};
}
