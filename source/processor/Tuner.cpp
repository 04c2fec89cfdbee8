/*
 * Holds the tuner's settings and listener count on the message thread, and fades the output on the
 * audio thread. The two sides meet in the atomic `muting` flag, which updateMuting works out again
 * after each change to the mute switch or the listener count. prepare must run before the first
 * applyMute at a rate, as it sets the fade's step and starting gain.
 */
#include "processor/Tuner.h"
#include "engine/ExactCompare.h"

#include <cmath>

namespace
{
const juce::Identifier referenceId { "reference" }, muteId { "mute" };
constexpr double fadeSeconds = 0.02;

double clampReference (double hz)
{
    // 441.26 becomes 4412.6, rounds to 4413 and gives 441.3; 500 is limited to 450.
    return std::round (juce::jlimit (tuner::lowestReference, tuner::highestReference, hz) * 10.0) / 10.0;
}
} // namespace

Tuner::Tuner (bool mutesByDefault)
{
    defaults.mute = mutesByDefault;
    settings = defaults;
}

void Tuner::setReference (double hz)
{
    // Comparing the clamped value means 440.04 over a setting of 440.0 is no change and calls
    // nobody.
    if (! std::isfinite (hz) || exact::equal (clampReference (hz), settings.reference))
        return;
    settings.reference = clampReference (hz);
    if (onSettingsChanged)
        onSettingsChanged();
}

void Tuner::setMute (bool shouldMute)
{
    if (shouldMute == settings.mute)
        return;
    settings.mute = shouldMute;
    updateMuting();
    if (onSettingsChanged)
        onSettingsChanged();
}

juce::ValueTree Tuner::toTree() const
{
    if (settings == defaults)
        return {};
    juce::ValueTree tree (stateType);
    tree.setProperty (referenceId, juce::String (settings.reference, 1), nullptr);
    tree.setProperty (muteId, settings.mute ? "on" : "off", nullptr);
    return tree;
}

void Tuner::restoreFromTree (const juce::ValueTree& tree)
{
    // Starting from the defaults lets a missing or malformed property fall back by itself.
    // onSettingsChanged stays silent, since a restore is no change by the player.
    settings = defaults;
    if (tree.isValid())
    {
        // A number written as a number alone; anything else leaves the default.
        const auto reference = tree.getProperty (referenceId).toString().trim();
        // Refuses "-440" and "4.4e2" by their characters, and "." or an empty text for having no
        // digit.
        if (reference.containsOnly ("0123456789.") && reference.containsAnyOf ("0123456789"))
            if (const double hz = reference.getDoubleValue(); std::isfinite (hz))
                settings.reference = clampReference (hz);
        const auto mute = tree.getProperty (muteId).toString();
        if (mute == "on" || mute == "off")
            settings.mute = mute == "on";
    }
    updateMuting();
}

void Tuner::startListening()
{
    if (listeners++ == 0)
    {
        // Whatever the tap still holds is from an earlier session.
        while (tap.take (scratch.data(), (int) scratch.size()) > 0) {}
        tap.takeDropped();
        detector.prepare (tap.getSampleRate());
        analysed = analysedBefore = 0.0;
        tap.setListening (true);
    }
    updateMuting();
}

void Tuner::stopListening()
{
    // The first test keeps an unmatched stop from taking the count below zero.
    if (listeners > 0 && --listeners == 0)
        tap.setListening (false);
    updateMuting();
}

void Tuner::updateMuting() noexcept
{
    muting.store (listeners > 0 && settings.mute, std::memory_order_release);
}

void Tuner::prepare (double sampleRate)
{
    tap.setSampleRate (sampleRate);
    // At 48000 Hz the fade lasts 960 samples, so each moves the gain by 1/960.
    fadeStep = sampleRate > 0.0 ? (float) (1.0 / (fadeSeconds * sampleRate)) : 1.0f;
    gain = muting.load (std::memory_order_acquire) ? 0.0f : 1.0f;
}

void Tuner::applyMute (juce::AudioBuffer<float>& main) noexcept
{
    const float target = muting.load (std::memory_order_acquire) ? 0.0f : 1.0f;
    // Both must be 1: a gain of 0 with a target of 0 still has to silence the block.
    if (exact::equal (gain, 1.0f) && exact::equal (target, 1.0f))
        return;

    const int channels = main.getNumChannels(), samples = main.getNumSamples();
    auto* const* data = main.getArrayOfWritePointers();
    for (int i = 0; i < samples; ++i)
    {
        // min and max land the gain exactly on the target, which the early return above relies on.
        gain = target > gain ? std::min (target, gain + fadeStep) : std::max (target, gain - fadeStep);
        for (int c = 0; c < channels; ++c)
            data[c][i] *= gain;
    }
}
