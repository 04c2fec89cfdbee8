/*
 * Builds the bubble text from the parameter's row in valuetext, or from its own getText, which
 * takes a normalised value, without one.
 */
#include "editor/ControlText.h"
#include "processor/ValueText.h"

juce::String controlValueText (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto name = valuetext::nameWithoutUnit (parameter.getName (64));
    if (const auto* row = valuetext::rowOf (parameter.getParameterID()))
        return name + " " + valuetext::withUnit (*row, plainValue);
    return name + " " + parameter.getText (parameter.convertTo0to1 (plainValue), 0);
}
