#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <utility>
#include <vector>

// A parameter's live value (what getRawParameterValue points at: the block driver reads it, the
// saved state stores it) is the plain value the parameter state converts the parameter's
// normalised value to. Saving it and restoring it must give it back bit for bit, on every
// framework version, or a reopened project sounds different.
namespace livevalues
{
// JUCE 8's parameter state keeps a live value as it is when the parameter moves to a value
// "approximately equal" to it (a few units in the last place away), and starts each one from the
// default converted without the step ("Bass Growl" 30.0000019 instead of 30): its live values
// then depend on the way a parameter got to its value. JUCE 7's compares exactly.
constexpr bool stateSkipsNearbyValues = JUCE_MAJOR_VERSION >= 8;

// The live value that goes with the parameter's current normalised value.
inline float plainValueOf (const juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getValue());
}

// The live value the parameter ends up with when it is set to `normalised`: the parameter keeps
// the plain value, reports it normalised again, and the state converts that back.
inline float liveValueAfterSetting (const juce::RangedAudioParameter& param, float normalised)
{
    return param.convertFrom0to1 (param.convertTo0to1 (param.convertFrom0to1 (normalised)));
}

// A normalised value that gives the live value `plain` exactly. The framework's own conversion
// may miss it by a unit in the last place on a skewed range, so its neighbours are tried too;
// when none gives it (a value off the step or out of range), the framework's own conversion.
float normalisedValueFor (const juce::RangedAudioParameter& param, float plain);

// Keeps each live value at plainValueOf after every change of its parameter, from whatever
// thread the change comes, where the framework's state does not do so itself.
class Keeper : private juce::AudioProcessorListener
{
public:
    explicit Keeper (juce::AudioProcessorValueTreeState& state);
    ~Keeper() override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    // By host index: the parameter and its live value.
    std::vector<std::pair<juce::RangedAudioParameter*, std::atomic<float>*>> live;

    JUCE_DECLARE_NON_COPYABLE (Keeper)
};
} // namespace livevalues
