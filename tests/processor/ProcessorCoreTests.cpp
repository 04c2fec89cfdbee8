/*
 * Checks how the processor answers a host's queries: which bus layouts it accepts, how its buses,
 * programs and parameters are reported, how preparation sizes the engine, and which changes mark a
 * project modified. The tests call the processor directly, with no host involved. Layout rows pass
 * through makeLayout to the layout check, while the preparation test applies its layouts before
 * preparing. The last test differs in that its rows share one processor and build on each other,
 * so their order matters.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ParameterTable.h"
#include "support/ProcessorTestSupport.h"

#include <functional>

namespace
{
using Set = juce::AudioChannelSet;

// One row of the layout table. An empty vector means the direction has no bus, whereas
// Set::disabled() keeps a bus in its place with no channels; the table tests both.
struct LayoutCase
{
    const char* what;
    std::vector<Set> inputs;
    std::vector<Set> outputs;
    bool accepted;
};

// Adds the buses in list order, since position decides the role: index 0 is the main bus and input
// 1 the sidechain.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : c.inputs)
        layout.inputBuses.add (s);
    for (const auto& s : c.outputs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

TEST (ProcessorCore, BusLayouts)
{
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled(), surround = Set::create5point1();
    // The main input and output must match and be mono or stereo. The sidechain may be mono,
    // stereo, disabled or absent, whatever the main width, but 5.1 is refused there too.
    const LayoutCase cases[] = {
        { "mono, no sidechain", { mono, off }, { mono }, true },
        { "stereo, no sidechain", { stereo, off }, { stereo }, true },
        { "stereo with mono sidechain", { stereo, mono }, { stereo }, true },
        { "mono with stereo sidechain", { mono, stereo }, { mono }, true },
        { "no second input bus", { stereo }, { stereo }, true },
        { "stereo in, mono out", { stereo, off }, { mono }, false },
        { "mono in, stereo out", { mono, off }, { stereo }, false },
        { "main output disabled", { off, off }, { off }, false },
        { "no output bus", { stereo }, {}, false },
        { "no buses at all", {}, {}, false },
        { "5.1 main bus", { surround, off }, { surround }, false },
        { "5.1 sidechain", { stereo, surround }, { stereo }, false },
        { "main input missing", {}, { stereo }, false },
    };

    BrakkorProcessor processor;
    // Asks the question without applying the layout, so one processor serves all rows.
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c)), c.accepted) << c.what;
}

TEST (ProcessorCore, BusesAsDeclared)
{
    BrakkorProcessor processor;
    // Asserted because getBus returns null for an index past the count, and the lines below
    // dereference it.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    // The sidechain starts switched off, yet its default layout is stereo, which is what a host
    // gets on enabling it.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorCore, HostQueries)
{
    BrakkorProcessor processor;
    EXPECT_EQ (processor.getName(), "Brakkor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The one program is named after the current preset, and after the product when none is.
    EXPECT_EQ (processor.getProgramName (0), "Brakkor");
    processor.getCurrentPreset().setFactory ("Wah Punk");
    EXPECT_EQ (processor.getProgramName (0), "Wah Punk");
    // The index plays no part in the name: 5 is past the single program and still gives the
    // preset's name.
    EXPECT_EQ (processor.getProgramName (5), "Wah Punk");
    // Selecting program 3 and renaming program 0 must both leave no trace, as the next three
    // checks show.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Wah Punk");
    processor.getCurrentPreset().clear();
    EXPECT_EQ (processor.getProgramName (0), "Brakkor");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // Its own bypass, for the host and the window alike; not one of the listed settings.
    ASSERT_NE (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBypassParameter()->getName (32), "Bypass");
    EXPECT_EQ (processor.getParameters().size(), parametertable::numParameters);
}

TEST (ProcessorCore, PrepareUsesTheMainOutputWidth)
{
    struct Case { Set main; Set sidechain; int expected; };
    // The sidechain's width differs from the main bus's in each row, so counting the wrong bus
    // shows: mono with a stereo sidechain has three input channels, but the engine must get 1.
    for (const auto& c : { Case { Set::mono(), Set::stereo(), 1 }, Case { Set::stereo(), Set::mono(), 2 },
                           Case { Set::stereo(), Set::disabled(), 2 } })
    {
        BrakkorProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.main);
        // A refused layout would leave the previous one in place, and the width check below would
        // then test the wrong case.
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (44100.0, 256);
        EXPECT_EQ (processor.engine.getNumChannels(), c.expected);
        EXPECT_EQ (processor.engine.getSampleRate(), 44100.0);
    }
}

TEST (ProcessorCore, CreatePluginFilterMakesAProcessor)
{
    // The factory hands over a raw pointer that the caller owns.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<BrakkorProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getParameters().size(), brakkor::testing::numParameters);
}

// A change of a setting the host saves but does not see as a parameter marks the host's project
// modified; the host's own restore of a state does not.
TEST (ProcessorCore, SettingsOutsideParametersMarkTheHostsProjectModified)
{
    struct Counter : juce::AudioProcessorListener
    {
        int marks = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other notices, such as the latency change that a new oversampling factor brings,
            // come through the same callback and must not be counted.
            if (details.nonParameterStateChanged)
                ++marks;
        }
    };
    using namespace testsupport;
    // Runs the message loop for 50 ms, so that notices delivered through it are counted in the row
    // that caused them.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };

    BrakkorProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // Taken before anything changes, so the restore row really has a quality, a cabinet and a
    // preset to undo.
    const auto defaults = saved (processor);
    Counter counter;
    processor.addListener (&counter);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int marks;
    };
    // The rows run in order on one processor: the second expects 0 only because the first already
    // set the same quality. A count of 1 also rules out a change being marked twice.
    const Case cases[] = {
        { "quality 2x", [&] { processor.setQualitySettings ({ 2, 0, quality::Filters::linearPhase }); }, 1 },
        { "the same quality again", [&] { processor.setQualitySettings ({ 2, 0, quality::Filters::linearPhase }); }, 0 },
        { "the built-in cabinet", [&] { processor.getCabinetSetting().set (CabinetChoice::builtIn()); }, 1 },
        { "a preset loaded", [&] { processor.getCurrentPreset().setFactory ("Royal"); }, 1 },
        { "the host restores a state", [&] { restore (processor, defaults); }, 0 },
        { "a parameter moved", [&] { setParameter (processor, "dirt", 10.0f); }, 0 },
    };
    for (const auto& c : cases)
    {
        counter.marks = 0;
        c.change();
        settle();
        EXPECT_EQ (counter.marks, c.marks) << c.what;
    }
    // The counter is destroyed before the processor, which must not be left holding a pointer to
    // it.
    processor.removeListener (&counter);
}
