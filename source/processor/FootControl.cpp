/*
 * Turns MIDI from a foot controller into preset loads and setting moves. Incoming bytes wait in
 * queues until the 10 ms timer drains them, parses them into messages and passes these to
 * handleMessage, so the work on parameters is done outside the device callback. A program change
 * loads a preset by its place in the menu, and a controller moves the parameter assigned to it, or
 * first becomes assigned when a parameter is being learned. Moves are wrapped in gestures that
 * stay open until the pedal rests. Assignments and channel are stored in the settings when they
 * change.
 */
#include "processor/FootControl.h"
#include "engine/ExactCompare.h"

#include "processor/BrakkorProcessor.h"
#include "processor/PresetSteps.h"
#include "processor/UserPresets.h"

#include <algorithm>

namespace
{
FootControl* instance = nullptr;

// Any of the processor's parameters, the bypass switch too (which the host's list lacks).
juce::RangedAudioParameter* findParameter (BrakkorProcessor& processor, const juce::String& id)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    if (auto* bypass = processor.getBypassParameter(); bypass != nullptr && bypass->getParameterID() == id)
        return bypass;
    return nullptr;
}

// What the settings may name: the processor is not there yet when they are read, so an id is
// only checked for its form; one that no parameter has does nothing.
bool isWellFormedId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 64
           && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

// Controllers 120 to 127 are the channel mode messages (all notes off and the like).
bool isLearnable (int controller) { return controller >= 0 && controller < 120; }

// A whole preset load is one gesture on every setting, as the preset menu's is for the player.
struct AllParametersGesture
{
    explicit AllParametersGesture (BrakkorProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->beginChangeGesture();
    }
    ~AllParametersGesture()
    {
        for (auto* param : processor.getParameters())
            param->endChangeGesture();
    }
    BrakkorProcessor& processor;
};
} // namespace

FootControl::FootControl (juce::PropertySet* settingsToUse, std::function<BrakkorProcessor*()> processorSource)
    : settings (settingsToUse),
      currentProcessor (std::move (processorSource))
{
    loadSettings();
    startTimer (10);
}

FootControl::~FootControl()
{
    stopTimer();
    // Asks currentProcessor once more, so the source given to the constructor must still be
    // callable here.
    endGestures (false);
    // Another object may have become the instance since; it stays.
    if (instance == this)
        instance = nullptr;
}

FootControl* FootControl::getInstance() { return instance; }

void FootControl::makeInstance() { instance = this; }

void FootControl::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // System exclusive messages are of no use here and could fill the queue.
    if (message.isSysEx() || message.getRawDataSize() > 3)
        return;
    // Several devices can call at once; the lock makes them take turns as writers, and the reading
    // side does not take it.
    const juce::SpinLock::ScopedLockType writer (deviceWriters);
    deviceQueue.push (message.getRawData(), message.getRawDataSize());
}

void FootControl::processPending()
{
    std::uint8_t bytes[MidiByteQueue::maxEventSize];
    for (auto* queue : { &deviceQueue, &streamQueue })
        for (int n; (n = queue->pop (bytes)) > 0;)
        {
            for (int i = 0; i < n; ++i)
                if (auto message = parser.feed (bytes[i]))
                    handleMessage (*message);
            parser.endOfEvent();
        }
}

void FootControl::timerCallback()
{
    processPending();
    endGestures (true);
}

void FootControl::handleMessage (const juce::MidiMessage& message)
{
    // Channel 0 listens to all sixteen; with 3, for example, a message on channel 4 is dropped.
    if (channel != 0 && message.getChannel() != channel)
        return;

    auto* processor = currentProcessor ? currentProcessor() : nullptr;
    // A message that arrives while there is no processor is lost, not kept for later.
    if (processor == nullptr)
        return;

    if (message.isProgramChange())
    {
        loadProgram (*processor, message.getProgramChangeNumber());
        return;
    }

    if (! message.isController() || ! isLearnable (message.getControllerNumber()))
        return;

    const int controller = message.getControllerNumber();
    if (learning.isNotEmpty())
    {
        // Learning ends with the first controller that moves, and that same message already moves
        // the setting below. The parameter's old controller is forgotten first, and the assignment
        // replaces whatever this controller moved before, so one controller and one parameter
        // belong together.
        const auto id = std::exchange (learning, {});
        forget (id);
        assignments[controller] = id;
        saveSettings();
    }

    if (const auto it = assignments.find (controller); it != assignments.end())
        moveSetting (*processor, it->second, message.getControllerValue());
}

void FootControl::loadProgram (BrakkorProcessor& processor, int number)
{
    // Open pedal gestures end first, or the gesture on the whole preset below would begin a second
    // one on the same parameters.
    endGestures (false);

    // The menu's order, with the user's presets read anew: the folder may have changed.
    const auto steps = presetsteps::order();
    // Program numbers count from 0: the first step is 0, and with 12 steps 12 and above do
    // nothing.
    if (number < 0 || number >= (int) steps.size())
        return;
    const auto& step = steps[(size_t) number];
    const AllParametersGesture gesture (processor);
    if (step.factoryIndex >= 0)
        userpresets::loadFactory (processor, step.factoryIndex);
    else
        userpresets::load (processor, step.user);
}

