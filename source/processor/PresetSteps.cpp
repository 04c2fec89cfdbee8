/*
 * Moves the processor to a neighbouring preset. order() puts factory and user presets into one
 * vector, positionOfCurrent() finds the loaded one there, and step() walks on from it until a load
 * succeeds. The vector is built anew for each step, so files added or removed in between are taken
 * into account.
 */
#include "processor/PresetSteps.h"
#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/UserPresets.h"

namespace presetsteps
{
std::vector<Step> order (const juce::File& folder)
{
    std::vector<Step> steps;
    const auto& factory = getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        steps.push_back ({ (int) i, {} });
    for (auto& entry : presetfolder::flatten (presetfolder::list (folder)))
        steps.push_back ({ -1, std::move (entry) });
    return steps;
}

int positionOfCurrent (BrakkorProcessor& processor, const std::vector<Step>& steps)
{
    const auto& current = processor.getCurrentPreset();
    const auto& factory = getFactoryPresets();
    const auto kind = current.getKind();
    const auto name = current.getName();
    const auto path = current.getRelativePath();
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& s = steps[i];
        // User presets are compared by path, because two folders may each hold a "Solo".
        if (s.factoryIndex >= 0 ? kind == CurrentPreset::Kind::factory && name == factory[(size_t) s.factoryIndex].name
                                : kind == CurrentPreset::Kind::user && s.user.relativePath == path)
            return (int) i;
    }
    return -1;
}

juce::String step (BrakkorProcessor& processor, int direction, const juce::File& folder)
{
    const auto steps = order (folder);
    const int count = (int) steps.size();
    if (count == 0)
        return {};
    direction = direction < 0 ? -1 : 1;
    const int from = positionOfCurrent (processor, steps);
    // With no current preset the walk starts just outside the list: -1 plus 1 gives the first,
    // count minus 1 the last.
    int at = from < 0 ? (direction > 0 ? -1 : count) : from;

    juce::String refusal;
    for (int tried = 0; tried < count; ++tried)
    {
        // In C++ the remainder of a negative number is negative, hence the added count: going back
        // from 0 in a list of 5, -1 becomes 4.
        at = ((at + direction) % count + count) % count;
        const auto& s = steps[(size_t) at];
        if (s.factoryIndex >= 0)
        {
            userpresets::loadFactory (processor, s.factoryIndex);
            return {};
        }
        refusal = userpresets::load (processor, s.user, folder);
        if (refusal.isEmpty())
            return {};
    }
    return refusal;
}
} // namespace presetsteps
