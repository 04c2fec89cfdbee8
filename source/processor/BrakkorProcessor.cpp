#include "processor/BrakkorProcessor.h"
#include "editor/BrakkorEditor.h"

#include <cmath>
#include <cstring>

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// The framework's XML reader, the value tree conversion and the writer all recurse once per
// level of nesting, so a state nested deep enough (a damaged or hostile project file) would
// overflow the stack. Real states are two levels deep.
constexpr int maxStateNesting = 256;

// Deepest element nesting of XML text. Comments and CDATA are skipped as the reader skips them;
// everything else errs towards counting deeper.
int xmlNestingDepth (const char* text, size_t size)
{
    const auto startsWith = [&] (size_t i, const char* token)
    {
        const size_t n = std::strlen (token);
        return i + n <= size && std::memcmp (text + i, token, n) == 0;
    };
    const auto skipPast = [&] (size_t i, const char* token)
    {
        const size_t n = std::strlen (token);
        for (; i + n <= size; ++i)
            if (std::memcmp (text + i, token, n) == 0)
                return i + n - 1;
        return size;
    };

    int depth = 0, deepest = 0;
    for (size_t i = 0; i < size && deepest <= maxStateNesting; ++i)
    {
        if (text[i] != '<')
            continue;
        if (startsWith (i, "<!--"))
            i = skipPast (i + 4, "-->");
        else if (startsWith (i, "<![CDATA["))
            i = skipPast (i + 9, "]]>");
        else if (startsWith (i, "</"))
            depth = std::max (0, depth - 1);
        else if (i + 1 < size && text[i + 1] != '!' && text[i + 1] != '?')
        {
            // An element: find the end of its start tag; attribute values may hold '>'.
            size_t j = i + 1;
            for (char quote = 0; j < size; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (j >= size || text[j - 1] != '/')
                deepest = std::max (deepest, ++depth);
            i = j;
        }
    }
    return deepest;
}

// Whether the framework may parse the text of a saved-state block (taken out of the envelope as
// its decoder does): valid UTF-8, since its reader steps over the bytes a lead byte announces and
// runs past the end of a broken sequence, and no deeper than maxStateNesting.
bool isSafeToParse (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return true; // the decoder refuses it on its own
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return true;

    const char* text = bytes + 8;
    const size_t size = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    return juce::CharPointer_UTF8::isValidString (text, (int) size) && xmlNestingDepth (text, size) <= maxStateNesting;
}
} // namespace

BrakkorProcessor::BrakkorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    dirtValue = raw ("dirt");
    bassDriveValue = raw ("bassdrv");
    subValue = raw ("sub");
    bassGrowlValue = raw ("bassgrowl");
    bassCompValue = raw ("bcomp");
    guitarFuzzValue = raw ("gtrfuzz");
    guitarOctaveValue = raw ("gtroct");
    biteValue = raw ("bite");
    blendValue = raw ("blend");
    mixValue = raw ("mix");
    pumpValue = raw ("pump");
    driveTrimValue = raw ("drive");
    compTrimValue = raw ("comp");
    crossoverValue = raw ("cross");
    cabTrimValue = raw ("cab");
    bodyValue = raw ("body");
    presenceValue = raw ("pres");
    scAttackValue = raw ("scatk");
    scReleaseValue = raw ("screl");
    outputValue = raw ("out");
    scExtValue = raw ("scext");
    divisionValue = raw ("div");
    monoLowValue = raw ("monolow");
    filterCutoffValue = raw ("fcutoff");
    filterResoValue = raw ("freso");
    filterEnvValue = raw ("fenv");
    filterModeValue = raw ("fmode");
    filterOnValue = raw ("filton");
    gritDriveValue = raw ("gritdrv");
    gritCharValue = raw ("gritchar");
    gritMixValue = raw ("gritmix");
    gritOnValue = raw ("griton");
    octSubValue = raw ("octsub");
    octUpValue = raw ("octup");
    octOnValue = raw ("octon");
    chorusDepthValue = raw ("chordep");
    chorusRateValue = raw ("chorrate");
    chorusMixValue = raw ("chormix");
    chorusOnValue = raw ("choron");
    phaserRateValue = raw ("phasrate");
    phaserDepthValue = raw ("phasdep");
    phaserMixValue = raw ("phasmix");
    phaserOnValue = raw ("phason");
}

BrakkorProcessor::~BrakkorProcessor() = default;

const juce::String BrakkorProcessor::getName() const { return "Brakkor"; }

void BrakkorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, getMainBusNumOutputChannels());
}

void BrakkorProcessor::releaseResources() {}

double BrakkorProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrakkorProcessor::acceptsMidi() const { return false; }
bool BrakkorProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* BrakkorProcessor::createEditor()
{
    return new BrakkorEditor (*this);
}

bool BrakkorProcessor::hasEditor() const { return true; }

int BrakkorProcessor::getNumPrograms() { return 1; }
int BrakkorProcessor::getCurrentProgram() { return 0; }
void BrakkorProcessor::setCurrentProgram (int) {}
const juce::String BrakkorProcessor::getProgramName (int) { return "Bon Jour"; }
void BrakkorProcessor::changeProgramName (int, const juce::String&) {}

void BrakkorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BrakkorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isSafeToParse (data, sizeInBytes))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // A state that lacks a parameter must leave it as it is; the framework alone would
    // reset it to its default when it adds the missing child. A value that is not a number
    // ("nan" in a damaged file) is treated the same way: the range cannot clamp it, and it would
    // reach the parameter and the engine as it is.
    auto tree = juce::ValueTree::fromXml (*xml);
    for (auto* param : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;

        const auto current = ranged->convertFrom0to1 (ranged->getValue());
        auto existing = tree.getChildWithProperty ("id", ranged->paramID);
        if (existing.isValid())
        {
            if (existing.hasProperty ("value") && std::isnan ((float) existing.getProperty ("value")))
                existing.setProperty ("value", current, nullptr);
            continue;
        }

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->paramID, nullptr);
        child.setProperty ("value", current, nullptr);
        tree.appendChild (child, nullptr);
    }
    parameters.replaceState (tree);
}

bool BrakkorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                       : layouts.outputBuses.getReference (0);
    if (! isMonoOrStereo (mainOut))
        return false;

    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                     : layouts.inputBuses.getReference (0);
    if (mainIn != mainOut)
        return false;

    const auto sidechain = layouts.inputBuses.size() < 2 ? juce::AudioChannelSet::disabled()
                                                         : layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrakkorProcessor();
}
