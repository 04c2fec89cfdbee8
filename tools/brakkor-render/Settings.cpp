/*
 * Turns the user's texts into processor settings and lists what can be chosen. applySettings()
 * works in layers: the state file, then a factory or user preset, then single parameters, then the
 * cabinet, so each later layer overrides what it shares with an earlier one. The describe
 * functions return printable lines in the same terms that the lookups accept. Errors are strings,
 * empty meaning success, and unknown names come back with a suggestion where one is found.
 */
#include "Settings.h"
#include "engine/ExactCompare.h"

#include "Suggestions.h"

#include "processor/BrakkorProcessor.h"
#include "processor/CabinetChoice.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFile.h"
#include "processor/PresetFolder.h"
#include "processor/PresetNames.h"
#include "processor/SavedState.h"

#include <cstdio>
#include <cstring>

namespace
{
// Six significant digits without trailing zeros: 0.5 stays "0.5", and 1234567 becomes
// "1.23457e+06".
juce::String formatNumber (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

juce::String choiceList (const juce::StringArray& choices) { return choices.joinIntoString (", "); }

// Everything is verified before setStateInformation is called, so a file that fails a check leaves
// the processor untouched.
juce::String readStateFile (BrakkorProcessor& processor, const juce::File& file)
{
    const auto name = "state file " + quoted (file.getFullPathName());
    if (file.isDirectory())
        return name + " is a directory";
    if (! file.existsAsFile())
        return name + " does not exist";

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return name + " cannot be read";

    // The processor ignores a block it refuses; a render from the wrong file should not pass. Its
    // own reader decides, so that no block reaches the framework's parser unchecked.
    const auto tree = savedstate::readSavedState (bytes.getData(), (int) bytes.getSize());
    if (! tree.isValid() || ! tree.getType().toString().equalsIgnoreCase (processor.parameters.state.getType().toString()))
        return name + " is not a saved Brakkor state";

    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return {};
}
} // namespace

std::optional<int> findFactoryPreset (const juce::String& nameOrIndex)
{
    const auto& presets = getFactoryPresets();

    // Names are tried before indices, so a preset whose name is itself a number is found by that
    // name first.
    for (size_t i = 0; i < presets.size(); ++i)
        if (nameOrIndex.equalsIgnoreCase (presets[i].name))
            return (int) i;

    if (const auto index = parseInteger (nameOrIndex); index && *index >= 0 && *index < (int) presets.size())
        return *index;

    return std::nullopt;
}

// Returns the value in the parameter's own units, not normalised: 1 or 0 for a switch, the index
// for a choice ("2" or the third text both give 2.0), the number itself otherwise. Callers must
// look at the error first, since a failure also carries the value 0.
PlainValue parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto badValue = [&] (const juce::String& expected) {
        return PlainValue { 0.0f, "bad value " + quoted (text) + " for " + parameter.paramID + ": expected " + expected };
    };

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true") || text == "1")
            return { 1.0f, {} };
        if (text.equalsIgnoreCase ("off") || text.equalsIgnoreCase ("false") || text == "0")
            return { 0.0f, {} };
        return badValue ("on, off, true, false, 1 or 0");
    }

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // Choice texts first: "1/8" is a text, "3" an index.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (text.equalsIgnoreCase (choice->choices[i]))
                return { (float) i, {} };

        // The whole range is checked here because an index, unlike a plain number, is not clamped:
        // with 4 choices, "4" is an error and not the last choice.
        if (const auto index = parseInteger (text); index && *index >= 0 && *index < choice->choices.size())
            return { (float) *index, {} };

        return badValue ("one of " + choiceList (choice->choices) + " or an index from 0 to "
                         + juce::String (choice->choices.size() - 1));
    }

    const auto& range = parameter.getNormalisableRange();
    const auto value = parseNumber (text);
    const auto rangeText = formatNumber (range.start) + " to " + formatNumber (range.end);

    // Out-of-range numbers are not an error: like a host's, the value is clamped to the range
    // when it is normalised.
    if (! value)
        return badValue ("a number from " + rangeText);

    return { (float) *value, {} };
}

