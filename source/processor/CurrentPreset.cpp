/*
 * Remembers which preset the settings came from and finds out whether they have moved since.
 * Setting a preset stores its identity and copies the live parameter values; from then on a timer
 * compares the two and sends a change message when the answer flips. The lock covers the identity
 * and the copied values, and messages and callbacks go out after set and renameTo have released
 * it.
 */
#include "processor/CurrentPreset.h"
#include "engine/ExactCompare.h"
#include "processor/PresetNames.h"

namespace
{
// The modified mark follows knob moves and host automation; checking ten times a second is
// quicker than the eye and needs no listener on the audio thread.
constexpr int checkIntervalMs = 100;

const juce::Identifier nameId ("name"), kindId ("kind"), fileId ("file"), modifiedId ("modified");
} // namespace

CurrentPreset::CurrentPreset (juce::AudioProcessorValueTreeState& state) : parameters (state)
{
    // live keeps pointers to the parameters' current values, in an order that snapshot shares
    // index by index, so the two must stay the same length.
    for (auto* param : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (auto* value = parameters.getRawParameterValue (ranged->paramID))
                live.push_back (value);
    snapshot.resize (live.size());
}

CurrentPreset::~CurrentPreset() { stopTimer(); }

CurrentPreset::Kind CurrentPreset::getKind() const
{
    const juce::ScopedLock sl (lock);
    return kind;
}

juce::String CurrentPreset::getName() const
{
    const juce::ScopedLock sl (lock);
    return name;
}

juce::String CurrentPreset::getRelativePath() const
{
    const juce::ScopedLock sl (lock);
    return relativePath;
}

bool CurrentPreset::isModified() const
{
    const juce::ScopedLock sl (lock);
    if (kind == Kind::none)
        return false;
    // A restored mark wins over the comparison: moving a knob back does not clear it, and it lasts
    // until the next call of set.
    if (modifiedWhenRestored)
        return true;
    // The comparison is exact, so a knob moved from 0.5 to 0.6 marks the preset and one put back
    // to exactly 0.5 unmarks it.
    for (size_t i = 0; i < live.size(); ++i)
        if (! exact::equal (live[i]->load(), snapshot[i]))
            return true;
    return false;
}

void CurrentPreset::takeSnapshot()
{
    for (size_t i = 0; i < live.size(); ++i)
        snapshot[i] = live[i]->load();
}

void CurrentPreset::set (Kind newKind, const juce::String& newName, const juce::String& newPath, bool forceModified)
{
    {
        const juce::ScopedLock sl (lock);
        kind = newKind;
        name = newKind == Kind::none ? juce::String() : newName;
        relativePath = newKind == Kind::user ? newPath : juce::String();
        // The snapshot below is of the settings as restored, so by itself it would report no
        // change; the flag carries the saved mark over.
        modifiedWhenRestored = kind != Kind::none && forceModified;
        takeSnapshot();
    }
    // Brought up to date before the timer starts, so that its first check does not report again
    // what the message below already tells.
    lastReportedModified = isModified();

    if (newKind == Kind::none)
        stopTimer();
    else
        startTimer (checkIntervalMs);
    sendChangeMessage();
    if (onChange)
        onChange();
}

void CurrentPreset::setFactory (const juce::String& presetName) { set (Kind::factory, presetName, {}, false); }

void CurrentPreset::setUser (const juce::String& presetName, const juce::String& pathInFolder)
{
    set (Kind::user, presetName, pathInFolder, false);
}

void CurrentPreset::clear() { set (Kind::none, {}, {}, false); }

void CurrentPreset::renameTo (const juce::String& presetName, const juce::String& pathInFolder)
{
    {
        const juce::ScopedLock sl (lock);
        if (kind != Kind::user)
            return;
        name = presetName;
        relativePath = pathInFolder;
    }
    sendChangeMessage();
    if (onChange)
        onChange();
}

void CurrentPreset::timerCallback()
{
    if (const bool modified = isModified(); modified != lastReportedModified)
    {
        lastReportedModified = modified;
        sendChangeMessage();
    }
}

juce::ValueTree CurrentPreset::toSavedState() const
{
    const juce::ScopedLock sl (lock);
    if (kind == Kind::none)
        return {};

    juce::ValueTree child (savedStateType);
    child.setProperty (nameId, name, nullptr);
    child.setProperty (kindId, kind == Kind::user ? "user" : "factory", nullptr);
    if (kind == Kind::user)
        child.setProperty (fileId, relativePath, nullptr);
    // isModified takes the same lock again, which juce::CriticalSection allows on one thread.
    if (isModified())
        child.setProperty (modifiedId, 1, nullptr);
    return child;
}

void CurrentPreset::restoreFromSavedState (const juce::ValueTree& child)
{
    if (! child.hasType (savedStateType))
        return clear();

    const auto newName = child.getProperty (nameId).toString();
    const auto kindText = child.getProperty (kindId).toString();
    const auto path = child.getProperty (fileId).toString();
    const bool modified = child.hasProperty (modifiedId) && child.getProperty (modifiedId).toString() == "1";

    // The file is where "Save" writes: a state from elsewhere must not point it out of the folder.
    if (kindText == "user" && presetnames::isValid (newName) && presetnames::isValidRelativePath (path))
        return set (Kind::user, newName, path, modified);
    // A factory preset has no file, so a child that names one is refused and ends in clear below.
    if (kindText == "factory" && presetnames::isValid (newName) && ! child.hasProperty (fileId))
        return set (Kind::factory, newName, {}, modified);
    clear();
}
