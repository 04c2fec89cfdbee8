/*
 * Puts the processor behind LV2's C calls. Creation checks what the host offers and prepares the
 * processor for a fixed largest block; each run then takes in transport events and changed control
 * ports, processes the audio in chunks through a scratch buffer, and ends by writing the latency
 * and the outgoing events. Saved state travels as text through save and restore. Ports may be
 * unconnected, so their pointers are tested before use. The last port values, the editor gestures
 * and the state-changed flag are atomics, since other threads may touch them during a run.
 */
#include "Lv2Shell.h"
#include "engine/ExactCompare.h"
#include "Lv2MessageLoop.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

namespace lv2shell
{
namespace
{
// bufs:maxBlockLength from the host's options, or 0.
int maxBlockFromOptions (const LV2_Options_Option* options, LV2_URID_Map* map)
{
    // Options are an optional feature; 0 makes create use its fallback length.
    if (options == nullptr)
        return 0;
    const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto atomInt = map->map (map->handle, LV2_ATOM__Int);
    // The array has no count: it ends at the entry whose key is 0 and whose value is null.
    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key && o->type == atomInt && o->size == sizeof (int32_t) && o->value != nullptr)
            return *static_cast<const int32_t*> (o->value);
    return 0;
}

// Reads a number in whichever of the four types the host chose, checking the size before touching
// the body. The type ids are passed in because the host assigns them at run time. A null atom,
// another type or a non-finite value gives nothing.
std::optional<double> numberOf (const LV2_Atom* atom, LV2_URID f, LV2_URID d, LV2_URID i, LV2_URID l)
{
    if (atom == nullptr)
        return {};
    double v = 0.0;
    if (atom->type == f && atom->size >= sizeof (float)) v = ((const LV2_Atom_Float*) atom)->body;
    else if (atom->type == d && atom->size >= sizeof (double)) v = ((const LV2_Atom_Double*) atom)->body;
    else if (atom->type == i && atom->size >= sizeof (int32_t)) v = ((const LV2_Atom_Int*) atom)->body;
    else if (atom->type == l && atom->size >= sizeof (int64_t)) v = (double) ((const LV2_Atom_Long*) atom)->body;
    else return {};
    if (! std::isfinite (v))
        return {};
    return v;
}
} // namespace

bool sameSetting (const juce::RangedAudioParameter& param, float a, float b) noexcept
{
    const auto& range = param.getNormalisableRange();
    // The tolerance is a millionth of the range: for a setting from 0 to 100, values up to 0.0001
    // apart count as equal.
    return std::abs (a - b) <= (range.end - range.start) * 1.0e-6f;
}

std::optional<juce::MemoryBlock> decodeStateText (const char* text, size_t size)
{
    if (text == nullptr)
        return {};
    // The text may lack a terminator, so the search for one stops at the given size and nothing
    // past it is read.
    size = strnlen (text, size);
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', size));
    // At most nine digits may stand before the dot, which keeps the sum below from overflowing.
    if (dot == nullptr || dot == text || dot - text > 9)
        return {};
    size_t claimed = 0;
    for (auto* c = text; c < dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return {};
        claimed = claimed * 10 + (size_t) (*c - '0');
    }
    // Six bits a character.
    const auto digits = size - (size_t) (dot + 1 - text);
    // Checked before decoding, so a short text cannot ask for a huge block. Ten bytes take 14
    // digits, and 14 * 6 / 8 + 1 allows a claim of up to 11; a claim of 0 is refused.
    if (claimed == 0 || claimed > digits * 6 / 8 + 1)
        return {};
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) size)))
        return {};
    return block;
}

Plugin* Plugin::create (double sampleRate, const LV2_Feature* const* features)
{
    auto* map = static_cast<LV2_URID_Map*> (const_cast<void*> (featureData (features, LV2_URID__map)));
    // The map is required, since the constructor turns every URI into an id with it. The rate
    // limits also shut out NaN and infinity before the engine is prepared.
    if (map == nullptr || ! std::isfinite (sampleRate) || sampleRate < 1.0 || sampleRate > 4.0e6)
        return nullptr;
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    auto maxBlock = maxBlockFromOptions (options, map);
    // The scratch buffer is sized from this value, so a missing or extreme length is replaced
    // rather than used.
    if (maxBlock <= 0 || maxBlock > 65536)
        maxBlock = fallbackMaxBlock;
    hostRunsMessageLoop(); // before the first instance starts the framework
    return new Plugin (sampleRate, map, maxBlock);
}