// Stops at the first error and leaves in place what was applied before it, so after a failure the
// processor may be partly set and should not be rendered from.
juce::String applySettings (BrakkorProcessor& processor, const RenderOptions& options)
{
    if (options.stateFile != juce::File())
        if (auto error = readStateFile (processor, options.stateFile); error.isNotEmpty())
            return error;

    if (options.preset)
    {
        // Factory presets win: a user preset that shares a factory name, or is named like a valid
        // factory index, is not reached from here.
        if (const auto index = findFactoryPreset (*options.preset))
        {
            applyFactoryPreset (processor, *index);
        }
        else if (const auto user = presetfolder::find (*options.preset))
        {
            // Applied as the window applies it: every setting from the file or its default.
            const auto contents = presetfile::read (user->file, processor);
            // Checked before apply(), so a preset that cannot be read changes nothing.
            if (contents.error.isNotEmpty())
                return "user preset " + contents.error;
            presetfile::apply (processor, contents.settings);
        }
        else
        {
            // Each candidate pairs a text to compare with the text to suggest; for presets the two
            // are the same.
            SuggestionCandidates names;
            for (const auto& preset : getFactoryPresets())
                names.push_back ({ preset.name, preset.name });
            for (const auto& entry : presetfolder::flatten (presetfolder::list()))
                names.push_back ({ entry.name, entry.name });
            const auto suggestion = didYouMean (*options.preset, names);
            return "unknown preset " + quoted (*options.preset)
                   + (suggestion.isNotEmpty() ? suggestion : " (see --list-presets)");
        }
    }

    // Applied in the order given, so when an id is repeated the last value stands.
    for (const auto& setting : options.settings)
    {
        auto* parameter = processor.parameters.getParameter (setting.id);
        if (parameter == nullptr)
        {
            // Ids and display names both lead to the id: "Dirt" and "drt" mean "dirt".
            SuggestionCandidates names;
            for (auto* base : processor.getParameters())
                if (auto* known = dynamic_cast<juce::RangedAudioParameter*> (base))
                {
                    names.push_back ({ known->paramID, known->paramID });
                    // The display name is only matched against; the suggestion is still the id,
                    // which is what the lookup above needs.
                    names.push_back ({ known->getName (64), known->paramID });
                }
            const auto suggestion = didYouMean (setting.id, names);
            return "unknown parameter id " + quoted (setting.id)
                   + (suggestion.isNotEmpty() ? suggestion : " (see --list-params)");
        }

        const auto plain = parsePlainValue (*parameter, setting.value);
        if (plain.error.isNotEmpty())
            return plain.error;

        // As a host does it: normalise, then set and notify.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain.value));
    }

    if (options.cabinet)
    {
        // Both keywords are matched exactly, case included; other text is taken as the path of a
        // cabinet file.
        if (*options.cabinet == "off")
            processor.getCabinetSetting().set ({});
        else if (*options.cabinet == "builtin")
            processor.getCabinetSetting().set (CabinetChoice::builtIn());
        else
        {
            auto loaded = CabinetChoice::fromFile (juce::File (*options.cabinet));
            // The current cabinet is replaced only after the file has loaded, so an error here
            // leaves it as it was.
            if (loaded.error.isNotEmpty())
                return "cabinet file " + quoted (*options.cabinet) + " " + loaded.error;
            processor.getCabinetSetting().set (std::move (loaded.choice));
        }
    }

    return {};
}

juce::StringArray describeParameters (BrakkorProcessor& processor)
{
    juce::StringArray lines;

    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        // Parameters of other kinds have no range to describe, so they are left out of the list.
        if (parameter == nullptr)
            continue;

        juce::String range, defaultText;
        const auto defaultValue = parameter->getDefaultValue();

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            range = choiceList (choice->choices);
            // The default is stored normalised, so it is converted to an index first and rounded,
            // as the conversion runs in floating point: with 5 choices, 0.75 gives index 3.
            defaultText = choice->choices[juce::roundToInt (parameter->convertFrom0to1 (defaultValue))];
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            range = "off, on";
            defaultText = defaultValue >= 0.5f ? "on" : "off";
        }
        else
        {
            const auto& r = parameter->getNormalisableRange();
            range = formatNumber (r.start) + " to " + formatNumber (r.end);
            // An interval of 0 means a continuous range, so no step is printed.
            if (r.interval > 0.0f)
                range << ", step " << formatNumber (r.interval);
            // On a skewed range the middle of the control is not the middle of the numbers, so it
            // is printed: 0 to 100 with a skew of 0.5 has its centre at 25.
            if (! exact::equal (r.skew, 1.0f))
                range << ", centre " << formatNumber (r.convertFrom0to1 (0.5f));
            defaultText = formatNumber (parameter->convertFrom0to1 (defaultValue));
        }

        // The padding lines up the columns but does not cut anything: a longer text is printed
        // whole and pushes the rest of its line to the right.
        lines.add (parameter->paramID.paddedRight (' ', 10) + " " + parameter->getName (64).paddedRight (' ', 19)
                   + " " + range.paddedRight (' ', 31) + " " + defaultText);
    }

    return lines;
}

juce::StringArray describeFactoryPresets()
{
    juce::StringArray lines;
    const auto& presets = getFactoryPresets();
    // The number printed is the zero-based index that findFactoryPreset() accepts in place of the
    // name.
    for (size_t i = 0; i < presets.size(); ++i)
        lines.add (juce::String ((int) i).paddedRight (' ', 3) + presets[i].name);
    return lines;
}

juce::StringArray describeUserPresets()
{
    const auto folder = presetfolder::getFolder();
    const auto presets = presetfolder::flatten (presetfolder::list (folder));
    // With no presets the result is empty, without even the heading, so a caller can tell there is
    // nothing to print.
    if (presets.empty())
        return {};

    juce::StringArray lines { "user presets in " + folder.getFullPathName() + ":" };
    // Shows the path below the preset folder with its extension cut off by length, followed by the
    // full path of the file.
    for (const auto& entry : presets)
        lines.add (entry.relativePath.dropLastCharacters ((int) std::strlen (presetnames::fileExtension)).paddedRight (' ', 24)
                   + " " + entry.file.getFullPathName());
    return lines;
}
