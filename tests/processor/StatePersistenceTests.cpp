#include "engine/ExactCompare.h"
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ParameterTable.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstring>
#include <utility>

using testsupport::sameSamples;
using testsupport::setParameter;
using testsupport::saved;
using testsupport::renderPluck;

namespace
{
std::vector<float> allValues (BrakkorProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

float plain (BrakkorProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Wraps XML text in the binary envelope: magic, little-endian length, text, terminator.
juce::MemoryBlock envelope (const juce::String& xml, juce::uint32 lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) lengthField);
    out << xml;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock envelope (const juce::String& xml)
{
    return envelope (xml, (juce::uint32) xml.getNumBytesAsUTF8());
}

juce::String paramsXml (const juce::String& children, const char* root = "PARAMS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + juce::String (root) + ">" + children + "</" + root + ">";
}

// The live value of every parameter as the block driver reads it, in host order.
std::vector<float> rawValues (BrakkorProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (p.parameters.getRawParameterValue (static_cast<juce::RangedAudioParameter*> (param)->paramID)->load());
    return v;
}

} // namespace

TEST (StatePersistence, ByteLayout)
{
    BrakkorProcessor processor;
    const auto block = saved (processor);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    int children = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++children;
        EXPECT_NE (processor.parameters.getParameter (child->getStringAttribute ("id")), nullptr);
    }
    EXPECT_EQ (children, brakkor::testing::numParameters);
    // Values are plain values in each parameter's own units.
    EXPECT_EQ (xml->getChildByAttribute ("id", "cross")->getDoubleAttribute ("value"), 420.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "div")->getDoubleAttribute ("value"), 2.0);
}

TEST (StatePersistence, RoundTripBetweenInstances)
{
    BrakkorProcessor fresh, restored;
    setParameter (restored, "dirt", 12.0f);
    restored.setStateInformation (saved (fresh).getData(), (int) saved (fresh).getSize());
    EXPECT_EQ (allValues (restored), allValues (fresh));

    BrakkorProcessor source, target;
    setParameter (source, "dirt", 42.3f);
    setParameter (source, "div", 3);
    setParameter (source, "phason", 1);
    setParameter (source, "cab", 1.4f);
    const auto block = saved (source);
    target.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (allValues (target), allValues (source));
}

// Saving and reopening a project gives back the very values the engine heard, bit for bit, and
// so the same sound.
TEST (StatePersistence, ReloadGivesBackTheSameLiveValuesAndTheSameSound)
{
    // The live value after the host sets a normalised value: the parameter keeps it as a plain
    // value, reports that normalised again, and the state converts it back.
    const auto liveAfter = [] (const juce::RangedAudioParameter& p, float normalised)
    { return p.convertFrom0to1 (p.convertTo0to1 (p.convertFrom0to1 (normalised))); };

    const auto setByHost = [] (juce::AudioProcessorParameter& p, float normalised)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    };

    enum class Setting
    {
        offTheGrid,     // values no plain value maps to exactly in normalised form
        backToDefaults, // moved, then set back to the defaults (what a preset does first)
        untouched       // a fresh instance's defaults
    };
    const std::pair<const char*, Setting> cases[] = { { "set by the host off the grid", Setting::offTheGrid },
                                                       { "moved and set back to the defaults", Setting::backToDefaults },
                                                       { "untouched defaults", Setting::untouched } };
    for (const auto& [what, setting] : cases)
    {
        SCOPED_TRACE (what);
        BrakkorProcessor source;
        int i = 0;
        for (auto* param : source.getParameters())
        {
            auto& ranged = *static_cast<juce::RangedAudioParameter*> (param);
            if (setting == Setting::offTheGrid)
            {
                // On a continuous skewed range, one whose plain value the normalised form does
                // not bring back.
                float n = std::fmod (0.1237f + 0.6180339f * (float) i, 1.0f);
                for (int tries = 0; tries < 5000; ++tries, n = std::fmod (n + 1.0e-4f, 1.0f))
                {
                    // A restore that only converts the saved value would miss it.
                    const float live = liveAfter (ranged, n);
                    if (! exact::equal (liveAfter (ranged, ranged.convertTo0to1 (live)), live))
                        break;
                }
                setByHost (ranged, n);
            }
            else if (setting == Setting::backToDefaults)
            {
                setByHost (ranged, ranged.getDefaultValue() < 0.5f ? 1.0f : 0.0f);
                setByHost (ranged, ranged.getDefaultValue());
            }
            ++i;
        }
        const auto block = saved (source);
        const auto before = rawValues (source);

        BrakkorProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        const auto after = rawValues (restored);
        ASSERT_EQ (after.size(), (size_t) brakkor::testing::numParameters);
        for (size_t p = 0; p < after.size(); ++p)
            EXPECT_TRUE (std::memcmp (&before[p], &after[p], sizeof (float)) == 0)
                << source.getParameters()[(int) p]->getName (32) << ": saved " << juce::String (before[p], 9)
                << ", restored " << juce::String (after[p], 9);

        EXPECT_EQ (saved (restored), block) << "saved again";
        EXPECT_TRUE (sameSamples (renderPluck (restored), renderPluck (source)));
    }
}

