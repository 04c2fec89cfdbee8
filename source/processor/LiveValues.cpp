#include "processor/LiveValues.h"
#include "engine/ExactCompare.h"

#include <cmath>

namespace livevalues
{
float normalisedValueFor (const juce::RangedAudioParameter& param, float plain)
{
    const float first = param.convertTo0to1 (plain);
    if (exact::equal (liveValueAfterSetting (param, first), plain))
        return first;

    // A skewed range moves the plain value by a few units in the last place per step of the
    // normalised one, so a value that was saved from a live value lies within a few steps.
    constexpr int maxSteps = 64;
    float up = first, down = first;
    for (int step = 0; step < maxSteps; ++step)
    {
        up = std::nextafter (up, 1.0f);
        down = std::nextafter (down, 0.0f);
        if (up <= 1.0f && exact::equal (liveValueAfterSetting (param, up), plain))
            return up;
        if (down >= 0.0f && exact::equal (liveValueAfterSetting (param, down), plain))
            return down;
    }
    return first;
}

Keeper::Keeper (juce::AudioProcessorValueTreeState& state) : processor (state.processor)
{
    if (! stateSkipsNearbyValues)
        return;

    const auto& params = processor.getParameters();
    live.assign ((size_t) params.size(), { nullptr, nullptr });
    for (int i = 0; i < params.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
            if (auto* value = state.getRawParameterValue (ranged->paramID))
                live[(size_t) i] = { ranged, value };

    for (const auto& [param, value] : live)
        if (param != nullptr)
            value->store (plainValueOf (*param));

    processor.addListener (this);
}

Keeper::~Keeper()
{
    if (stateSkipsNearbyValues)
        processor.removeListener (this);
}

// Called after the parameter's own listeners, the state among them.
void Keeper::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (parameterIndex < 0 || (size_t) parameterIndex >= live.size())
        return;
    if (const auto& [param, value] = live[(size_t) parameterIndex]; param != nullptr)
        value->store (plainValueOf (*param));
}
} // namespace livevalues
