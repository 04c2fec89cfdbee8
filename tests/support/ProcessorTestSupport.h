#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/BrakkorProcessor.h"
#include "support/ParameterTable.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstring>
#include <optional>

// What the test programs do to a processor the way a host would: choose its buses, set a
// parameter, report a transport; and how they compare what it renders.
namespace testsupport
{
// A main bus of the given width in and out; the sidechain stereo or off.
inline bool setLayout (BrakkorProcessor& p, int channels, bool sidechain = false)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.inputBuses.add (sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}

// The processor's saved state, and that state given back to a processor, as a host does it.
inline juce::MemoryBlock saved (BrakkorProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (BrakkorProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// What a state saved before the settings added after the first build's becomes when it is loaded
// and saved again: the same, with each later setting at its default after the last parameter.
inline juce::MemoryBlock withLaterSettingsAtDefaults (const juce::MemoryBlock& earlier)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (earlier.getData(), (int) earlier.getSize());
    if (xml == nullptr)
        return {};
    int after = 0;
    for (int i = 0; i < xml->getNumChildElements(); ++i)
        if (xml->getChildElement (i)->hasTagName ("PARAM"))
            after = i + 1;
    for (int i = brakkor::testing::numFirstParameters; i < brakkor::testing::numParameters; ++i)
    {
        const auto& row = brakkor::testing::parameterTable[i];
        if (xml->getChildByAttribute ("id", row.id) != nullptr)
            continue;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", row.id, nullptr);
        child.setProperty ("value", row.def, nullptr);
        xml->insertChildElement (child.createXml().release(), after++);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// As a host does it: the plain value normalised, then set and notified.
inline void setParameter (BrakkorProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// A host transport that reports what its fields hold (move ppq between blocks to make it play
// on), or no position at all.
struct FakePlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    std::optional<double> ppq;
    bool playing = false;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// The same shape and every sample the same to the last bit.
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// A plucked tone through a prepared stereo processor, in blocks of the given size; what came out.
inline juce::AudioBuffer<float> playPluck (BrakkorProcessor& p, int blockSize, int blocks)
{
    juce::AudioBuffer<float> out (2, blockSize * blocks);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = b * blockSize + i;
                block.setSample (c, i, 0.6f * std::exp (-2.0f * (float) n / 48000.0f) * std::sin (0.0072f * (float) n * (1.0f + 0.01f * (float) c)));
            }
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    return out;
}

// A few stereo blocks of a plucked tone, from a fresh preparation, with no cabinet file.
inline juce::AudioBuffer<float> renderPluck (BrakkorProcessor& p)
{
    TempFolder noCabinetFile;
    p.engine.setCabinetFolder (noCabinetFile.dir);
    setLayout (p, 2);
    constexpr int blockSize = 256, blocks = 8;
    p.prepareToPlay (48000.0, blockSize);
    return playPluck (p, blockSize, blocks);
}

} // namespace testsupport