// A state written by an earlier build (a factory preset, then trims, cutoff, output and phaser
// set as a host does) restores every value it holds to the last bit, the settings added since
// at their defaults, even where the instance had them moved; saved again, it keeps each value it
// held as it was written: projects saved before keep their sound.
TEST (StatePersistence, StateSavedByAnEarlierBuildRestoresItsValuesExactly)
{
    using brakkor::testing::parameterTable;
    juce::MemoryBlock block;
    ASSERT_TRUE (juce::File (BRAKKOR_SOURCE_DIR "/tests/processor/saved-states/wah-punk-and-trims.state").loadFileAsData (block));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), brakkor::testing::numFirstParameters);

    BrakkorProcessor fresh, used;
    setParameter (used, "input", 9.0f);
    setParameter (used, "gatethr", -30.0f);
    setParameter (used, "gaterel", 700.0f);
    for (auto* processor : { &fresh, &used })
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            const float inFile = (float) child->getDoubleAttribute ("value");
            const float live = plain (*processor, id.toRawUTF8());
            EXPECT_TRUE (std::memcmp (&inFile, &live, sizeof (float)) == 0) << id << ": " << juce::String (live, 9);
        }
        for (int i = brakkor::testing::numFirstParameters; i < brakkor::testing::numParameters; ++i)
            EXPECT_EQ (plain (*processor, parameterTable[i].id), parameterTable[i].def) << parameterTable[i].id;

        EXPECT_EQ (saved (*processor), testsupport::withLaterSettingsAtDefaults (block));
    }
    EXPECT_EQ (saved (used), saved (fresh));
    EXPECT_TRUE (sameSamples (renderPluck (used), renderPluck (fresh)));
}

TEST (StatePersistence, SaveChangeRestoreNotifiesTheHost)
{
    struct Counter : juce::AudioProcessorListener
    {
        std::vector<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter;

    BrakkorProcessor processor;
    const auto block = saved (processor);
    setParameter (processor, "bite", 80.0f);
    processor.addListener (&counter);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.removeListener (&counter);
    EXPECT_FLOAT_EQ (plain (processor, "bite"), 50.0f);
    EXPECT_NE (std::find (counter.changed.begin(), counter.changed.end(), 9), counter.changed.end());
}

TEST (StatePersistence, ClampsSnapsAndKeepsWhatIsMissing)
{
    BrakkorProcessor processor;
    setParameter (processor, "phason", 1.0f);
    const auto block = envelope (paramsXml ("<PARAM id=\"cross\" value=\"1000\"/>"
                                            "<PARAM id=\"dirt\" value=\"33.333\"/>"
                                            "<PARAM id=\"bogus\" value=\"5\"/>"
                                            "<PARAM id=\"sub\"/>",
                                            "SOMETHING"));
    setParameter (processor, "sub", 10.0f);
    setParameter (processor, "input", 6.0f);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (processor, "cross"), 500.0f);
    EXPECT_NEAR (plain (processor, "dirt"), 33.3f, 1e-4f);
    EXPECT_FLOAT_EQ (plain (processor, "phason"), 1.0f); // no child: keeps its value
    EXPECT_FLOAT_EQ (plain (processor, "sub"), 60.0f);   // child without value: default
    // A setting added after the first build's: missing from every state saved before it, which
    // sounded as its default does.
    EXPECT_FLOAT_EQ (plain (processor, "input"), 0.0f);
}

TEST (StatePersistence, TruncatedLengthFieldStillRestoresWhatParses)
{
    BrakkorProcessor processor;
    const auto xml = paramsXml ("<PARAM id=\"dirt\" value=\"20\"/>");
    auto block = envelope (xml, (juce::uint32) xml.getNumBytesAsUTF8() + 500);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (processor, "dirt"), 20.0f);
}

TEST (StatePersistence, MalformedBlocksAreIgnored)
{
    BrakkorProcessor reference;
    const auto good = saved (reference);
    const auto xml = paramsXml ("<PARAM id=\"dirt\" value=\"20\"/>");

    juce::Random random (1234);
    juce::MemoryBlock randomBytes (2000);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[1] = 'X';

    struct Case { const char* what; juce::MemoryBlock data; };
    std::vector<Case> cases {
        { "empty", {} },
        { "too short", juce::MemoryBlock (good.getData(), 8) },
        { "header only", envelope ({}, 0) },
        { "bad magic", badMagic },
        { "length 0", envelope (xml, 0) },
        { "length top bit set", envelope (xml, 0x80000010u) },
        { "truncated text", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "not XML", envelope ("this is not xml at all") },
        { "random bytes", randomBytes },
    };

    for (const auto& c : cases)
    {
        BrakkorProcessor processor;
        setParameter (processor, "dirt", 42.0f);
        const auto before = allValues (processor);
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (allValues (processor), before) << c.what;
    }

    BrakkorProcessor processor;
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -5);
    EXPECT_EQ (allValues (processor), allValues (reference));
}
