#pragma once

#include "processor/RigSnapshot.h"

#include <optional>

class BrakkorProcessor;

// The A/B comparison: two slots of settings, of which the active one is the processor's own
// settings as they are and the other is held here. A switch keeps the active settings in this
// slot and puts the other slot's on; a copy makes the other slot the same as the active one.
// Both slots go into the saved state as its "COMPARE" child, written only when it tells
// something (B active, or B different from A), so that older states and a state of defaults
// keep their bytes; a state without it loads into A with B equal. Message thread, but for the
// saved state, which hosts may save and restore from another thread.
class Comparison
{
public:
    enum Slot
    {
        slotA,
        slotB
    };

    explicit Comparison (BrakkorProcessor& p) : processor (p) {}

    Slot getActive() const;
    // Makes `slot` active; nothing happens when it already is.
    void switchTo (Slot slot);
    // The active slot's settings into the other one.
    void copyActiveToOther();

    // What the comparison holds besides the processor's own settings, for undo: the active
    // slot and the other slot's settings (none while the other slot was never set: it then
    // takes the active one's as they are at the first switch).
    struct Held
    {
        Slot active = slotA;
        std::optional<RigSnapshot> other;
        bool operator== (const Held& h) const { return active == h.active && other == h.other; }
        bool operator!= (const Held& h) const { return ! operator== (h); }
    };
    Held getHeld() const;
    void setHeld (const Held&);

    // The other slot's settings (the active one's while it was never set).
    RigSnapshot getOther() const;

    static constexpr const char* savedStateType = "COMPARE";
    // An invalid tree when nothing needs saving.
    juce::ValueTree toSavedState() const;
    // From a restored state's child (invalid: A active, B equal to it), after the settings
    // were applied.
    void restoreFromSavedState (const juce::ValueTree& child);

private:
    BrakkorProcessor& processor;
    juce::CriticalSection lock;
    Held held;

    JUCE_DECLARE_NON_COPYABLE (Comparison)
};
