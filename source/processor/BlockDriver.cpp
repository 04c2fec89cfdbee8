#include "engine/ExactCompare.h"
#include "processor/BrakkorProcessor.h"

#include <cmath>
#include <utility>

namespace
{
// As the rig takes its input: a sample that is no finite number counts as silence.
void keepFinite (const float* in, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}
} // namespace

RigParams BrakkorProcessor::snapshotParameters() const
{
    RigParams p;
    for (size_t i = 0; i < liveValues.size(); ++i)
        parametertable::rows[i].destination.write (p, liveValues[i]->load (std::memory_order_relaxed));
    return p;
}

void BrakkorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A buffer with fewer channels than the layout (a misbehaving host) is processed as far as
    // it goes: the bus view must not reach past the buffer's channel list.
    const int available = buffer.getNumChannels();
    auto mainBus = getMainBusNumOutputChannels() <= available
                       ? getBusBuffer (buffer, false, 0)
                       : juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), available, buffer.getNumSamples());

    for (int ch = mainBus.getNumChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, buffer.getNumSamples());

    // The dry input, before anything of the rig.
    tuner.capture (mainBus);

    // The dry signal, delayed by the latency, is kept for every block that fits the scratch, so a
    // switch of the bypass can crossfade to it or from it at any time.
    const int numSamples = mainBus.getNumSamples();
    const int dryChannels = juce::jmin (mainBus.getNumChannels(), dryScratch.getNumChannels());
    const bool hasDry = numSamples <= dryScratch.getNumSamples() && dryIsCurrent;
    if (numSamples <= dryScratch.getNumSamples())
    {
        for (int ch = 0; ch < dryChannels; ++ch)
            keepFinite (mainBus.getReadPointer (ch), dryScratch.getWritePointer (ch), numSamples);
        bypassDelay.process (dryScratch.getArrayOfWritePointers(), dryChannels, numSamples);
    }
    else if (bypass->get())
    {
        // A block larger than the host announced: no room for both, so the dry signal alone.
        for (int ch = 0; ch < dryChannels; ++ch)
            keepFinite (mainBus.getReadPointer (ch), mainBus.getWritePointer (ch), numSamples);
        bypassDelay.process (mainBus.getArrayOfWritePointers(), dryChannels, numSamples);
        bypassMix = 1.0f;
        bypassJustPrepared = false;
        tuner.applyMute (mainBus);
        return;
    }
    else
    {
        dryIsCurrent = false; // the delay missed this block's input
    }

    auto params = snapshotParameters();
    params.useCabinetIR = cabinetSetting.isOn();

    // The input as the rig takes it, after the trim.
    const int metered = juce::jmin (mainBus.getNumChannels(), 2);
    inputMeter.measure (mainBus.getArrayOfReadPointers(), metered, mainBus.getNumSamples(), rigdesign::dbToGain (params.inputDb));

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto bpm = position->getBpm())
                params.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition())
                params.ppqPosition = *ppq;
            params.isPlaying = position->getIsPlaying();
        }
    }

    // The path of the factor that applies now; a path taken up again starts afresh.
    auto& path = usesOfflinePath() ? offlinePath : playingPath;
    if (&path != lastPath)
    {
        path.reset();
        lastPath = &path;
    }

    // The sidechain is used only when switched on and the host has enabled its bus.
    auto* sidechainBus = params.externalSidechain && getBusCount (true) > 1 ? getBus (true, 1) : nullptr;
    if (sidechainBus != nullptr && sidechainBus->isEnabled()
        && getChannelIndexInProcessBlockBuffer (true, 1, 0) + sidechainBus->getNumberOfChannels() <= available)
    {
        const auto sidechain = getBusBuffer (buffer, true, 1);
        path.process (mainBus, &sidechain, params);
    }
    else
    {
        path.process (mainBus, nullptr, params);
    }
    mixBypass (mainBus, numSamples, hasDry);
    // Tuning is silent, bypassed or not.
    tuner.applyMute (mainBus);
    outputMeter.measure (mainBus.getArrayOfReadPointers(), metered, mainBus.getNumSamples());
    gateClosing.store (path.getEngine().getInputGate().isClosing(), std::memory_order_relaxed);
}

// The rig keeps running while bypassed, so that it comes back as it would have sounded, without
// a click from a state that stood still.
void BrakkorProcessor::mixBypass (juce::AudioBuffer<float>& mainBus, int numSamples, bool hasDry) noexcept
{
    const float target = bypass->get() ? 1.0f : 0.0f;
    if (std::exchange (bypassJustPrepared, false))
        bypassMix = target;
    if (! hasDry)
    {
        // Nothing to fade to: the rig until the delay holds the input again.
        bypassMix = 0.0f;
        dryIsCurrent = numSamples <= dryScratch.getNumSamples();
        return;
    }
    if (exact::equal (bypassMix, 0.0f) && exact::equal (target, 0.0f))
        return;

    const int channels = juce::jmin (mainBus.getNumChannels(), dryScratch.getNumChannels());
    if (exact::equal (bypassMix, 1.0f) && exact::equal (target, 1.0f))
    {
        for (int ch = 0; ch < channels; ++ch)
            mainBus.copyFrom (ch, 0, dryScratch, ch, 0, numSamples);
        return;
    }

    float mix = bypassMix;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = mainBus.getWritePointer (ch);
        const float* dry = dryScratch.getReadPointer (ch);
        mix = bypassMix;
        for (int i = 0; i < numSamples; ++i)
        {
            mix = target > mix ? juce::jmin (target, mix + bypassStep) : juce::jmax (target, mix - bypassStep);
            out[i] = mix >= 1.0f ? dry[i] : out[i] + (dry[i] - out[i]) * mix;
        }
    }
    bypassMix = channels > 0 ? mix : target;
}

void BrakkorProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int available = buffer.getNumChannels();
    const int mainChannels = juce::jmin (getMainBusNumOutputChannels(), available);
    for (int ch = mainChannels; ch < juce::jmin (getTotalNumOutputChannels(), available); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
    const juce::AudioBuffer<float> mainBus (buffer.getArrayOfWritePointers(), mainChannels, buffer.getNumSamples());
    tuner.capture (mainBus);
    // Bypassed, the meters show the input as it comes and the delayed dry signal.
    const int metered = juce::jmin (mainChannels, 2);
    inputMeter.measure (mainBus.getArrayOfReadPointers(), metered, buffer.getNumSamples());
    bypassDelay.process (buffer.getArrayOfWritePointers(), mainChannels, buffer.getNumSamples());
    juce::AudioBuffer<float> output (buffer.getArrayOfWritePointers(), mainChannels, buffer.getNumSamples());
    tuner.applyMute (output);
    outputMeter.measure (output.getArrayOfReadPointers(), metered, buffer.getNumSamples());
    gateClosing.store (false, std::memory_order_relaxed);
}