Plugin::Plugin (double rate, LV2_URID_Map* m, int block)
    : messageLoop (acquireMessageThread()),
      processor (std::make_unique<BrakkorProcessor>()),
      map (m),
      sampleRate (rate),
      maxBlock (block)
{
    const auto u = [this] (const char* uri) { return map->map (map->handle, uri); };
    // Filled by position: the order must match the members of Urids exactly, or ids silently swap
    // meaning.
    urids = { u (LV2_ATOM__String), u (LV2_ATOM__Sequence), u (LV2_ATOM__Object), u (LV2_ATOM__Blank),
              u (LV2_ATOM__Float), u (LV2_ATOM__Double), u (LV2_ATOM__Int), u (LV2_ATOM__Long),
              u (stateKey), u (programKey), u (LV2_STATE__StateChanged), u (LV2_TIME__Position),
              u (LV2_TIME__bar), u (LV2_TIME__barBeat), u (LV2_TIME__beat), u (LV2_TIME__beatUnit),
              u (LV2_TIME__beatsPerBar), u (LV2_TIME__beatsPerMinute), u (LV2_TIME__speed), u (LV2_TIME__frame) };

    for (int i = 0; i < parametertable::numParameters; ++i)
    {
        params[(size_t) i] = processor->parameters.getParameter (parametertable::rows[i].id);
        jassert (params[(size_t) i] != nullptr);
        // Starting from the table's default means a port still at its default in the first run
        // counts as unchanged, so a state restored before that run is kept.
        portSeen[(size_t) i].store (parametertable::rows[i].defaultValue);
        editorGesture[(size_t) i].store (false);
    }

    processor->enableAllBuses();
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);
    // Allocated here at full size so that process only has to fill it.
    scratch.setSize (numAudioInputs, maxBlock);
    midi.ensureSize (16);
    // Added last, so changes reported during the preparation above do not mark the host's project
    // as modified.
    processor->addListener (this);
}

Plugin::~Plugin()
{
    // The processor holds pointers to this object as listener and to its play head. Both are
    // withdrawn first, and the processor goes while the other members still exist.
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
    processor.reset();
}

void Plugin::connect (uint32_t port, void* data) noexcept
{
    // Ports of every kind are stored as float pointers; the event ports are cast back where they
    // are used. An index out of range is ignored.
    if (port < numPorts)
        ports[port] = static_cast<float*> (data);
}

void Plugin::activate()
{
    // A host that activates again after running wants a fresh start (Ardour before every
    // export): the engine is prepared again, as the other formats do when a host resumes them.
    if (hasRun)
        processor->prepareToPlay (sampleRate, maxBlock);
    // Cleared so that a second activate without a run between does not prepare again; the first
    // one needs nothing, as the constructor has prepared.
    hasRun = false;
}

void Plugin::run (uint32_t numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    hasRun = true;
    // Events and ports come before the audio, so the whole block runs with the new transport and
    // settings.
    readEvents();
    applyControlPorts();
    if (auto* f = ports[freeWheelingIn])
        processor->setNonRealtime (*f > 0.5f);

    // A change of the oversampling settings prepares the processor again on the window's thread,
    // suspended under the callback lock: meanwhile (or while that thread holds the lock) the
    // block is silent instead of waiting.
    const juce::ScopedTryLock lock (processor->getCallbackLock());
    const bool suspended = ! lock.isLocked() || processor->isSuspended();
    // Hosts may ask for more than maxBlock: 10000 samples at 4096 become chunks of 4096, 4096 and
    // 1808. With 0 samples no audio runs, yet ports and events are still handled.
    for (uint32_t done = 0; done < numSamples;)
    {
        const auto chunk = (int) std::min<uint32_t> (numSamples - done, (uint32_t) maxBlock);
        if (suspended)
            silence ((int) done, chunk);
        else
            process ((int) done, chunk);
        // Moves on during silent blocks too, so the transport does not fall behind the host.
        playHead.advance ((uint32_t) chunk, sampleRate);
        done += (uint32_t) chunk;
    }

    if (auto* latency = ports[latencyOut])
        *latency = (float) processor->getLatencySamples();
    writeEvents();
}

