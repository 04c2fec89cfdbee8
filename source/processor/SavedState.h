#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <initializer_list>

// The saved state: the parameter tree as XML in the framework's binary envelope. Every reading of
// a saved state goes through readSavedState, which refuses what the framework's reader cannot
// take without harm.
namespace savedstate
{
// "VC2!" read as a little-endian 32-bit integer: the first four bytes of every saved state.
constexpr juce::uint32 envelopeMagic = 0x21324356;

// Replaces `destData` with the current parameter state, followed by the settings that are not
// parameters, each its own child; invalid trees (settings at their defaults) are left out.
void writeSavedState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData,
                      std::initializer_list<juce::ValueTree> settings = {});

// Takes the child of type `type` out of a tree from readSavedState, before the tree is restored:
// the parameter state keeps no copy of a setting that lives elsewhere. Invalid when there is none.
juce::ValueTree takeSetting (juce::ValueTree& tree, const juce::Identifier& type);

// The tree a block holds, or an invalid tree when the block is no state that can be restored.
// Takes no lock and touches no parameter.
juce::ValueTree readSavedState (const void* data, int sizeInBytes);

// Applies a tree from readSavedState to the parameters.
void restoreSavedState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);
} // namespace savedstate
