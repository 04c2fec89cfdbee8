/*
 * Checks how MIDI from a foot controller drives the processor: program changes load presets in
 * menu order, and learned controllers move single settings. Messages reach the FootControl in two
 * ways: handed over directly, which acts at once, or through its queues, which do nothing until
 * processPending runs. It asks a callback for the processor on each use, so the tests can swap or
 * remove the processor underneath it. Assignments and the channel live in a property set shared by
 * the FootControls a test makes. Pedal movements are wrapped in host gestures, which end after a
 * rest timed on the message loop.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/FootControl.h"
#include "processor/PresetFolder.h"
#include "processor/UserPresets.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using testsupport::setParameter;

namespace
{
// The bypass parameter is not in the parameter tree, where a lookup by its id would give a null
// pointer.
float plain (BrakkorProcessor& p, const char* id)
{
    if (juce::String (id) == BrakkorProcessor::bypassId)
        return p.getBypassParameter()->get() ? 1.0f : 0.0f;
    return p.parameters.getRawParameterValue (id)->load();
}

// What "dirt" should be after loading: the preset's own value, or the default of 70 that the reset
// leaves when the preset does not name it.
float factoryDirt (int index)
{
    for (const auto& [id, value] : getFactoryPresets()[(size_t) index].values)
        if (juce::String (id) == "dirt")
            return value;
    return 70.0f;
}

// Counts the gestures of one parameter as a host sees them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { starting ? ++begins : ++ends; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

// A processor, the program's settings in memory and a user preset folder of the test's own.
struct FootControlTest : ::testing::Test
{
    testsupport::TempFolder folder { "brakkor-foot" };
    BrakkorProcessor processor;
    // What the FootControl's callback returns; tests point it at another processor or at null.
    BrakkorProcessor* current = &processor;
    juce::PropertySet settings;
    std::unique_ptr<FootControl> foot;

    void SetUp() override
    {
        // Program changes must list this test's presets and not those of whoever runs the tests.
        setenv (presetfolder::overrideVariable, folder.dir.getFullPathName().toRawUTF8(), 1);
        foot = makeFootControl();
    }
    void TearDown() override
    {
        // Gone while the processor and the settings it refers to still exist; the members would
        // otherwise outlast the variable's removal.
        foot = nullptr;
        unsetenv (presetfolder::overrideVariable);
    }

    // A second one made from the same settings reads back what the first has stored.
    std::unique_ptr<FootControl> makeFootControl()
    {
        return std::make_unique<FootControl> (&settings, [this] { return current; });
    }

    void cc (int controller, int value, int channel = 1) { foot->handleMessage (juce::MidiMessage::controllerEvent (channel, controller, value)); }
    void program (int number, int channel = 1) { foot->handleMessage (juce::MidiMessage::programChange (channel, number)); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }

    // The user's presets as the menu lists them: sub-folders first ("Live/Solo"), then the top.
    void writeUserPresets()
    {
        // Each preset gets its own "dirt" (Zed 11, Solo 22, Alpha 33) to tell which one was
        // loaded. They are saved in an order unlike the menu's, so the order of creation cannot
        // pass for it. A failed ASSERT leaves only this helper, not the test that called it.
        setParameter (processor, "dirt", 11.0f);
        ASSERT_EQ (userpresets::saveAs (processor, "Zed", folder.dir), "");
        setParameter (processor, "dirt", 22.0f);
        ASSERT_EQ (userpresets::saveAs (processor, "Solo", folder.dir), "");
        ASSERT_TRUE (folder.file ("Live").createDirectory());
        ASSERT_TRUE (folder.file ("Solo.brakkorpreset").moveFileTo (folder.file ("Live/Solo.brakkorpreset")));
        setParameter (processor, "dirt", 33.0f);
        ASSERT_EQ (userpresets::saveAs (processor, "Alpha", folder.dir), "");
        // Leaves Init current, so that the last one saved does not look like a loaded one.
        userpresets::loadFactory (processor, 0);
    }
};
} // namespace

TEST_F (FootControlTest, ProgramChangesFollowTheMenuOrderFactoryFirst)
{
    writeUserPresets();
    // With nine factory presets, 0 to 8 are theirs, 9 is Solo, 10 Alpha, 11 Zed, and 12 is the
    // first number with nothing behind it.
    const int numFactory = (int) getFactoryPresets().size();

    struct Case
    {
        int number;
        juce::String name;
        float dirt;
    };
    const Case cases[] = {
        { 3, getFactoryPresets()[3].name, factoryDirt (3) },
        { numFactory, "Solo", 22.0f }, // the sub-folder's presets come before the top folder's
        { numFactory + 1, "Alpha", 33.0f },
        { numFactory + 2, "Zed", 11.0f },
        { 0, "Init", factoryDirt (0) },
    };
    for (const auto& c : cases)
    {
        program (c.number);
        EXPECT_EQ (processor.getCurrentPreset().getName(), c.name) << c.number;
        EXPECT_FLOAT_EQ (plain (processor, "dirt"), c.dirt) << c.number;
    }

    // Past the last preset: nothing happens.
    setParameter (processor, "dirt", 44.0f);
    program (numFactory + 3);
    program (127);
    EXPECT_FLOAT_EQ (plain (processor, "dirt"), 44.0f);
    EXPECT_EQ (processor.getCurrentPreset().getName(), "Init");
}

TEST_F (FootControlTest, AProgramChangeIsOneGestureOnEverySetting)
{
    // Loading resets and then sets, yet the host should see both inside a single gesture; the
    // value itself may change more than once.
    GestureCounter dirt (param ("dirt")), mix (param ("mix"));
    program (2);
    EXPECT_EQ (dirt.begins, 1);
    EXPECT_EQ (dirt.ends, 1);
    EXPECT_EQ (mix.begins, 1);
    EXPECT_EQ (mix.ends, 1);
    EXPECT_GE (dirt.changes, 1);
}

TEST_F (FootControlTest, TheChannelSettingFiltersAndOmniTakesAll)
{
    EXPECT_EQ (foot->getChannel(), 0) << "omni by default";
    program (1, 7);
    EXPECT_EQ (processor.getCurrentPreset().getName(), getFactoryPresets()[1].name);

    foot->setChannel (3);
    program (2, 4);
    EXPECT_EQ (processor.getCurrentPreset().getName(), getFactoryPresets()[1].name) << "another channel";
    program (2, 3);
    EXPECT_EQ (processor.getCurrentPreset().getName(), getFactoryPresets()[2].name);

    // Limited to 16, the highest MIDI channel, and not refused.
    foot->setChannel (99);
    EXPECT_EQ (foot->getChannel(), 16);
}

TEST_F (FootControlTest, ALearnedControllerMovesItsSettingOverTheWholeRange)
{
    struct Case
    {
        const char* id;
        int value;
        float expected; // plain value
    };
    // The ends of the controller's range must reach the ends of the setting's. A switch turns on
    // at the middle: 63 / 127 is 0.496 and stays off, 64 / 127 is 0.504 and is on. A choice goes
    // from its first entry to its last.
    const Case cases[] = {
        { "mix", 0, 0.0f },        { "mix", 127, 100.0f },  { "fcutoff", 0, 30.0f }, { "fcutoff", 127, 8000.0f },
        { "filton", 63, 0.0f },    { "filton", 64, 1.0f },  { "filton", 127, 1.0f }, { "filton", 0, 0.0f },
        { "fmode", 0, 0.0f },      { "fmode", 127, (float) (static_cast<juce::AudioParameterChoice&> (param ("fmode")).choices.size() - 1) },
        { "out", 127, param ("out").getNormalisableRange().end },
        { BrakkorProcessor::bypassId, 64, 1.0f }, { BrakkorProcessor::bypassId, 10, 0.0f },
    };
    // A new number for each case, so that no assignment from an earlier case can do the work.
    int controller = 1;
    for (const auto& c : cases)
    {
        foot->startLearning (c.id);
        EXPECT_EQ (foot->getLearning(), c.id);
        // The message that teaches the controller also moves the setting, so a single one is
        // enough for both checks.
        cc (controller, c.value);
        EXPECT_EQ (foot->getLearning(), "");
        EXPECT_EQ (foot->getController (c.id), controller);
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.expected) << c.id << " " << c.value;
        ++controller;
    }

    // Once learned, the controller keeps moving it; other controllers do nothing.
    foot->startLearning ("dirt");
    cc (20, 0);
    cc (20, 127);
    EXPECT_FLOAT_EQ (plain (processor, "dirt"), 100.0f);
    // Controller 21 was never learned; had it any effect, "dirt" would drop to 0.
    cc (21, 0);
    EXPECT_FLOAT_EQ (plain (processor, "dirt"), 100.0f);
}

TEST_F (FootControlTest, LearningTakesTheControllerFromTheSettingThatHadIt)
{
    foot->startLearning ("mix");
    cc (11, 10);
    foot->startLearning ("dirt");
    cc (11, 10);
    // A controller moves one setting at a time, so the new owner pushes the old one out.
    EXPECT_EQ (foot->getController ("mix"), -1);
    EXPECT_EQ (foot->getController ("dirt"), 11);

    // Learning a second controller for a setting replaces its first.
    foot->startLearning ("dirt");
    cc (12, 10);
    EXPECT_EQ (foot->getController ("dirt"), 12);
    // "mix" lost 11 to "dirt", and "dirt" gave it up for 12, which leaves one entry.
    EXPECT_EQ (foot->getAssignments().size(), 1u);

    // Channel mode messages are no pedals, and learning waits on.
    foot->startLearning ("mix");
    // MIDI reserves controller numbers 120 to 127 for messages such as all notes off, which
    // devices may send unasked.
    cc (121, 0);
    cc (123, 0);
    EXPECT_EQ (foot->getLearning(), "mix");
    foot->cancelLearning();
    cc (13, 0);
    EXPECT_EQ (foot->getController ("mix"), -1);

    // An id the processor lacks is refused right away, or the next pedal would be bound to
    // nothing.
    foot->startLearning ("no such setting");
    EXPECT_EQ (foot->getLearning(), "");

    // Without a processor there is nothing to learn for.
    current = nullptr;
    foot->startLearning ("mix");
    EXPECT_EQ (foot->getLearning(), "");
}

TEST_F (FootControlTest, ForgetRemovesTheAssignment)
{
    foot->startLearning ("mix");
    cc (11, 0);
    foot->forget ("mix");
    EXPECT_EQ (foot->getController ("mix"), -1);
    // "mix" stands at 0 from the learning message; a surviving assignment would take it to 100.
    cc (11, 127);
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.0f);
}

TEST_F (FootControlTest, AssignmentsAndChannelAreKeptInTheProgramsSettings)
{
    foot->startLearning ("mix");
    cc (11, 0);
    foot->startLearning ("filton");
    cc (64, 0);
    foot->setChannel (5);

    // The state and presets know nothing of it.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_FALSE (state.toString().contains ("MIDILEARN"));

    // Made while the first one still exists, so the settings must have been written at each change
    // and not on destruction.
    auto again = makeFootControl();
    EXPECT_EQ (again->getController ("mix"), 11);
    EXPECT_EQ (again->getController ("filton"), 64);
    EXPECT_EQ (again->getChannel(), 5);

    foot->forget ("mix");
    EXPECT_EQ (makeFootControl()->getController ("mix"), -1);
}

TEST_F (FootControlTest, BadSettingsLeaveOutWhatTheyCannotMean)
{
    // Two of the eight entries survive: 11 for "mix" and 15 for "later". Dropped are number 200,
    // the id with spaces and angle brackets, the entry without a number, the second controller for
    // "mix" (the first wins), the channel mode number 121 and the empty id.
    settings.setValue (FootControl::assignmentsKey,
                       "<MIDILEARN><CC number=\"11\" parameter=\"mix\"/><CC number=\"200\" parameter=\"dirt\"/>"
                       "<CC number=\"12\" parameter=\"no such &lt;setting&gt;\"/><CC parameter=\"sub\"/>"
                       "<CC number=\"13\" parameter=\"mix\"/><CC number=\"121\" parameter=\"blend\"/>"
                       "<CC number=\"14\" parameter=\"\"/><CC number=\"15\" parameter=\"later\"/></MIDILEARN>");
    settings.setValue (FootControl::channelKey, 40);
    auto f = makeFootControl();
    EXPECT_EQ (f->getAssignments().size(), 2u);
    EXPECT_EQ (f->getController ("mix"), 11);
    EXPECT_EQ (f->getChannel(), 16);

    // A setting that this build lacks (one of a later build, say) is kept and does nothing.
    EXPECT_EQ (f->getController ("later"), 15);
    const auto before = processor.getCurrentPreset().getName();
    f->handleMessage (juce::MidiMessage::controllerEvent (1, 15, 127));
    EXPECT_EQ (processor.getCurrentPreset().getName(), before);

    // Settings that cannot be read at all fall back to no assignments and to omni.
    settings.setValue (FootControl::assignmentsKey, "not xml <<");
    settings.setValue (FootControl::channelKey, "x");
    f = makeFootControl();
    EXPECT_TRUE (f->getAssignments().empty());
    EXPECT_EQ (f->getChannel(), 0);
}

TEST_F (FootControlTest, APedalMovementIsOneGestureThatEndsWhenThePedalRests)
{
    foot->startLearning ("mix");
    cc (11, 0);
    // Attached after the learning message, so the gesture which that message opened is not in the
    // count.
    GestureCounter mix (param ("mix"));
    const int before = mix.begins;
    for (int v = 1; v <= 100; v += 3)
        cc (11, v);
    EXPECT_EQ (mix.begins, before) << "the learning message's gesture is still open";
    EXPECT_EQ (mix.ends, 0);

    // The end comes from the message loop, so it has to run; three rest times leave room for a
    // late timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (FootControl::gestureRestMs * 3);
    EXPECT_EQ (mix.ends, 1);

    cc (11, 5);
    EXPECT_EQ (mix.begins, before + 1);
    cc (11, 5); // unchanged: no new value for the host
    const int changes = mix.changes;
    cc (11, 5);
    EXPECT_EQ (mix.changes, changes);

    // A program change ends the open gesture before its own.
    program (1);
    // The counts add up as follows: the pedal's gesture and the preset's make two beginnings; the
    // ends are the earlier rest, the pedal's gesture cut off by the program change, and the
    // preset's own.
    EXPECT_EQ (mix.begins, before + 2);
    EXPECT_EQ (mix.ends, 3);
}

TEST_F (FootControlTest, NothingHappensWithoutAProcessorAndAGoneOneIsLeftAlone)
{
    foot->startLearning ("mix");
    cc (11, 0);
    cc (11, 60); // a gesture stays open on this processor

    {
        // The program's reset replaces the processor: the old gestures are dropped, not ended on it.
        BrakkorProcessor replacement;
        current = &replacement;
        // Watches the first processor, where the gesture is still open; the message below must
        // reach only the replacement.
        GestureCounter old (param ("mix"));
        cc (11, 127);
        EXPECT_EQ (old.ends, 0);
        EXPECT_FLOAT_EQ (plain (replacement, "mix"), 100.0f);
        foot->handleMessage (juce::MidiMessage::programChange (1, 2));
        EXPECT_EQ (replacement.getCurrentPreset().getName(), getFactoryPresets()[2].name);
        // Cleared before the replacement is destroyed at the end of this block, so the callback
        // never returns a dead processor.
        current = nullptr;
    }
    cc (11, 0);
    program (3);
    // Long enough for a leftover gesture to time out, which must not touch the destroyed
    // replacement.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (FootControl::gestureRestMs * 2);
    current = &processor;
    // Still the value from controller 60, about 47.24; neither the 127 nor the later 0 came
    // through. The tolerance leaves room for rounding to a tenth.
    EXPECT_NEAR (plain (processor, "mix"), 60.0f / 127.0f * 100.0f, 0.051f);
}

TEST_F (FootControlTest, RawInputsAreReadOnTheMessageThreadAndBadBytesDoNothing)
{
    foot->startLearning ("mix");
    cc (11, 0);

    // The framework's inputs: whole messages, system exclusive ones dropped.
    foot->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 11, 127));
    // The payload alone; createSysExMessage adds the start and end bytes.
    const std::uint8_t sysex[] = { 0x7e, 0x7f, 0x06, 0x01 };
    foot->handleIncomingMidiMessage (nullptr, juce::MidiMessage::createSysExMessage (sysex, 4));
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.0f) << "nothing acts before the message thread reads";
    foot->processPending();
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 100.0f);

    // The JACK input's raw events, broken ones among them.
    auto& q = foot->getStreamQueue();
    // Each inner list is pushed as one event, and nothing may carry over to the next: joined, the
    // first two would read as controller 11 at value 32. Status 0xb0 is a controller and 0xc0 a
    // program change, both on channel 1.
    const std::vector<std::vector<std::uint8_t>> events = {
        { 0xb0, 11 },       // cut short
        { 0x20 },           // no status: not the rest of the one before
        { 0x05, 0x06 },     // strays
        { 0xc0 },           // a program change without its number
        { 0xc0, 0x00, 0xf0, 0x02, 0x03, 0xf7 }, // init, then a system exclusive message
        { 0xb0, 11, 0x40 }, // the one good message
    };
    for (const auto& e : events)
        ASSERT_TRUE (q.push (e.data(), (int) e.size()));
    foot->processPending();
    // 0x40 is 64, so "mix" should be near 50.39.
    EXPECT_NEAR (plain (processor, "mix"), 64.0f / 127.0f * 100.0f, 0.051f);
    // Init comes from the valid program change at the head of the fifth event; the 0x02 and 0x03
    // inside the exclusive message must not count as further program numbers.
    EXPECT_EQ (processor.getCurrentPreset().getName(), "Init") << "a broken message loaded a preset";
}

// Several device threads may deliver at once (a computer with two MIDI interfaces); they take
// turns at the queue, and the message thread reads what they queued.
TEST_F (FootControlTest, DeviceThreadsMayQueueAtTheSameTime)
{
    // Both settings start at the end opposite to the one their thread will send, so each must have
    // been moved by it.
    foot->startLearning ("mix");
    cc (11, 0);
    foot->startLearning ("dirt");
    cc (12, 127);

    // Holds both threads back until both exist, so that their sending overlaps.
    std::atomic<bool> go { false };
    const auto sender = [&] (int controller, int value) {
        while (! go)
            std::this_thread::yield();
        // A thread repeats one value, so the result does not depend on how the two streams
        // interleave.
        for (int i = 0; i < 500; ++i)
            foot->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, controller, value));
    };
    std::thread a (sender, 11, 127), b (sender, 12, 0);
    go = true;
    // Reads while the threads are still writing, which is the overlap under test.
    for (int i = 0; i < 50; ++i)
        foot->processPending();
    a.join();
    b.join();
    // Picks up what was queued after the last round above; only after the joins is it certain that
    // no more will come.
    foot->processPending();

    EXPECT_FLOAT_EQ (plain (processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (plain (processor, "dirt"), 0.0f);
}
