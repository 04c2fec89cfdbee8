/*
 * Checks that the cabinet choice (off, built in, or a file's response held in the state) survives
 * saving and restoring, and that a damaged choice falls back to Off without harming the rest. Each
 * test drives whole processors: one is set up and saved, the bytes go into another, and the
 * setting and the parameters are read back. For damage, a good tree is altered first and then
 * added as a child to the XML of an otherwise sound state.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ProcessorTestSupport.h"

using testsupport::setParameter;
using testsupport::saved;
using testsupport::restore;

namespace
{
// Gives null when the block does not hold XML in JUCE's binary form; the callers use the result
// unchecked, so pass only states a processor has saved.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The default of 300 samples at 44100 Hz is what the damage cases below count on: "299" and "300x"
// are wrong only next to it.
cabinet::FileResponse someResponse (int count = 300, double rate = 44100.0)
{
    cabinet::FileResponse r;
    r.sampleRate = rate;
    // A decaying curve of mixed signs: sample 0 is 0.8, sample 1 is about -0.297, sample 3 about
    // 0.776.
    for (int i = 0; i < count; ++i)
        r.samples.push_back (std::exp (-0.01f * (float) i) * (i % 3 == 0 ? 0.8f : -0.3f));
    return r;
}

CabinetChoice fileChoice() { return { CabinetChoice::Kind::file, "Big Box.wav", someResponse() }; }
} // namespace

// Off writes nothing, so that a state of defaults keeps its bytes; the others come back as saved.
TEST (CabinetChoice, TravelsInTheSavedState)
{
    BrakkorProcessor fresh;
    const auto defaults = saved (fresh);
    EXPECT_EQ (xmlOf (defaults)->getChildByName (CabinetChoice::elementName), nullptr);

    for (const auto& choice : { CabinetChoice::builtIn(), fileChoice(), CabinetChoice() })
    {
        SCOPED_TRACE ((int) choice.kind);
        BrakkorProcessor source, target;
        // Starting from another choice shows that a state without the child resets the setting
        // instead of leaving it alone.
        target.getCabinetSetting().set (CabinetChoice::builtIn()); // overwritten, also by Off
        source.getCabinetSetting().set (choice);
        setParameter (source, "dirt", 40.0f);
        const auto block = saved (source);
        restore (target, block);
        EXPECT_TRUE (target.getCabinetSetting().get() == choice);
        EXPECT_EQ (target.parameters.getRawParameterValue ("dirt")->load(), 40.0f);
        // Saving again must give the same bytes, so the response's samples may lose nothing on the
        // way through text.
        EXPECT_EQ (saved (target), block);
    }

    // The parameter tree keeps no copy of the child.
    BrakkorProcessor p;
    p.getCabinetSetting().set (fileChoice());
    restore (p, saved (p));
    EXPECT_FALSE (p.parameters.state.getChildWithName (CabinetChoice::elementName).isValid());
}

// A damaged embedded response loads as Off, with every parameter of the state in place.
TEST (CabinetChoice, DamagedChildLoadsAsOff)
{
    // Built with toTree from samples that are already bad, so the checksum fits them and only a
    // look at the values can refuse them.
    const auto withNaN = [] {
        auto r = someResponse();
        r.samples[7] = std::numeric_limits<float>::quiet_NaN();
        return CabinetChoice { CabinetChoice::Kind::file, "x.wav", r }.toTree();
    };
    // Not zero but a millionth throughout, so a test for exact zeros would not catch it.
    const auto silent = [] {
        auto r = someResponse();
        std::fill (r.samples.begin(), r.samples.end(), 1.0e-6f);
        return CabinetChoice { CabinetChoice::Kind::file, "x.wav", r }.toTree();
    };
    struct Case
    {
        const char* what;
        // Takes the tree by reference, so a case can edit one property or put another tree in its
        // place.
        std::function<void (juce::ValueTree&)> damage;
    };
    const Case cases[] = {
        { "unknown type", [] (juce::ValueTree& t) { t.setProperty ("type", "cloud", nullptr); } },
        { "no type", [] (juce::ValueTree& t) { t.removeProperty ("type", nullptr); } },
        { "one bit of the data flipped",
          [] (juce::ValueTree& t) {
              auto data = t.getProperty ("data").toString();
              // Swaps character 40 for a different one and keeps the length, so the sample count
              // cannot give the damage away.
              data = data.substring (0, 40) + (data[40] == 'A' ? "B" : "A") + data.substring (41);
              t.setProperty ("data", data, nullptr);
          } },
        { "checksum of other data", [] (juce::ValueTree& t) { t.setProperty ("crc", "00000000", nullptr); } },
        { "checksum not hex", [] (juce::ValueTree& t) { t.setProperty ("crc", "zzzzzzzz", nullptr); } },
        { "rate changed", [] (juce::ValueTree& t) { t.setProperty ("rate", 48000.0, nullptr); } },
        { "rate 0", [] (juce::ValueTree& t) { t.setProperty ("rate", 0, nullptr); } },
        { "rate NaN", [] (juce::ValueTree& t) { t.setProperty ("rate", "nan", nullptr); } },
        { "count unlike the data", [] (juce::ValueTree& t) { t.setProperty ("samples", 299, nullptr); } },
        { "count not a number", [] (juce::ValueTree& t) { t.setProperty ("samples", "300x", nullptr); } },
        { "count beyond what a file keeps", [] (juce::ValueTree& t) { t.setProperty ("samples", 100000, nullptr); } },
        { "data not base64", [] (juce::ValueTree& t) { t.setProperty ("data", "!!!!", nullptr); } },
        { "no data", [] (juce::ValueTree& t) { t.removeProperty ("data", nullptr); } },
        { "a NaN sample under a valid checksum", [&] (juce::ValueTree& t) { t = withNaN(); } },
        { "silence under a valid checksum", [&] (juce::ValueTree& t) { t = silent(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BrakkorProcessor source;
        setParameter (source, "blend", 80.0f);
        auto tree = fileChoice().toTree();
        c.damage (tree);
        // First the parser by itself, then the same tree inside a full state.
        EXPECT_EQ (CabinetChoice::fromTree (tree).kind, CabinetChoice::Kind::off);

        auto xml = xmlOf (saved (source));
        // The source's cabinet is Off and writes no child, so the damaged one is the only one in
        // the state; the XML takes ownership of it, hence the release.
        xml->addChildElement (tree.createXml().release());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        BrakkorProcessor target;
        target.getCabinetSetting().set (CabinetChoice::builtIn());
        restore (target, block);
        EXPECT_EQ (target.getCabinetSetting().get().kind, CabinetChoice::Kind::off);
        EXPECT_EQ (target.parameters.getRawParameterValue ("blend")->load(), 80.0f);
    }
}