void FootControl::moveSetting (BrakkorProcessor& processor, const juce::String& parameterId, int value)
{
    auto* parameter = findParameter (processor, parameterId);
    if (parameter == nullptr)
        return;

    // Switches follow the half of the pedal's travel they are in; everything else its whole range.
    const float target = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                             ? (value >= 64 ? 1.0f : 0.0f)
                             : (float) value / 127.0f;

    if (gestureProcessor != &processor)
    {
        endGestures (false);
        gestureProcessor = &processor;
    }

    const auto now = juce::Time::getMillisecondCounter();
    // The first move opens a gesture and later ones only renew its time, so a sweep of the pedal
    // is one gesture for the host.
    auto open = std::find_if (gestures.begin(), gestures.end(), [parameter] (const OpenGesture& g) { return g.parameter == parameter; });
    if (open == gestures.end())
    {
        parameter->beginChangeGesture();
        gestures.push_back ({ parameter, now });
        open = gestures.end() - 1;
    }
    open->lastMove = now;

    // The target is taken to the parameter's range and back, so that it is compared as a value the
    // parameter can really hold. For a setting with coarse steps, neighbouring controller values
    // that land on the same step are then not sent again.
    if (! exact::equal (parameter->getValue(), parameter->convertTo0to1 (parameter->convertFrom0to1 (target))))
        parameter->setValueNotifyingHost (target);
}

void FootControl::endGestures (bool onlyRested)
{
    // The processor the gestures began on may have gone (the program's reset replaces it).
    auto* processor = currentProcessor ? currentProcessor() : nullptr;
    if (processor != gestureProcessor)
    {
        // The pointers may be dangling by now, so the gestures are dropped without calling
        // endChangeGesture.
        gestures.clear();
        gestureProcessor = processor;
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();
    gestures.erase (std::remove_if (gestures.begin(), gestures.end(),
                                    [&] (const OpenGesture& g) {
                                        // From the timer, a gesture stays open until its parameter
                                        // has had no move for gestureRestMs; the other callers end
                                        // it at once.
                                        if (onlyRested && now - g.lastMove < (juce::uint32) gestureRestMs)
                                            return false;
                                        g.parameter->endChangeGesture();
                                        return true;
                                    }),
                    gestures.end());
}

void FootControl::setChannel (int newChannel)
{
    channel = juce::jlimit (0, 16, newChannel);
    saveSettings();
}

void FootControl::startLearning (const juce::String& parameterId)
{
    auto* processor = currentProcessor ? currentProcessor() : nullptr;
    // An unknown id leaves a learning already under way as it was.
    if (processor != nullptr && findParameter (*processor, parameterId) != nullptr)
        learning = parameterId;
}

void FootControl::cancelLearning() { learning = {}; }

int FootControl::getController (const juce::String& parameterId) const
{
    for (const auto& [controller, id] : assignments)
        if (id == parameterId)
            return controller;
    return -1;
}

void FootControl::forget (const juce::String& parameterId)
{
    bool changed = false;
    for (auto it = assignments.begin(); it != assignments.end();)
    {
        if (it->second == parameterId)
        {
            it = assignments.erase (it);
            changed = true;
        }
        else
        {
            ++it;
        }
    }
    if (changed)
        saveSettings();
}

void FootControl::loadSettings()
{
    if (settings == nullptr)
        return;

    channel = juce::jlimit (0, 16, settings->getIntValue (channelKey, 0));

    // Entries without a learnable controller or a well-formed id are left out; a later save drops them.
    if (const auto xml = settings->getXmlValue (assignmentsKey))
        for (const auto* cc : xml->getChildWithTagNameIterator ("CC"))
        {
            const int number = cc->getIntAttribute ("number", -1);
            const auto id = cc->getStringAttribute ("parameter");
            // A parameter keeps the first controller listed for it: with 11 and then 12 for the
            // same id, 12 is dropped. This keeps getController's answer the only one.
            if (isLearnable (number) && isWellFormedId (id) && getController (id) < 0)
                assignments[number] = id;
        }
}

void FootControl::saveSettings()
{
    // Without settings the assignments still work, but last only as long as this object.
    if (settings == nullptr)
        return;

    juce::XmlElement xml ("MIDILEARN");
    for (const auto& [controller, id] : assignments)
    {
        auto* cc = xml.createNewChildElement ("CC");
        cc->setAttribute ("number", controller);
        cc->setAttribute ("parameter", id);
    }
    settings->setValue (assignmentsKey, &xml);
    settings->setValue (channelKey, channel);
}
