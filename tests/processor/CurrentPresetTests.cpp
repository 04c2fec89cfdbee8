/*
 * Checks the record of which preset is loaded: whether it counts as modified, how it travels in
 * the saved state, and what happens when its part of the state is malformed. The record compares
 * the live settings with those at the moment a preset was set, so the tests change parameters and
 * ask again. Its listeners are told through the message loop, which a test must run before it
 * looks at the counter.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ProcessorTestSupport.h"

using testsupport::setParameter;
using testsupport::saved;
using testsupport::restore;

namespace
{
// A saved state of defaults with its "PRESET" child replaced by `presetXml`.
juce::MemoryBlock stateWithPreset (const juce::String& presetXml)
{
    BrakkorProcessor source;
    // Two separate saves supply the pointer and the size; both temporaries live to the end of the
    // statement, and they agree because nothing changes in between.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved (source).getData(), (int) saved (source).getSize());
    // Text that does not parse adds nothing, which leaves a plain state of defaults.
    if (auto child = juce::parseXML (presetXml))
        xml->addChildElement (child.release());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Change messages may be merged into one callback, so the tests ask for at least one more and not
// for an exact number.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

TEST (CurrentPreset, MarksModifiedWhileAnySettingDiffersFromTheLoadedOne)
{
    BrakkorProcessor p;
    auto& current = p.getCurrentPreset();
    EXPECT_FALSE (current.isSet());
    EXPECT_FALSE (current.isModified());

    ChangeCounter counter;
    current.addChangeListener (&counter);

    current.setUser ("Solo", "Live/Solo.brakkorpreset");
    EXPECT_EQ (current.getName(), "Solo");
    EXPECT_TRUE (current.isUser());
    EXPECT_FALSE (current.isModified());
    pumpMessages (50);
    EXPECT_GE (counter.count, 1);

    // Host automation counts as much as a knob; moving it back clears the mark.
    const int before = counter.count;
    // Read first so that exactly this value can be put back below; the mark goes by the values,
    // not by whether something was touched.
    const float octave = p.parameters.getRawParameterValue ("gtroct")->load();
    setParameter (p, "gtroct", 80.0f);
    EXPECT_TRUE (current.isModified());
    pumpMessages (300);
    EXPECT_GT (counter.count, before);
    setParameter (p, "gtroct", octave);
    EXPECT_FALSE (current.isModified());

    setParameter (p, "sub", 10.0f);
    current.setFactory ("Royal"); // loading or saving takes the settings as they are
    EXPECT_FALSE (current.isModified());
    EXPECT_EQ (current.getRelativePath(), "");

    // With no preset current there is nothing to differ from, so the change that follows sets no
    // mark.
    current.clear();
    EXPECT_EQ (current.getName(), "");
    setParameter (p, "sub", 20.0f);
    EXPECT_FALSE (current.isModified());
    // The counter is destroyed before the processor, so it has to be taken off the list first.
    current.removeChangeListener (&counter);
}

TEST (CurrentPreset, TravelsWithTheSavedStateAndIsLeftOutWhenNoneIsSet)
{
    BrakkorProcessor fresh;
    const auto defaults = saved (fresh);
    EXPECT_FALSE (defaults.toString().contains ("PRESET\""));

    BrakkorProcessor a;
    a.getCurrentPreset().setUser ("Solo", "Live/Solo.brakkorpreset");
    setParameter (a, "dirt", 12.0f);
    const auto withPreset = saved (a);

    BrakkorProcessor b;
    restore (b, withPreset);
    EXPECT_EQ (b.getCurrentPreset().getName(), "Solo");
    EXPECT_EQ (b.getCurrentPreset().getRelativePath(), "Live/Solo.brakkorpreset");
    EXPECT_TRUE (b.getCurrentPreset().isModified()); // saved while modified
    EXPECT_EQ (b.parameters.getRawParameterValue ("dirt")->load(), 12.0f);
    EXPECT_EQ (saved (b), withPreset); // the child is not kept twice

    // A state without the child (an earlier build's) leaves no preset current.
    restore (b, defaults);
    EXPECT_FALSE (b.getCurrentPreset().isSet());
    EXPECT_EQ (saved (b), defaults);
}

TEST (CurrentPreset, RefusesAMalformedChildButLoadsTheSettings)
{
    // In order: a path that climbs out of the folder, an absolute path, a wrong extension, a user
    // preset without a file, an empty name, an unknown kind, and a factory preset that names a
    // file.
    const char* cases[] = {
        R"(<PRESET name="X" kind="user" file="../../outside.brakkorpreset"/>)",
        R"(<PRESET name="X" kind="user" file="/etc/outside.brakkorpreset"/>)",
        R"(<PRESET name="X" kind="user" file="Live/X.txt"/>)",
        R"(<PRESET name="X" kind="user"/>)",
        R"(<PRESET name="" kind="factory"/>)",
        R"(<PRESET name="X" kind="bank"/>)",
        R"(<PRESET name="X" kind="factory" file="X.brakkorpreset"/>)",
    };
    for (const auto* xml : cases)
    {
        SCOPED_TRACE (xml);
        BrakkorProcessor p;
        // A preset is current beforehand, so the refusal must clear it and not merely skip the
        // child.
        p.getCurrentPreset().setFactory ("Royal");
        auto block = stateWithPreset (xml);
        // The settings still load: "dirt" from the state (default 70) replaces the value set here.
        setParameter (p, "dirt", 5.0f);
        restore (p, block);
        EXPECT_FALSE (p.getCurrentPreset().isSet());
        EXPECT_EQ (p.parameters.getRawParameterValue ("dirt")->load(), 70.0f);
    }

    // The well-formed counterpart, which shows that the cases above fail for their content and not
    // for the way the state is put together.
    BrakkorProcessor p;
    restore (p, stateWithPreset (R"(<PRESET name="Royal" kind="factory"/>)"));
    EXPECT_EQ (p.getCurrentPreset().getName(), "Royal");
    EXPECT_EQ (p.getCurrentPreset().getKind(), CurrentPreset::Kind::factory);
    // The child mentions no modification, so the restored settings count as the preset's own
    // although they are the defaults.
    EXPECT_FALSE (p.getCurrentPreset().isModified());
}
