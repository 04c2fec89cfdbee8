#include "processor/BrakkorProcessor.h"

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

    auto params = snapshotParameters();
    params.useCabinetIR = cabinetSetting.isOn();

    // The input as the rig takes it, after the trim.
    const int metered = juce::jmin (mainBus.getNumChannels(), 2);
    inputMeter.measure (mainBus.getArrayOfReadPointers(), metered, mainBus.getNumSamples(), rigdesign::dbToGain (params.inputDb));

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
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
    tuner.applyMute (mainBus);
    outputMeter.measure (mainBus.getArrayOfReadPointers(), metered, mainBus.getNumSamples());
    gateClosing.store (path.getEngine().getInputGate().isClosing(), std::memory_order_relaxed);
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
