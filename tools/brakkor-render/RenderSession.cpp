/*
 * Drives a plug-in instance through one render, in two stages. The first applies the settings,
 * stages the saved state, fixes the bus layout, prepares the processor, runs the silent preroll
 * and then streams INPUT through it block by block into a staged output. The second, commit(),
 * puts OUTPUT in place, then the saved state, then the user preset. Errors travel as strings,
 * empty meaning success, and the first one ends the run. The options are held by reference, so
 * they must outlive the session.
 */
#include "RenderSession.h"
#include "engine/ExactCompare.h"

#include "OutputChecks.h"
#include "Settings.h"
#include "processor/BrakkorProcessor.h"
#include "processor/UserPresets.h"

#include <cmath>

namespace
{
juce::AudioChannelSet channelSetFor (int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

juce::String widthName (int numChannels) { return numChannels == 1 ? "mono" : "stereo"; }

juce::String writeSavedState (juce::AudioProcessor& processor, StagedFile& file, const juce::File& target)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (auto error = file.create (target, "saved state"); error.isNotEmpty())
        return error;
    // The flush comes before the status check because the stream buffers, so a failed write may
    // only show once the data is pushed out.
    if (! file.stream->write (state.getData(), state.getSize()) || (file.stream->flush(), file.stream->getStatus().failed()))
        return "cannot write " + file.describe() + ": " + file.stream->getStatus().getErrorMessage();
    return {};
}
// The state and the preset are written only once everything else has worked.
juce::String commitSettings (const RenderOptions& options, BrakkorProcessor& processor, bool saveState, StagedFile& stateFile)
{
    if (saveState)
        if (auto error = stateFile.commit(); error.isNotEmpty())
            return error;
    if (options.savePreset)
        return userpresets::saveAs (processor, *options.savePreset);
    return {};
}
} // namespace

//==============================================================================
RenderPlayHead::RenderPlayHead (double tempo, double startPosition, bool isPlaying, double rate)
    : bpm (tempo), startPpq (startPosition), sampleRate (rate), playing (isPlaying)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    // During preroll the position is pinned to 0, so every silent block reports the start position
    // with the transport stopped, whatever `playing` says.
    const auto position = prerolling ? (juce::int64) 0 : samplePosition;
    const auto seconds = (double) position / sampleRate;

    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing && ! prerolling);
    // Beats are counted in quarter notes: at 120 bpm and 48000 Hz, sample 24000 is 0.5 s, which is
    // 0.5 x 120 / 60 = 1 quarter note after startPpq.
    info.setPpqPosition (startPpq + seconds * bpm / 60.0);
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    return info;
}

//==============================================================================
RenderSession::RenderSession (const RenderOptions& renderOptions) : options (renderOptions) {}

juce::int64 RenderSession::getPrerollBlocks (double prerollSeconds, double sampleRate, int blockSize)
{
    // Rounded up to whole blocks, so the preroll is never shorter than asked: 1 s at 48000 Hz in
    // blocks of 512 is 93.75, hence 94 blocks.
    return (juce::int64) std::ceil (prerollSeconds * sampleRate / (double) blockSize);
}

juce::String RenderSession::run (const ProgressCallback& progress, const std::atomic<bool>* cancel)
{
    if (auto error = render (progress, cancel); error.isNotEmpty())
        return error;
    return commit();
}

juce::String RenderSession::render (const ProgressCallback& progress, const std::atomic<bool>* cancel)
{
    // A session renders once: the instance is kept after rendering, so a second call would trip
    // this.
    jassert (instance == nullptr);
    output = std::make_unique<WavSink>();
    stateFile = std::make_unique<StagedFile>();
    auto error = renderFiles (progress, cancel);
    if (error.isNotEmpty())
    {
        // The hidden files go at once, not when the session does.
        output.reset();
        stateFile.reset();
    }
    return error;
}

