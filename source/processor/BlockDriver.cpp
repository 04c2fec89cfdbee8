#include "processor/BrakkorProcessor.h"

namespace
{
float percent (const std::atomic<float>* v) { return v->load (std::memory_order_relaxed) * 0.01f; }
float asIs (const std::atomic<float>* v) { return v->load (std::memory_order_relaxed); }
bool isOn (const std::atomic<float>* v) { return v->load (std::memory_order_relaxed) > 0.5f; }
int index (const std::atomic<float>* v) { return (int) v->load (std::memory_order_relaxed); }
} // namespace

RigParams BrakkorProcessor::snapshotParameters() const
{
    RigParams p;
    p.mix = percent (mixValue);
    p.blend = percent (blendValue);
    p.dirt = percent (dirtValue);
    p.bassDrive = percent (bassDriveValue);
    p.sub = percent (subValue);
    p.bassGrowl = percent (bassGrowlValue);
    p.bassComp = percent (bassCompValue);
    p.guitarFuzz = percent (guitarFuzzValue);
    p.guitarOctave = percent (guitarOctaveValue);
    p.bite = percent (biteValue);
    p.pump = percent (pumpValue);
    p.driveTrim = asIs (driveTrimValue);
    p.compTrim = asIs (compTrimValue);
    p.crossoverHz = asIs (crossoverValue);
    p.cabTrim = asIs (cabTrimValue);
    p.bodyDb = asIs (bodyValue);
    p.presenceDb = asIs (presenceValue);
    p.scAttackMs = asIs (scAttackValue);
    p.scReleaseMs = asIs (scReleaseValue);
    p.outputDb = asIs (outputValue);
    p.gritDrive = percent (gritDriveValue);
    p.gritChar = percent (gritCharValue);
    p.gritMix = percent (gritMixValue);
    p.gritOn = isOn (gritOnValue);
    p.octSub = percent (octSubValue);
    p.octUp = percent (octUpValue);
    p.octOn = isOn (octOnValue);
    p.filterCutoffHz = asIs (filterCutoffValue);
    p.filterReso = percent (filterResoValue);
    p.filterEnv = percent (filterEnvValue);
    p.filterMode = index (filterModeValue);
    p.filterOn = isOn (filterOnValue);
    p.chorusDepth = percent (chorusDepthValue);
    p.chorusRate = percent (chorusRateValue);
    p.chorusMix = percent (chorusMixValue);
    p.chorusOn = isOn (chorusOnValue);
    p.phaserRate = percent (phaserRateValue);
    p.phaserDepth = percent (phaserDepthValue);
    p.phaserMix = percent (phaserMixValue);
    p.phaserOn = isOn (phaserOnValue);
    p.externalSidechain = isOn (scExtValue);
    p.pumpDivision = 1 << juce::jlimit (0, 3, index (divisionValue));
    p.monoLow = isOn (monoLowValue);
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

    auto params = snapshotParameters();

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

    engine.setParameters (params);

    // The sidechain is used only when switched on and the host has enabled its bus.
    auto* sidechainBus = params.externalSidechain && getBusCount (true) > 1 ? getBus (true, 1) : nullptr;
    if (sidechainBus != nullptr && sidechainBus->isEnabled()
        && getChannelIndexInProcessBlockBuffer (true, 1, 0) + sidechainBus->getNumberOfChannels() <= available)
    {
        const auto sidechain = getBusBuffer (buffer, true, 1);
        engine.process (mainBus, &sidechain);
    }
    else
    {
        engine.process (mainBus, nullptr);
    }
}
