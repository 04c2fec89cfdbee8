/*
 * Records the player's changes as steps that hold the settings before and after, and moves between
 * them. beginStep takes the first moment when the outermost gesture or scope opens; endStep takes
 * the second when the last one closes, and keeps the step only if something differs. `done`
 * divides the steps into those to undo and those to redo. While goTo applies a moment, `applying`
 * keeps the gestures this causes from being recorded as new steps.
 */
#include "processor/UndoHistory.h"
#include "engine/ExactCompare.h"
#include "processor/BrakkorProcessor.h"

UndoHistory::UndoHistory (BrakkorProcessor& p, Comparison& c) : processor (p), comparison (c)
{
    for (auto* param : processor.getParameters())
        if (dynamic_cast<juce::RangedAudioParameter*> (param) != nullptr)
        {
            param->addListener (this);
            listened.push_back (param);
        }
    touched.resize (listened.size());
}

UndoHistory::~UndoHistory()
{
    for (auto* param : listened)
        param->removeListener (this);
}

UndoHistory::Moment UndoHistory::now() const { return { RigSnapshot::take (processor), comparison.getHeld() }; }

void UndoHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures come from the thread that makes them; only the window's (the message thread's)
    // are the player's.
    if (applying || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    if (gestureIsStarting)
    {
        // beginStep comes first because opening the outermost step clears `touched`, which would
        // wipe out a mark made earlier.
        beginStep (false);
        if (juce::isPositiveAndBelow (parameterIndex, (int) touched.size()))
            touched[(size_t) parameterIndex] = true;
    }
    else if (open > 0)
    {
        endStep();
    }
}

void UndoHistory::beginStep (bool fromScope)
{
    if (applying)
        return;
    // Only the outermost bracket takes the starting moment; nested ones just raise the count.
    if (open++ == 0)
    {
        openBefore = now();
        std::fill (touched.begin(), touched.end(), false);
        byScope = false;
    }
    byScope = byScope || fromScope;
}

void UndoHistory::endStep()
{
    if (applying || open == 0 || --open > 0)
        return;

    Step step { std::move (openBefore), now(), {}, false, juce::Time::getMillisecondCounter() };
    step.parameters.assign (listened.size(), false);
    bool changed = step.before.comparison != step.after.comparison || step.before.rig.cabinet != step.after.rig.cabinet
                   || step.before.rig.quality != step.after.rig.quality || ! step.before.rig.samePreset (step.after.rig);
    // Without a scope, a parameter counts only if the player's gesture touched it. If the host
    // automates parameter 5 during a drag of parameter 3, only 3 is marked, and undoing the drag
    // leaves 5 to the host.
    for (size_t i = 0; i < listened.size() && i < step.before.rig.values.size(); ++i)
        if (! exact::equal (step.before.rig.values[i], step.after.rig.values[i]) && (byScope || touched[i]))
            step.parameters[i] = changed = true;
    if (! changed)
        return;

    // A new step discards those undone: with five steps and `done` at 3, the last two go and the
    // new one becomes the fourth.
    steps.erase (steps.begin() + (std::ptrdiff_t) done, steps.end());
    steps.push_back (std::move (step));
    if (steps.size() > maxSteps)
        steps.pop_front();
    done = steps.size();
    sendChangeMessage();
}

void UndoHistory::noteWheel()
{
    if (done == 0 || done != steps.size())
        return;
    auto& last = steps[done - 1];
    // The difference of unsigned values stays right when the millisecond counter wraps round to
    // zero.
    const auto at = juce::Time::getMillisecondCounter();
    // The wheel's step was recorded just before its event reaches the window's listener.
    if (last.fromWheel || at - last.endedAt > 100)
        return;
    last.fromWheel = true;
    if (done >= 2)
    {
        auto& previous = steps[done - 2];
        if (previous.fromWheel && previous.parameters == last.parameters && last.endedAt - previous.endedAt <= wheelPauseMs
            && previous.after.comparison == last.before.comparison)
        {
            // The earlier step keeps its start and takes over the later end and time. Wheel steps
            // ending at 0, 500 and 1000 ms thus become one, as each pause is measured from the
            // latest.
            previous.after = std::move (last.after);
            previous.endedAt = last.endedAt;
            steps.pop_back();
            done = steps.size();
            sendChangeMessage();
        }
    }
}

void UndoHistory::goTo (const Moment& target, const Step& step)
{
    const juce::ScopedValueSetter<bool> setter (applying, true);
    // The slots first: a switch's undo puts the other slot's settings back where they were.
    comparison.setHeld (target.comparison);
    target.rig.apply (processor, &step.parameters);
}

bool UndoHistory::undo()
{
    // Refused while a step is open, since the jump would otherwise end up in that step's closing
    // moment.
    if (! canUndo() || open > 0)
        return false;
    // With `done` at 3 this applies the start of steps[2]; redo then applies the end of the same
    // step before counting it as done again.
    --done;
    goTo (steps[done].before, steps[done]);
    sendChangeMessage();
    return true;
}

bool UndoHistory::redo()
{
    if (! canRedo() || open > 0)
        return false;
    goTo (steps[done].after, steps[done]);
    ++done;
    sendChangeMessage();
    return true;
}

void UndoHistory::clear()
{
    steps.clear();
    done = 0;
    sendChangeMessage();
}
