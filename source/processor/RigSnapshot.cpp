/*
 * Copies the rig's settings out of the processor, compares such copies, puts them back, and
 * converts them to and from a tree. `values` carries no ids: a value belongs to a parameter by
 * position alone, so taking, applying and converting all go through rangedParameters() to get the
 * same order. The tree form names each parameter by its id instead.
 */
#include "processor/RigSnapshot.h"
#include "engine/ExactCompare.h"
#include "processor/BrakkorProcessor.h"
#include "processor/LiveValues.h"

#include <cmath>

namespace
{
// Parameters of other kinds are left out, so a position here is the host's index only as long as
// every parameter is a ranged one; `only` in apply() relies on that.
std::vector<juce::RangedAudioParameter*> rangedParameters (BrakkorProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> out;
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            out.push_back (ranged);
    return out;
}

float liveValue (BrakkorProcessor& processor, const juce::RangedAudioParameter& param)
{
    if (auto* live = processor.parameters.getRawParameterValue (param.paramID))
        return live->load();
    return livevalues::plainValueOf (param);
}
} // namespace

RigSnapshot RigSnapshot::take (BrakkorProcessor& processor)
{
    RigSnapshot s;
    for (auto* param : rangedParameters (processor))
        s.values.push_back (liveValue (processor, *param));
    s.cabinet = processor.getCabinetSetting().get();
    s.quality = processor.getQualitySettings();
    s.preset = processor.getCurrentPreset().toSavedState();
    return s;
}

bool RigSnapshot::sameSound (const RigSnapshot& other) const
{
    // The floats are compared exactly, without a tolerance, so the smallest difference in one
    // parameter makes another sound.
    return values == other.values && cabinet == other.cabinet && quality == other.quality;
}

bool RigSnapshot::samePreset (const RigSnapshot& other) const
{
    // Two snapshots without a preset count as the same. isEquivalentTo compares contents, whereas
    // == on value trees asks whether both refer to the same node.
    return preset.isValid() == other.preset.isValid() && (! preset.isValid() || preset.isEquivalentTo (other.preset));
}

bool RigSnapshot::operator== (const RigSnapshot& other) const { return sameSound (other) && samePreset (other); }

void RigSnapshot::apply (BrakkorProcessor& processor, const std::vector<bool>* only) const
{
    const auto params = rangedParameters (processor);
    // The list is settled before anything is set, because the three passes below must run over the
    // same parameters. Testing for a difference again in the last pass would find none and leave
    // the gestures open.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> moving;
    for (size_t i = 0; i < params.size() && i < values.size(); ++i)
    {
        // A parameter past the end of a short `only` counts as not chosen.
        if (only != nullptr && (i >= only->size() || ! (*only)[i]))
            continue;
        if (! exact::equal (liveValue (processor, *params[i]), values[i]))
            moving.emplace_back (params[i], livevalues::normalisedValueFor (*params[i], values[i]));
    }

    for (auto& [param, normalised] : moving)
        param->beginChangeGesture();
    for (auto& [param, normalised] : moving)
        param->setValueNotifyingHost (normalised);
    for (auto& [param, normalised] : moving)
        param->endChangeGesture();

    // `only` has no say from here on: the cabinet, the quality settings and the preset are put
    // back whichever parameters it leaves out.
    if (processor.getCabinetSetting().get() != cabinet)
        processor.getCabinetSetting().set (cabinet);
    processor.setQualitySettings (quality);
    processor.getCurrentPreset().restoreFromSavedState (preset);
}

juce::ValueTree RigSnapshot::toTree (BrakkorProcessor& processor, const juce::Identifier& type) const
{
    juce::ValueTree tree (type);
    const auto params = rangedParameters (processor);
    for (size_t i = 0; i < params.size() && i < values.size(); ++i)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", params[i]->paramID, nullptr);
        child.setProperty ("value", values[i], nullptr);
        tree.appendChild (child, nullptr);
    }
    // Default quality settings and a missing preset are invalid trees and leave no child. A value
    // tree is a handle to a shared node that can have one parent, so a copy is added and the
    // snapshot's own `preset` stays free for the next call.
    for (const auto& setting : { cabinet.toTree(), quality::toTree (quality), preset })
        if (setting.isValid())
            tree.appendChild (setting.createCopy(), nullptr);
    return tree;
}

RigSnapshot RigSnapshot::fromTree (BrakkorProcessor& processor, const juce::ValueTree& tree)
{
    RigSnapshot s;
    for (auto* param : rangedParameters (processor))
    {
        float value = param->convertFrom0to1 (param->getDefaultValue());
        const auto child = tree.getChildWithProperty ("id", param->paramID);
        if (child.hasType ("PARAM") && child.hasProperty ("value"))
        {
            const auto& v = child.getProperty ("value");
            // A tree that came from XML holds its values as text, one straight from toTree() holds
            // numbers.
            const float read = v.isString() ? v.toString().getFloatValue() : (float) v;
            // NaN and infinity are passed over, and the default set above stands.
            if (std::isfinite (read))
                value = livevalues::liveValueAfterSetting (*param, livevalues::normalisedValueFor (*param, read)); // clamped, snapped
        }
        // Every parameter adds a value, found in the tree or not; leaving one out would shift all
        // later values onto the wrong parameters.
        s.values.push_back (value);
    }
    s.cabinet = CabinetChoice::fromTree (tree.getChildWithName (CabinetChoice::elementName));
    s.quality = quality::fromTree (tree.getChildWithName (quality::stateType));
    // The copy keeps the snapshot independent of later changes to the caller's tree.
    if (const auto preset = tree.getChildWithName (CurrentPreset::savedStateType); preset.isValid())
        s.preset = preset.createCopy();
    return s;
}
