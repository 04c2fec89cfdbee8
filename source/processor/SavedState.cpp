#include "processor/SavedState.h"
#include "engine/ExactCompare.h"
#include "processor/LiveValues.h"
#include "processor/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace savedstate
{
namespace
{
// The framework's XML reader, the value tree conversion and the writer all recurse once per
// level of nesting, so a state nested deep enough overflows the stack. Nesting can be no deeper
// than the number of tags, and a real state has about fifty.
constexpr int maxStateTags = 2048;

// A parameter's element carries two attributes.
constexpr int maxChildAttributes = 64;

// A numeric character reference ("&#x41;", "&#65;") of a real character, closed by ';'. The
// reader steps past the end of the text after a hexadecimal one that the text ends in, and
// keeps any number as a character, which it then saves as bytes that are not UTF-8.
bool isWellFormedCharacterReference (const char* ref, size_t size)
{
    const bool hex = size > 2 && (ref[2] == 'x' || ref[2] == 'X');
    size_t i = hex ? 3 : 2;
    juce::uint32 code = 0;
    int digits = 0;
    for (; i < size && ref[i] != ';'; ++i, ++digits)
    {
        const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) ref[i])
                          : (ref[i] >= '0' && ref[i] <= '9' ? ref[i] - '0' : -1);
        if (d < 0 || digits >= 7)
            return false;
        code = code * (hex ? 16u : 10u) + (juce::uint32) d;
    }
    return i < size && digits > 0 && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

// Whether the framework's XML reader can take the text without harm. Besides the nesting, it
// loops for ever on a processing instruction inside an element that text follows ("<a><?x?>b"),
// and expands the entities of a document type declaration so slowly that a few hundred bytes
// stall it for seconds. So: at most maxStateTags '<', a processing instruction only as the very
// first thing (the XML declaration), and no declaration other than comments and CDATA. The test
// looks at every '<' wherever it stands (a comment or an attribute value, too), so it cannot be
// misled about where the reader's tags begin and end.
bool isHarmlessXml (const char* text, size_t size)
{
    size_t first = 0;
    while (first < size && juce::CharacterFunctions::isWhitespace (text[first]))
        ++first;

    int tags = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '&' && i + 1 < size && text[i + 1] == '#' && ! isWellFormedCharacterReference (text + i, size - i))
            return false;
        if (text[i] != '<')
            continue;
        if (++tags > maxStateTags)
            return false;
        const auto rest = size - i;
        if (rest > 1 && text[i + 1] == '?' && i != first)
            return false;
        if (rest > 1 && text[i + 1] == '!' && ! (rest >= 4 && std::memcmp (text + i, "<!--", 4) == 0)
            && ! (rest >= 9 && std::memcmp (text + i, "<![CDATA[", 9) == 0))
            return false;
    }
    return true;
}

// Whether the framework may parse the text of a saved-state block, taken out of the envelope as
// its decoder does. The text must also be valid UTF-8: the reader steps over the bytes a lead
// byte announces and ran past the end of a broken sequence.
bool isSafeToParse (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != envelopeMagic)
        return true; // the decoder refuses it on its own
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return true;

    const char* text = bytes + 8;
    const size_t size = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    return juce::CharPointer_UTF8::isValidString (text, (int) size) && isHarmlessXml (text, size);
}

// A child with more attributes than any state has refuses the whole state.
bool hasTooManyAttributes (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (child.getNumProperties() > maxChildAttributes)
            return true;
    return false;
}

// The framework reads the first copy of a repeated attribute (two "value"s in one child) but
// saves the last, so the next save would not give back what is in effect: only the first copy
// is kept. Each repeated name moves to the end, in the order of its second appearance.
void keepFirstOfRepeatedAttributes (juce::ValueTree& child)
{
    juce::Array<juce::Identifier> seen, repeated;
    for (int i = 0; i < child.getNumProperties(); ++i)
    {
        const auto name = child.getPropertyName (i);
        if (! seen.contains (name))
            seen.add (name);
        else
            repeated.addIfNotAlreadyThere (name);
    }

    for (const auto& name : repeated)
    {
        const auto first = child.getProperty (name);
        while (child.hasProperty (name))
            child.removeProperty (name, nullptr);
        child.setProperty (name, first, nullptr);
    }
}

