/*
 * Drives a whole BrakkorProcessor the way a window, a host and a player would, to test undo, redo
 * and the two comparison slots. The helpers imitate a knob drag, read values back and count the
 * gestures a listener sees. The parameterised test takes snapshots around one gesture, then goes
 * one undo back and one redo forward and compares. The tests after it cover what becomes a step,
 * how steps merge or drop out, and how slots A and B pass through the saved state. Gestures run on
 * the test's own thread, because those from another thread are not recorded.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/PresetFile.h"
#include "processor/PresetFolder.h"
#include "processor/UserPresets.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <functional>
#include <thread>

using testsupport::restore;
using testsupport::saved;

namespace
{
// Counts the gestures a host would see.
struct GestureCounter : juce::AudioProcessorListener
{
    // The counts run on from the moment the listener is added and are not reset between steps, so
    // later checks compare totals.
    int begun = 0, ended = 0, changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
};

// The id must name an existing parameter, since the pointer is dereferenced without a check.
juce::RangedAudioParameter& param (BrakkorProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// In plain units, such as 70 for dirt, not the 0 to 1 that getValue gives.
float value (BrakkorProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// A knob drag as the window's attachment makes it: a gesture with a few values inside.
void drag (BrakkorProcessor& p, const char* id, float to)
{
    auto& knob = param (p, id);
    knob.beginChangeGesture();
    const float from = knob.convertFrom0to1 (knob.getValue());
    // Four even steps in plain units, each converted back to 0 to 1 for the host call: dirt going
    // from its default 70 to 10 passes 55, 40 and 25 and ends on 10.
    for (int i = 1; i <= 4; ++i)
        knob.setValueNotifyingHost (knob.convertTo0to1 (from + (to - from) * (float) i / 4.0f));
    knob.endChangeGesture();
}

// One row of the parameterised test. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct StepCase
{
    const char* name;
    // Runs once between the two snapshots and has to change something. The folder is a temporary
    // one, for a gesture that needs a file.
    std::function<void (BrakkorProcessor&, const juce::File& folder)> gesture;
};

class UndoSteps : public ::testing::TestWithParam<StepCase>
{
};
} // namespace

// Each kind of step: one undo brings back every setting as it was, one redo the settings after,
// and the history holds exactly one step.
TEST_P (UndoSteps, OneGestureIsOneStepBothWays)
{
    testsupport::TempFolder temp;
    const auto folder = temp.dir;
    BrakkorProcessor p;
    userpresets::loadFactory (p, 3); // somewhere away from the defaults
    auto& history = p.getUndoHistory();
    // Loading a factory preset records a step of its own, so without this the count below would be
    // 2.
    history.clear();

    const auto before = RigSnapshot::take (p);
    const auto slotsBefore = p.getComparison().getHeld();
    GetParam().gesture (p, folder);
    const auto after = RigSnapshot::take (p);
    const auto slotsAfter = p.getComparison().getHeld();
    // A gesture may change the rig, the held slots or both. If it changed neither, the comparisons
    // after undo and redo would pass without proving anything.
    ASSERT_TRUE (after != before || slotsAfter != slotsBefore) << "the gesture changed nothing";
    EXPECT_EQ (history.getNumSteps(), 1u);

    ASSERT_TRUE (history.undo());
    EXPECT_TRUE (RigSnapshot::take (p) == before);
    EXPECT_TRUE (p.getComparison().getHeld() == slotsBefore);
    EXPECT_FALSE (history.canUndo());

    ASSERT_TRUE (history.redo());
    EXPECT_TRUE (RigSnapshot::take (p) == after);
    EXPECT_TRUE (p.getComparison().getHeld() == slotsAfter);
    EXPECT_FALSE (history.canRedo());
    // Going back and forward moves along the history without adding to it, so the count is what it
    // was before the undo.
    EXPECT_EQ (history.getNumSteps(), 1u);
}

// Each row starts from factory preset 3 and must move away from it: a row that sets what the
// preset already holds fails the "changed nothing" check. The lambda at the end names each test
// after its row.
INSTANTIATE_TEST_SUITE_P (
    EveryKind, UndoSteps,
    ::testing::Values (
        StepCase { "KnobDrag", [] (BrakkorProcessor& p, const juce::File&) { drag (p, "dirt", 20.0f); } },
        StepCase { "DoubleClickReset",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       auto& knob = param (p, "bassdrv");
                       knob.beginChangeGesture();
                       // A reset sends a single value inside its gesture, unlike the four of a
                       // drag.
                       knob.setValueNotifyingHost (knob.getDefaultValue());
                       knob.endChangeGesture();
                   } },
        StepCase { "Switch",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       auto& toggle = param (p, "choron");
                       toggle.beginChangeGesture();
                       // The value is 0 or 1 here, so subtracting it from 1 flips the switch
                       // whichever way the preset left it.
                       toggle.setValueNotifyingHost (1.0f - toggle.getValue());
                       toggle.endChangeGesture();
                   } },
        StepCase { "FactoryPreset",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       // No scope is opened here: loadFactory itself has to gather its many
                       // parameter changes into one step.
                       userpresets::loadFactory (p, 6);
                   } },
        StepCase { "UserPreset",
                   [] (BrakkorProcessor& p, const juce::File& folder)
                   {
                       // Saved from other settings without recording them, then loaded.
                       BrakkorProcessor other;
                       userpresets::loadFactory (other, 8);
                       // A failing ASSERT in a lambda returns from the lambda alone. The test body
                       // then carries on and stops at its own check that something changed.
                       ASSERT_EQ (userpresets::saveAs (other, "Riot", folder), "");
                       const auto entry = presetfolder::find ("Riot", folder);
                       ASSERT_TRUE (entry.has_value());
                       ASSERT_EQ (userpresets::load (p, *entry, folder), "");
                   } },
        StepCase { "CabinetChoice",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       // The cabinet is not moved by a parameter gesture, so the step is marked by
                       // hand. The scope lasts until the lambda returns and takes in what is set
                       // meanwhile.
                       const UndoHistory::Scope step (p.getUndoHistory());
                       p.getCabinetSetting().set (CabinetChoice::builtIn());
                   } },
        StepCase { "QualityChoice",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       const UndoHistory::Scope step (p.getUndoHistory());
                       p.setQualitySettings ({ 4, 8, quality::Filters::lowLatency });
                   } },
        StepCase { "SwitchToB",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       {
                           const UndoHistory::Scope step (p.getUndoHistory());
                           p.getComparison().switchTo (Comparison::slotB);
                       }
                       // B was equal to A: the switch alone changes which slot plays.
                   } },
        StepCase { "CopyToB",
                   [] (BrakkorProcessor& p, const juce::File&)
                   {
                       const UndoHistory::Scope step (p.getUndoHistory());
                       // This writes to the slot that is not playing, so the change is looked for
                       // in the held slots and not in the sound.
                       p.getComparison().copyActiveToOther();
                   } }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST (UndoHistoryTest, UndoSendsTheHostTheGesturesOfTheHand)
{
    BrakkorProcessor p;
    drag (p, "dirt", 10.0f);
    drag (p, "mix", 50.0f);

    GestureCounter host;
    // Added after both drags, so the counts hold only what undo and redo send.
    p.addListener (&host);
    ASSERT_TRUE (p.getUndoHistory().undo());
    EXPECT_EQ (host.begun, 1); // only "mix" moves back
    EXPECT_EQ (host.ended, 1);
    EXPECT_FLOAT_EQ (value (p, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (value (p, "dirt"), 10.0f);

    ASSERT_TRUE (p.getUndoHistory().redo());
    // One more than after the undo: the redo also moves mix alone, inside one gesture.
    EXPECT_EQ (host.begun, 2);
    EXPECT_EQ (host.ended, 2);
    EXPECT_FLOAT_EQ (value (p, "mix"), 50.0f);
    p.removeListener (&host);

    // Undoing adds no step of its own.
    EXPECT_EQ (p.getUndoHistory().getNumSteps(), 2u);
}

TEST (UndoHistoryTest, AutomationAndRestoredStatesAreNotRecorded)
{
    BrakkorProcessor p;
    auto& history = p.getUndoHistory();

    testsupport::setParameter (p, "dirt", 12.0f); // automation: no gesture
    BrakkorProcessor other;
    testsupport::setParameter (other, "sub", 3.0f);
    restore (p, saved (other)); // a host's preset recall
    // A bare value change and a whole restored state both came in without a gesture, so there is
    // nothing to undo.
    EXPECT_FALSE (history.canUndo());

    // Automation of another setting during a drag stays out of the drag's step.
    auto& knob = param (p, "blend");
    knob.beginChangeGesture();
    knob.setValueNotifyingHost (knob.convertTo0to1 (80.0f));
    // Sent between the begin and end of the blend gesture. Were the step a snapshot of every
    // setting, the undo below would take this value back too.
    testsupport::setParameter (p, "gtrfuzz", 5.0f);
    knob.endChangeGesture();
    ASSERT_TRUE (history.undo());
    EXPECT_FLOAT_EQ (value (p, "gtrfuzz"), 5.0f);
    EXPECT_FLOAT_EQ (value (p, "blend"), param (p, "blend").convertFrom0to1 (param (p, "blend").getDefaultValue()));

    // A gesture from a thread other than the window's is a host's, not the player's.
    std::thread ([&] { drag (p, "mix", 40.0f); }).join();
    // The blend step was undone above, so the history stands at its start and a drag recorded from
    // the thread would show here.
    EXPECT_FALSE (history.canUndo());
}

TEST (UndoHistoryTest, KeepsTheLatestStepsAndANewStepDropsTheRedo)
{
    BrakkorProcessor p;
    auto& history = p.getUndoHistory();
    const int gestures = (int) UndoHistory::maxSteps + 50;
    // Even rounds go to even values and odd rounds to odd ones (10, 89, 12, 87 and so on), so no
    // drag ends where it began and each one makes a step.
    for (int i = 0; i < gestures; ++i)
        drag (p, "dirt", (float) (i % 2 == 0 ? 10 + i % 80 : 90 - i % 80));
    static_assert (UndoHistory::maxSteps >= 100);
    EXPECT_EQ (history.getNumSteps(), UndoHistory::maxSteps);

    size_t undone = 0;
    // undo returns false once no step is left, which ends the loop.
    while (history.undo())
        ++undone;
    EXPECT_EQ (undone, UndoHistory::maxSteps);
    // The oldest steps went: the value is the one after the 50th gesture, not the default.
    EXPECT_NE (value (p, "dirt"), 70.0f);

    for (int i = 0; i < 3; ++i)
        history.redo();
    drag (p, "mix", 20.0f);
    EXPECT_FALSE (history.canRedo());
    // Three steps redone plus the new drag make 4; the undone steps beyond them are gone.
    EXPECT_EQ (history.getNumSteps(), 4u);
}

TEST (UndoHistoryTest, NestedGesturesAndAnEmptyGestureMakeOneOrNoStep)
{
    BrakkorProcessor p;
    auto& history = p.getUndoHistory();
    auto& knob = param (p, "dirt");
    knob.beginChangeGesture();
    knob.endChangeGesture(); // a click that moved nothing
    EXPECT_FALSE (history.canUndo());

    {
        // The two drags would be two steps on their own. The outer scope takes them in and records
        // one when it closes.
        const UndoHistory::Scope outer (history);
        drag (p, "dirt", 30.0f);
        drag (p, "sub", 30.0f);
    }
    EXPECT_EQ (history.getNumSteps(), 1u);
    history.undo();
    EXPECT_FLOAT_EQ (value (p, "dirt"), 70.0f);
    EXPECT_FLOAT_EQ (value (p, "sub"), 60.0f);
}

TEST (UndoHistoryTest, OneWheelTurnIsOneStep)
{
    BrakkorProcessor p;
    auto& history = p.getUndoHistory();
    for (int notch = 0; notch < 5; ++notch)
    {
        // Each notch is a complete gesture: 60, 55, 50, 45 and 40. The noteWheel call after it is
        // what joins it to the notch before.
        drag (p, "dirt", 60.0f - (float) notch * 5.0f);
        history.noteWheel();
    }
    drag (p, "mix", 50.0f); // another control, another step
    history.noteWheel();
    EXPECT_EQ (history.getNumSteps(), 2u);
    history.undo();
    history.undo();
    // The second undo goes back past all five notches to the default, not to 45.
    EXPECT_FLOAT_EQ (value (p, "dirt"), 70.0f);
}

TEST (ComparisonTest, SwitchingKeepsEachSlotsSettings)
{
    BrakkorProcessor p;
    auto& slots = p.getComparison();
    userpresets::loadFactory (p, 2);
    const auto a = RigSnapshot::take (p);

    slots.switchTo (Comparison::slotB);
    EXPECT_TRUE (RigSnapshot::take (p) == a); // B starts equal
    // From here on B is changed while A is only held, so A must come back untouched by the sound,
    // cabinet and quality set here.
    testsupport::setParameter (p, "dirt", 15.0f);
    p.getCabinetSetting().set (CabinetChoice::builtIn());
    p.setQualitySettings ({ 2, 0, quality::Filters::linearPhase });
    const auto b = RigSnapshot::take (p);

    GestureCounter host;
    p.addListener (&host);
    slots.switchTo (Comparison::slotA);
    p.removeListener (&host);
    EXPECT_TRUE (RigSnapshot::take (p).sameSound (a));
    EXPECT_EQ (host.begun, host.ended);
    // Switching slots moves parameters as a hand would, inside gestures, so the host can follow
    // the change.
    EXPECT_GE (host.begun, 1);
    EXPECT_EQ (slots.getActive(), Comparison::slotA);

    slots.switchTo (Comparison::slotB);
    EXPECT_TRUE (RigSnapshot::take (p).sameSound (b));

    slots.copyActiveToOther();
    slots.switchTo (Comparison::slotA);
    // B was copied over A, so A now sounds like B and its earlier settings are gone.
    EXPECT_TRUE (RigSnapshot::take (p).sameSound (b));
}

TEST (ComparisonTest, BothSlotsGoWithTheSavedState)
{
    BrakkorProcessor p;
    auto& slots = p.getComparison();
    testsupport::setParameter (p, "dirt", 33.0f);
    slots.switchTo (Comparison::slotB);
    testsupport::setParameter (p, "dirt", 88.0f);
    p.getCabinetSetting().set (CabinetChoice::builtIn());
    // Saved while B plays, so A's 33 reaches the state only as a held slot.
    const auto state = saved (p);

    BrakkorProcessor reopened;
    restore (reopened, state);
    EXPECT_EQ (reopened.getComparison().getActive(), Comparison::slotB);
    EXPECT_FLOAT_EQ (value (reopened, "dirt"), 88.0f);
    EXPECT_TRUE (reopened.getCabinetSetting().isOn());
    reopened.getComparison().switchTo (Comparison::slotA);
    EXPECT_FLOAT_EQ (value (reopened, "dirt"), 33.0f);
    // The cabinet belongs to the slot: it was switched on in B alone.
    EXPECT_FALSE (reopened.getCabinetSetting().isOn());

    // Saved again, it gives the same bytes.
    BrakkorProcessor again;
    restore (again, state);
    EXPECT_EQ (saved (again), state);
}

TEST (ComparisonTest, AStateWithoutSlotsLoadsIntoAWithBEqual)
{
    BrakkorProcessor writer;
    testsupport::setParameter (writer, "sub", 12.0f);
    const auto older = saved (writer); // B equal to A: no slots in the state
    EXPECT_FALSE (older.toString().contains (Comparison::savedStateType));

    BrakkorProcessor p;
    // Starts on B with a value of its own, so the restore has to reset both the playing slot and
    // what B holds.
    p.getComparison().switchTo (Comparison::slotB);
    testsupport::setParameter (p, "sub", 90.0f);
    restore (p, older);
    EXPECT_EQ (p.getComparison().getActive(), Comparison::slotA);
    p.getComparison().switchTo (Comparison::slotB);
    EXPECT_FLOAT_EQ (value (p, "sub"), 12.0f);
    BrakkorProcessor reloaded;
    restore (reloaded, older);
    EXPECT_EQ (saved (reloaded), older);
}

TEST (ComparisonTest, ADamagedSlotLoadsAsFarAsItReads)
{
    BrakkorProcessor p;
    auto tree = p.parameters.copyState();
    juce::ValueTree compare (Comparison::savedStateType);
    // With A active, the SLOT child holds the other slot, which is why the switch to B below
    // brings it in.
    compare.setProperty ("active", "A", nullptr);
    juce::ValueTree slot ("SLOT");
    for (auto [id, v] : { std::pair<const char*, const char*> { "cross", "100000" }, { "dirt", "nan" }, { "sub", "abc" } })
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", v, nullptr);
        slot.appendChild (child, nullptr);
    }
    juce::ValueTree cab ("CABINET");
    cab.setProperty ("type", "file", nullptr); // no samples
    slot.appendChild (cab, nullptr);
    compare.appendChild (slot, nullptr);
    tree.appendChild (compare, nullptr);
    juce::MemoryBlock block;
    // Packs the tree in the binary form a host hands back, so the damage goes through the normal
    // restore.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);

    restore (p, block);
    p.getComparison().switchTo (Comparison::slotB);
    // Each bad entry is handled by itself: the oversized cross stops at the end of its range,
    // while nan for dirt gives the default.
    EXPECT_FLOAT_EQ (value (p, "cross"), param (p, "cross").getNormalisableRange().end);
    EXPECT_FLOAT_EQ (value (p, "dirt"), 70.0f);
    EXPECT_TRUE (std::isfinite (value (p, "sub")));
    EXPECT_FALSE (p.getCabinetSetting().isOn());
}
