/*
 * Holds the settings of the slot that is not playing, while the playing slot's settings live in
 * the processor itself. Switching takes a snapshot of the processor, applies the held one and
 * stores the first in its place. The lock guards only the held data, so snapshots are taken and
 * applied without it.
 */
#include "processor/Comparison.h"
#include "processor/BrakkorProcessor.h"

namespace
{
const juce::Identifier activeId ("active"), slotType ("SLOT");
} // namespace

Comparison::Slot Comparison::getActive() const
{
    const juce::ScopedLock sl (lock);
    return held.active;
}

Comparison::Held Comparison::getHeld() const
{
    const juce::ScopedLock sl (lock);
    return held;
}

void Comparison::setHeld (const Held& newHeld)
{
    const juce::ScopedLock sl (lock);
    held = newHeld;
}

RigSnapshot Comparison::getOther() const
{
    {
        const juce::ScopedLock sl (lock);
        if (held.other)
            return *held.other;
    }
    return RigSnapshot::take (processor);
}

void Comparison::switchTo (Slot slot)
{
    if (slot == getActive())
        return;
    // Taken before the other slot is applied, because applying overwrites the settings it has to
    // keep.
    auto now = RigSnapshot::take (processor);
    const auto other = getOther();
    other.apply (processor);
    const juce::ScopedLock sl (lock);
    held.active = slot;
    held.other = std::move (now);
}

void Comparison::copyActiveToOther()
{
    auto now = RigSnapshot::take (processor);
    const juce::ScopedLock sl (lock);
    held.other = std::move (now);
}

juce::ValueTree Comparison::toSavedState() const
{
    const auto h = getHeld();
    if (h.active == slotA && (! h.other || *h.other == RigSnapshot::take (processor)))
        return {};
    juce::ValueTree child (savedStateType);
    child.setProperty (activeId, h.active == slotB ? "B" : "A", nullptr);
    if (h.other)
        child.appendChild (h.other->toTree (processor, slotType), nullptr);
    return child;
}

void Comparison::restoreFromSavedState (const juce::ValueTree& child)
{
    Held restored;
    if (child.hasType (savedStateType))
    {
        // Anything but "B" is read as A, and a child without a slot leaves the other one unset,
        // which getOther then answers with the current settings.
        restored.active = child.getProperty (activeId).toString() == "B" ? slotB : slotA;
        if (const auto slot = child.getChildWithName (slotType); slot.isValid())
            restored.other = RigSnapshot::fromTree (processor, slot);
    }
    setHeld (restored);
}