void Plugin::process (int offset, int numSamples) noexcept
{
    // An unconnected input is filled with zeros because the scratch buffer still holds the
    // previous chunk's result.
    for (int ch = 0; ch < numAudioInputs; ++ch)
    {
        auto* dest = scratch.getWritePointer (ch);
        if (const float* in = ports[audioIn1 + (uint32_t) ch])
            std::copy (in + offset, in + offset + numSamples, dest);
        else
            std::fill (dest, dest + numSamples, 0.0f);
    }

    // The host's lv2:enabled is the processor's bypass (the window shows it and asks the host to
    // change it); disabled, the output crossfades to the dry signal delayed by the latency the
    // plug-in reports. Without the port, the window's switch alone bypasses.
    if (ports[enabledIn] != nullptr)
    {
        const bool enabled = *ports[enabledIn] > 0.5f;
        enabledSeen.store (enabled ? 1.0f : 0.0f);
        // Enabled and bypass are opposites: a port at 1 sets the bypass to 0. Plain setValue does
        // not notify listeners, so the host's own value is not reported back to it as a change.
        static_cast<juce::AudioProcessorParameter*> (processor->getBypassParameter())->setValue (enabled ? 0.0f : 1.0f);
    }
    // Refers to the scratch memory without copying, cut to this chunk's length, so the result
    // lands in scratch.
    juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), numAudioInputs, numSamples);
    processor->processBlock (block, midi);
    // Anything the processor left in the buffer would otherwise be fed into the next chunk.
    midi.clear();

    // Outputs are written last: a host may hand the same buffer as input and output.
    for (int ch = 0; ch < 2; ++ch)
        if (float* out = ports[audioOut1 + (uint32_t) ch])
        {
            const float* src = scratch.getReadPointer (ch);
            std::copy (src, src + numSamples, out + offset);
        }
}

void Plugin::silence (int offset, int numSamples) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        if (float* out = ports[audioOut1 + (uint32_t) ch])
            std::fill (out + offset, out + offset + numSamples, 0.0f);
}

// Applies only ports whose value moved since the last look. With a port resting at 0.3, a change
// to 0.7 in the window stays; once the host writes 0.4, that wins.
void Plugin::applyControlPorts() noexcept
{
    for (size_t i = 0; i < params.size(); ++i)
    {
        const float* port = ports[firstParameterPort + i];
        if (port == nullptr)
            continue;
        const float value = *port;
        // A value the host has not changed since the last block leaves the setting alone: the
        // plug-in's own window, a preset or a state may have moved it since.
        if (! std::isfinite (value) || exact::equal (value, portSeen[i].load (std::memory_order_relaxed)))
            continue;
        // Recorded even during an editor gesture, so a value that arrives meanwhile is dropped,
        // not applied when the gesture ends.
        portSeen[i].store (value, std::memory_order_relaxed);
        if (editorGesture[i].load (std::memory_order_relaxed))
            continue;
        auto& param = *params[i];
        const float normalised = param.convertTo0to1 (value);
        if (! exact::equal (normalised, param.getValue()))
            param.setValueNotifyingHost (normalised);
    }
}

void Plugin::readEvents() noexcept
{
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (ports[eventsIn]);
    // The type and size are checked first because the loop below trusts the header to find the
    // events.
    if (seq == nullptr || seq->atom.type != urids.atomSequence || seq->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;
    // Positions are taken in order before any audio, so the last one in the block sets the
    // transport from its first sample.
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        if (ev->body.type != urids.atomObject && ev->body.type != urids.atomBlank)
            continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
        if (obj->body.otype == urids.timePosition)
            playHead.update (urids, obj);
    }
}

void Plugin::writeEvents() noexcept
{
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (ports[eventsOut]);
    if (seq == nullptr)
        return;
    // On entry the size field holds the room the host provides; it must be read before the real
    // size overwrites it.
    const uint32_t capacity = seq->atom.size;
    if (capacity < sizeof (LV2_Atom_Sequence_Body))
        return;
    seq->atom.type = urids.atomSequence;
    // The size leaves out the atom header, so an empty sequence is just its 8-byte body.
    seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;

    // Settings that are no parameter changed: the host's project is modified.
    struct Notice
    {
        LV2_Atom_Event event;
        LV2_Atom_Object_Body object;
    };
    // The room is tested first, so the flag is only taken when the notice fits; otherwise it stays
    // set for a later block. The sequence body and notice need 8 + 24 = 32 bytes.
    if (capacity >= sizeof (LV2_Atom_Sequence_Body) + sizeof (Notice) && stateChanged.exchange (false))
    {
        Notice notice {};
        notice.event.time.frames = 0;
        notice.event.body.type = urids.atomObject;
        notice.event.body.size = sizeof (LV2_Atom_Object_Body);
        notice.object.id = 0;
        notice.object.otype = urids.stateChanged;
        std::memcpy (reinterpret_cast<char*> (&seq->body) + sizeof (LV2_Atom_Sequence_Body), &notice, sizeof notice);
        seq->atom.size += sizeof notice;
    }
}

void Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Only raises a flag, since this can be called outside the audio thread; writeEvents sends the
    // notice in a later run.
    if (details.nonParameterStateChanged)
        stateChanged.store (true);
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();
    // The extra byte is the terminating zero, which the UTF-8 count leaves out. Being text, the
    // state does not depend on byte order and can be marked portable.
    return store (handle, urids.stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids.atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    if (const void* data = retrieve (handle, urids.stateKey, &size, &type, &flags))
    {
        if (type != urids.atomString)
            return LV2_STATE_ERR_BAD_TYPE;
        // Saved states are a few kilobytes; anything near this is no state of ours.
        if (size == 0 || size > ((size_t) 1 << 26))
            return LV2_STATE_ERR_UNKNOWN;
        const auto block = decodeStateText (static_cast<const char*> (data), size);
        // setStateInformation takes an int length, so a larger block is refused before the cast.
        if (! block.has_value() || block->getSize() > (size_t) std::numeric_limits<int>::max())
            return LV2_STATE_ERR_UNKNOWN;
        processor->setStateInformation (block->getData(), (int) block->getSize());
        return LV2_STATE_SUCCESS;
    }
    // The host program of earlier bundles selected nothing.
    if (retrieve (handle, urids.programKey, &size, &type, &flags) != nullptr)
        return LV2_STATE_SUCCESS;
    return LV2_STATE_ERR_NO_PROPERTY;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Plugin::PlayHead::getPosition() const
{
    // Until the first position event the transport is reported as unknown rather than as the
    // defaults.
    if (! known)
        return {};
    PositionInfo info;
    info.setBpm (bpm);
    // Converts the host's beats to quarter notes: 6 beats of an eighth (unit 8) are 6 * 4 / 8 = 3.
    info.setPpqPosition (beats * 4.0 / beatUnit);
    info.setTimeInSamples (frame);
    info.setIsPlaying (! exact::equal (speed, 0.0));
    return info;
}

void Plugin::PlayHead::update (const Urids& u, const LV2_Atom_Object* obj) noexcept
{
    // The lookup sets only the pointers of properties it finds, so the others must start as null.
    const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *unit = nullptr, *perBar = nullptr,
                   *tempo = nullptr, *rate = nullptr, *position = nullptr;
    lv2_atom_object_get (obj, u.timeBar, &bar, u.timeBarBeat, &barBeat, u.timeBeat, &beat, u.timeBeatUnit, &unit,
                         u.timeBeatsPerBar, &perBar, u.timeBpm, &tempo, u.timeSpeed, &rate, u.timeFrame, &position, 0);
    const auto num = [&u] (const LV2_Atom* a) { return numberOf (a, u.atomFloat, u.atomDouble, u.atomInt, u.atomLong); };

    // A property that is absent keeps its earlier value. Tempo and unit must be positive; the unit
    // is a divisor in getPosition.
    if (auto v = num (tempo); v && *v > 0.0) bpm = *v;
    if (auto v = num (unit); v && *v > 0.0) beatUnit = *v;
    if (auto v = num (rate)) speed = *v;
    if (auto v = num (position)) frame = (int64_t) *v;
    // The direct beat count is preferred. Otherwise bar 2 with 4 beats per bar and 1.5 beats into
    // it gives 2 * 4 + 1.5 = 9.5.
    if (auto v = num (beat))
        beats = *v;
    else if (auto b = num (bar), bb = num (barBeat), pb = num (perBar); b && bb && pb)
        beats = *b * *pb + *bb;
    known = true;
}

void Plugin::PlayHead::advance (uint32_t numSamples, double sampleRate) noexcept
{
    if (! known || exact::equal (speed, 0.0))
        return;
    // Speed scales the step: 512 samples at half speed advance 256 frames, and a negative speed
    // runs backwards.
    frame += (int64_t) std::llround (speed * numSamples);
    // At 120 bpm and normal speed, 48000 samples at 48000 Hz add 1 * 120 / 60 = 2 beats.
    beats += speed * numSamples / sampleRate * bpm / 60.0;
}
} // namespace lv2shell
