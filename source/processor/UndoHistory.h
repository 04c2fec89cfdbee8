#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Comparison.h"
#include "processor/RigSnapshot.h"

#include <deque>
#include <vector>

class BrakkorProcessor;

// The window's undo and redo: one step per gesture of the player's (a knob drag, a wheel turn, a
// double-click reset, a switch, a preset load, a cabinet or quality choice, an A/B switch or
// copy). Parameter gestures are taken from the parameters themselves (what a host's undo sees
// too); other changes are bracketed by a Scope. Host automation and restored states bring no
// gestures and are not recorded. Kept for the session, not saved. Message thread.
class UndoHistory : public juce::ChangeBroadcaster,
                    private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr size_t maxSteps = 200;

    UndoHistory (BrakkorProcessor&, Comparison&);
    ~UndoHistory() override;

    // One step for whatever the settings do while it lives (nested scopes and gestures inside
    // it join it).
    class Scope
    {
    public:
        explicit Scope (UndoHistory& h) : history (h) { history.beginStep (true); }
        ~Scope() { history.endStep(); }

    private:
        UndoHistory& history;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    bool canUndo() const noexcept { return done > 0; }
    bool canRedo() const noexcept { return done < steps.size(); }
    // Each sends the host a gesture for every parameter it moves, as the hand did.
    bool undo();
    bool redo();
    size_t getNumSteps() const noexcept { return steps.size(); }
    void clear();

    // The step just recorded came from a mouse wheel: it joins the one before when that came
    // from the same wheel turn (the same settings moved, within wheelPauseMs).
    void noteWheel();
    static constexpr juce::uint32 wheelPauseMs = 600;

private:
    struct Moment
    {
        RigSnapshot rig;
        Comparison::Held comparison;
    };

    struct Step
    {
        Moment before, after;
        std::vector<bool> parameters; // by host index: those the step may set
        bool fromWheel = false;
        juce::uint32 endedAt = 0;
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void beginStep (bool fromScope);
    void endStep();
    Moment now() const;
    void goTo (const Moment& target, const Step& step);

    BrakkorProcessor& processor;
    Comparison& comparison;
    std::vector<juce::AudioProcessorParameter*> listened;

    std::deque<Step> steps;
    size_t done = 0; // steps before this are done, those from it on undone
    int open = 0;    // scopes and gestures in progress
    bool applying = false;
    bool byScope = false; // the open step was begun by a scope: it may set every parameter
    Moment openBefore;
    std::vector<bool> touched;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};