juce::String RenderSession::renderFiles (const ProgressCallback& progress, const std::atomic<bool>* cancel)
{
    // Created through the plug-in entry point, as every host does.
    instance.reset (createPluginFilter());
    auto& processor = *static_cast<BrakkorProcessor*> (instance.get());

    // Checked before any input is opened, so that an unusable target is reported before time is
    // spent on rendering.
    if (auto error = checkOutputFiles (options); error.isNotEmpty())
        return error;

    WavSource input, sidechain;
    const bool useSidechain = options.sidechainFile != juce::File();

    if (options.rendersAudio())
    {
        if (auto error = input.open (options.input, "INPUT"); error.isNotEmpty())
            return error;
        if (input.isTruncated())
            warnings.add ("INPUT is cut short; rendering the " + juce::String (input.getLengthInSamples())
                          + " samples it holds");

        if (useSidechain)
        {
            if (auto error = sidechain.open (options.sidechainFile, "sidechain"); error.isNotEmpty())
                return error;
            // Both files are read at the same sample positions and nothing here resamples, so
            // differing rates would let the sidechain drift against INPUT.
            if (! exact::equal (sidechain.getSampleRate(), input.getSampleRate()))
                return "sidechain runs at " + juce::String (sidechain.getSampleRate()) + " Hz but INPUT at "
                       + juce::String (input.getSampleRate()) + " Hz; the rates must match";
        }
    }

    if (auto error = applySettings (processor, options); error.isNotEmpty())
        return error;

    // Read back after applySettings, so that the explicit options override whatever is in force by
    // then, while a factor or filter choice that was not given stays as it is.
    auto quality = processor.getQualitySettings();
    if (options.realtimeOversample)
        quality.playing = *options.realtimeOversample;
    if (options.oversample)
        quality.offline = *options.oversample;
    if (options.oversampleFilters)
        quality.filters = *options.oversampleFilters;
    processor.setQualitySettings (quality);
    if (options.asRealtime && options.oversample && quality.offline != quality.playing)
        warnings.add ("--oversample sets the offline factor; --as-realtime renders at the factor while playing ("
                      + juce::String (quality.playing) + "x, --realtime-oversample)");

    if (useSidechain && processor.parameters.getRawParameterValue ("scext")->load() < 0.5f)
        warnings.add ("the sidechain is fed but External Sidechain is off, so it does nothing (--set scext=on)");
    if (! useSidechain && options.rendersAudio() && processor.parameters.getRawParameterValue ("scext")->load() >= 0.5f)
        warnings.add ("External Sidechain is on but no --sidechain is given, so the pump follows the tempo");

    // Staged before any audio runs, so the state is taken from the processor as it was set up, not
    // as the render leaves it.
    if (options.saveStateFile != juce::File())
        if (auto error = writeSavedState (processor, *stateFile, options.saveStateFile); error.isNotEmpty())
            return error;

    if (! options.rendersAudio())
    {
        // A run without audio is complete here. The flag still has to be set, because commit()
        // asserts it before putting the state and the preset in place.
        rendered = true;
        return {};
    }

    // Bus layout: the main bus as wide as INPUT, the sidechain as wide as its file or disabled.
    const int mainChannels = input.getNumChannels();
    const int sidechainChannels = useSidechain ? sidechain.getNumChannels() : 0;

    // Starts from the processor's current layout and changes only the first input and output and
    // the second input, so further buses keep their setting.
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = channelSetFor (mainChannels);
    layout.outputBuses.getReference (0) = channelSetFor (mainChannels);
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = useSidechain ? channelSetFor (sidechainChannels)
                                                          : juce::AudioChannelSet::disabled();

    // The channel counts are read back as well, because channelSetFor() turns every count but 1
    // into stereo: a 4-channel INPUT would be set up as 2 channels and is refused here.
    if (! processor.setBusesLayout (layout) || processor.getMainBusNumInputChannels() != mainChannels
        || processor.getMainBusNumOutputChannels() != mainChannels
        || (useSidechain && processor.getChannelCountOfBus (true, 1) != sidechainChannels))
        return "the processor does not accept a " + widthName (mainChannels) + " main bus"
               + (useSidechain ? " with a " + widthName (sidechainChannels) + " sidechain" : juce::String());

    // The processor oversamples by itself, at the factor that applies to an offline or a live
    // host, and reports the latency that its output then lags INPUT by.
    const auto sampleRate = input.getSampleRate();
    if (options.bpm)
        playHead = std::make_unique<RenderPlayHead> (*options.bpm, options.ppqStart, options.playing, sampleRate);
    // Without a tempo option this passes null, so the processor sees a host that offers no play
    // head.
    processor.setPlayHead (playHead.get());

    // Set before prepareToPlay, so that the processor can already tell an offline render from a
    // live one while it prepares.
    processor.setNonRealtime (! options.asRealtime);
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    if (auto error = output->open (options.output, sampleRate, mainChannels); error.isNotEmpty())
        return error;

    // processBlock takes inputs and outputs in one shared buffer, so it needs the larger total: a
    // mono main bus with a stereo sidechain has 3 channels in and 1 out, which makes 3.
    const int bufferChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int sidechainOffset = useSidechain ? processor.getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    juce::AudioBuffer<float> buffer (bufferChannels, options.blockSize);
    juce::MidiBuffer midi;

    // Main bus and sidechain silent; the processor writes over the buffer, so clear it every time.
    {
        const auto prerollBlocks = getPrerollBlocks (options.prerollSeconds, sampleRate, options.blockSize);
        if (playHead != nullptr)
            playHead->setPrerolling (true);
        // The output of these blocks is thrown away; what remains is the state they leave in the
        // processor, which is not prepared again before INPUT starts.
        for (juce::int64 block = 0; block < prerollBlocks; ++block)
        {
            if (cancel != nullptr && cancel->load())
                return cancelledMessage;
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
        if (playHead != nullptr)
            playHead->setPrerolling (false);
    }

    // INPUT is followed by as much silence as the latency and the first samples out are dropped,
    // so that OUTPUT lines up with INPUT sample for sample.
    const auto length = input.getLengthInSamples();
    // Read after prepareToPlay, since the latency depends on the factor the processor settled on.
    const int latency = processor.getLatencySamples();
    // Two entries are enough because the layout check above refuses a main bus wider than stereo.
    const float* outputChannels[2] = {};
    for (juce::int64 position = 0; position < length + latency;)
    {
        if (cancel != nullptr && cancel->load())
            return cancelledMessage;

        const auto numSamples = (int) juce::jmin ((juce::int64) options.blockSize, length + latency - position);
        // Only the last block can be shorter. The buffer itself has to shrink, as processBlock
        // takes the block length from it; the final argument keeps the allocation.
        if (numSamples != buffer.getNumSamples())
            buffer.setSize (bufferChannels, numSamples, false, false, true);

        auto* const* channels = buffer.getArrayOfWritePointers();
        input.read (channels, mainChannels, position, numSamples);
        if (useSidechain)
            sidechain.read (channels + sidechainOffset, sidechainChannels, position, numSamples);

        // The position given is that of the block's first sample, so it must be set before
        // processBlock and not after `position` has moved on.
        if (playHead != nullptr)
            playHead->setSamplePosition (position);
        instance->processBlock (buffer, midi);

        // With 1000 samples, a latency of 64 and blocks of 512, the run covers 1064 samples in
        // blocks of 512, 512 and 40. The first skips 64 and writes 448, the others skip nothing,
        // and 448 + 512 + 40 = 1000. A latency of 600 would skip the whole first block and 88
        // samples of the second.
        const int skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, latency - position);
        for (int c = 0; c < mainChannels; ++c)
            outputChannels[c] = buffer.getReadPointer (c) + skip;
        if (skip < numSamples)
            if (auto error = output->write (outputChannels, numSamples - skip); error.isNotEmpty())
                return error;

        position += numSamples;
        // Counts samples that reached OUTPUT, so it stays at 0 until the latency has passed and
        // ends exactly at `length`.
        if (progress)
            progress (juce::jmax ((juce::int64) 0, position - latency), length);
    }

    // The instance itself stays alive, because commit() may still save a user preset from it.
    processor.releaseResources();
    rendered = true;
    return {};
}

// Call it once, after a render() that succeeded: it uses the staged files that render() made and
// lets go of them at the end, whatever the result.
juce::String RenderSession::commit()
{
    jassert (rendered);
    auto error = options.rendersAudio() ? output->commit() : juce::String();
    // The settings follow only once OUTPUT is in place, so a failed OUTPUT leaves neither a new
    // state file nor a new preset.
    if (error.isEmpty())
        error = commitSettings (options, *static_cast<BrakkorProcessor*> (instance.get()), options.saveStateFile != juce::File(), *stateFile);
    output.reset();
    stateFile.reset();
    return error;
}
