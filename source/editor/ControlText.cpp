#include "editor/ControlText.h"

namespace
{
bool nameCarriesUnit (const juce::String& name)
{
    for (const auto* unit : { " dB", " Hz", " ms" })
        if (name.endsWith (unit))
            return true;
    return false;
}

// The parameter's own text with a whole value's ".0" dropped: "70 %", but "70.5 %".
juce::String withoutTrailingZero (const juce::String& text)
{
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}
} // namespace

juce::String controlValueText (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto name = parameter.getName (64);
    const auto id = parameter.getParameterID();
    const float normalised = parameter.convertTo0to1 (plainValue);
    const auto hostText = parameter.getText (normalised, 0);

    // Switches and choices: their own texts ("On", "LP", "1/4").
    if (dynamic_cast<const juce::AudioParameterFloat*> (&parameter) == nullptr)
        return name + " " + hostText;

    if (nameCarriesUnit (name))
        return name + " " + hostText;

    // The trims scale their stage: a factor, with two decimals (the host's text has seven).
    if (id == "drive" || id == "comp" || id == "cab")
        return name + " " + juce::String (plainValue, 2) + "x";

    if (id == "fcutoff")
        return name + " " + hostText + " Hz";

    // Every other setting is a percentage (0 to 100, the filter envelope -100 to 100).
    const auto& range = parameter.getNormalisableRange();
    if (juce::approximatelyEqual (range.end, 100.0f)
        && (juce::approximatelyEqual (range.start, 0.0f) || juce::approximatelyEqual (range.start, -100.0f)))
        return name + " " + withoutTrailingZero (hostText) + " %";

    return name + " " + hostText;
}