// A value that is not a number ("nan" in a damaged file) cannot be clamped by the range and
// would reach the parameter and the engine as it is: the child takes the current value.
void keepCurrentValueForNaN (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& child)
{
    if (child.hasProperty ("value") && std::isnan ((float) child.getProperty ("value")))
        if (auto* ranged = parameters.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
}

// A state that lacks one of the first build's parameters must leave it as it is; the framework
// alone would reset it to its default when it adds the missing child. A setting added later is
// missing from every state saved before it existed, which sounded as its default does.
void addMissingChildren (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    for (auto* param : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr || tree.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;

        const bool addedLater = ranged->getParameterIndex() >= parametertable::numFirstParameters;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->paramID, nullptr);
        child.setProperty ("value", ranged->convertFrom0to1 (addedLater ? ranged->getDefaultValue() : ranged->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }
}

// JUCE 8's state writes a live value into its tree only when it is not "approximately equal" to
// the value there, so the tree may hold a neighbour of it: the saved state carries the live
// values themselves.
void writeLiveValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state)
{
    for (auto child : state)
        if (auto* live = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            if (! child.hasProperty ("value") || ! exact::equal ((float) child.getProperty ("value"), live->load()))
                child.setProperty ("value", live->load(), nullptr);
}

// The framework sets a restored value through the normalised form, and the live value that comes
// back may be a unit in the last place away from the one saved (a skewed range); JUCE 8's state
// also skips a value close to the live one. So each parameter whose live value is not the one in
// effect in the tree (its last child) is set once more, to a normalised value that gives exactly
// that; a value off the step or out of range still goes the framework's way (clamped, snapped).
void settleLiveValues (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree)
{
    for (auto* param : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        auto* live = ranged != nullptr ? parameters.getRawParameterValue (ranged->paramID) : nullptr;
        if (live == nullptr)
            continue;

        juce::ValueTree child;
        for (int i = tree.getNumChildren(); --i >= 0 && ! child.isValid();)
            if (tree.getChild (i).getProperty ("id").toString() == ranged->paramID)
                child = tree.getChild (i);
        if (! child.isValid())
            continue;

        const float wanted = child.hasProperty ("value") ? (float) child.getProperty ("value")
                                                          : ranged->convertFrom0to1 (ranged->getDefaultValue());
        const float normalised = livevalues::normalisedValueFor (*ranged, wanted);
        if (! exact::equal (live->load(), livevalues::liveValueAfterSetting (*ranged, normalised)))
            ranged->setValueNotifyingHost (normalised);
    }
}
} // namespace

void writeSavedState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData,
                      std::initializer_list<juce::ValueTree> settings)
{
    auto state = parameters.copyState();
    writeLiveValues (parameters, state);
    for (const auto& setting : settings)
        if (setting.isValid())
            state.appendChild (setting.createCopy(), nullptr);
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

juce::ValueTree readSavedState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isSafeToParse (data, sizeInBytes))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    if (hasTooManyAttributes (tree))
        return {};
    return tree;
}

juce::ValueTree takeSetting (juce::ValueTree& tree, const juce::Identifier& type)
{
    auto setting = tree.getChildWithName (type);
    // The first counts; repeats go too.
    for (auto child = setting; child.isValid(); child = tree.getChildWithName (type))
        tree.removeChild (child, nullptr);
    return setting;
}

// The framework gives every child to the parameter its "id" names, in order, so the last of
// several children for one parameter is the one in effect.
void restoreSavedState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree)
{
    for (auto child : tree)
    {
        keepFirstOfRepeatedAttributes (child);
        keepCurrentValueForNaN (parameters, child);
    }
    addMissingChildren (parameters, tree);
    // The state writes its live values into the tree it is given.
    const auto wanted = tree.createCopy();
    parameters.replaceState (tree);
    settleLiveValues (parameters, wanted);
}
} // namespace savedstate
