/*
 * Turns a table row and a plain value into display text, and typed text back into a plain value.
 * For float settings the range and step pick a printf format and the name's ending supplies the
 * unit; withUnit() then fills that format in. Switches and choices bypass the format and use their
 * texts.
 */
#include "processor/ValueText.h"
#include "engine/ExactCompare.h"

namespace valuetext
{
namespace
{
bool isPercent (const parametertable::Range& r)
{
    return exact::equal (r.end, 100.0f) && (exact::equal (r.start, 0.0f) || exact::equal (r.start, -100.0f));
}

juce::String unitOfName (const juce::String& name)
{
    // The leading space makes the unit a separate word; trimStart() then drops it.
    for (const auto* unit : { " dB", " Hz", " ms" })
        if (name.endsWith (unit))
            return juce::String (unit).trimStart();
    return {};
}
} // namespace

juce::String format (const parametertable::Row& row)
{
    if (row.kind != parametertable::Kind::floating)
        return {};
    const auto& r = row.range;
    // Percentages in tenths read without a whole value's ".0": "70 %", "70.5 %".
    if (isPercent (r))
        return r.interval < 1.0f ? "%g %%" : "%.0f %%";
    // The trims scale their stage: a factor, to two decimals.
    if (exact::equal (r.interval, 0.0f))
        return "%.2fx";
    const auto decimals = r.interval < 1.0f ? "%.1f" : "%.0f";
    auto unit = unitOfName (row.name);
    if (unit.isEmpty() && juce::String (row.id) == "fcutoff")
        unit = "Hz";
    return juce::String (decimals) + (unit.isNotEmpty() ? " " + unit : juce::String());
}

juce::String withUnit (const parametertable::Row& row, float plainValue)
{
    switch (row.kind)
    {
        case parametertable::Kind::toggle:
            return plainValue > 0.5f ? "On" : "Off";
        case parametertable::Kind::choice:
        {
            // The cast cuts the fraction (2.9 picks entry 2) and the clamp keeps the index inside
            // the array.
            const auto index = juce::jlimit (0, parametertable::maxChoices - 1, (int) plainValue);
            const auto* text = row.choices[(size_t) index];
            return text != nullptr ? text : "";
        }
        case parametertable::Kind::floating:
            break;
    }
    // No "-0.0": a value that rounds to zero reads as zero.
    auto text = juce::String::formatted (format (row), (double) plainValue);
    // -0.04 through "%.1f dB" gives "-0.0 dB": no digit from 1 to 9, so the sign goes. This relies
    // on units holding no digits.
    if (text.startsWithChar ('-') && ! text.containsAnyOf ("123456789"))
        text = text.substring (1);
    return text;
}

juce::String nameWithoutUnit (const juce::String& name)
{
    const auto unit = unitOfName (name);
    // One more than the unit, for the space before it: "Crossover Hz" loses three characters.
    return unit.isEmpty() ? name : name.dropLastCharacters (unit.length() + 1);
}

float fromText (const parametertable::Row& row, const juce::String& typed)
{
    const auto text = typed.trim();
    // Texts are tried before numbers, since "1/4" would otherwise read as index 1. The first null
    // ends the list.
    if (row.kind == parametertable::Kind::choice)
        for (int i = 0; i < parametertable::maxChoices && row.choices[(size_t) i] != nullptr; ++i)
            if (text.equalsIgnoreCase (row.choices[(size_t) i]))
                return (float) i;
    if (row.kind == parametertable::Kind::toggle && (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("off")))
        return text.equalsIgnoreCase ("on") ? 1.0f : 0.0f;
    // Text without a leading number gives 0.
    return text.getFloatValue();
}

const parametertable::Row* rowOf (const juce::String& id)
{
    for (const auto& row : parametertable::rows)
        if (id == row.id)
            return &row;
    return nullptr;
}
} // namespace valuetext
