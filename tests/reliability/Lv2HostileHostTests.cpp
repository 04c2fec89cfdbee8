// The LV2 plug-in under hosts that break the rules: unconnected ports, values no control can
// take, blocks of 0 samples or longer than announced, runs before activation, states of the
// wrong type, size or content. Driven through the plug-in's C entry points, as a host does.
#include <gtest/gtest.h>

#include "Lv2Shell.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>


namespace
{
using namespace lv2shell;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Numbers each URI in the order it is first asked for. The map's handle is this object's own
// address, so a copy would still write into the table it was copied from; keep it in place once a
// plug-in has been given the map.
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                          auto& known = static_cast<UridTable*> (h)->ids;
                          // The size is read before the insertion, so the first URI gets 0 + 1 = 1
                          // and none gets 0, which LV2 reserves for "no URID". For a known URI
                          // emplace inserts nothing and returns the existing entry.
                          return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                      } };
    LV2_URID operator() (const char* uri) { return map.map (map.handle, uri); }
};

// A host with a URID map and a block length; every port it connects has its own buffer.
struct Host
{
    // Builds the option and feature arrays and instantiates at once. The plug-in receives pointers
    // into this object's members, so a Host must not be copied or its vectors resized afterwards.
    // A refusal leaves handle null, which callers check before use.
    explicit Host (int maxBlock = 512, double rate = 48000.0, bool withOptions = true)
        : block (maxBlock)
    {
        // The option carries the address of block, not its value. The zeroed entry ends the list,
        // as the null pointer ends the features below.
        options = { { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                      urids (LV2_ATOM__Int), &block },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        mapFeature = { LV2_URID__map, &urids.map };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        features = { &mapFeature };
        if (withOptions)
            features.push_back (&optionsFeature);
        features.push_back (nullptr);
        descriptor = lv2_descriptor (0);
        handle = descriptor->instantiate (descriptor, rate, "", features.data());
    }
    // A refused host has no instance to clean up, which lets the refusal test build hosts that
    // fail.
    ~Host()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    // The tests are linked with the plug-in's own code, so the opaque LV2 handle can be turned
    // back into its class. Valid only while handle is not null.
    Plugin& plugin() const { return *static_cast<Plugin*> (handle); }

    // Audio, settings at their defaults, enabled, events; latency and free-wheeling left out.
    void connectAll (int frames)
    {
        // The port number is the index here, so the audio ports must be numbered below 6. frames
        // is the room each port has: a run of more samples than this would pass the end of the
        // buffers.
        audio.assign (6, std::vector<float> ((size_t) frames, 0.0f));
        for (uint32_t p = audioIn1; p <= audioOut2; ++p)
            descriptor->connect_port (handle, p, audio[p].data());
        for (int i = 0; i < parametertable::numParameters; ++i)
        {
            // The plug-in keeps the address, so a test moves a control by writing into controls,
            // without connecting again.
            controls[(size_t) i] = parametertable::rows[i].defaultValue;
            descriptor->connect_port (handle, firstParameterPort + (uint32_t) i, &controls[(size_t) i]);
        }
        descriptor->connect_port (handle, enabledIn, &enabled);
        events.assign (4096, 0);
        descriptor->connect_port (handle, eventsIn, events.data());
        notices.assign (4096, 0);
        descriptor->connect_port (handle, eventsOut, notices.data());
        emptyEvents();
    }

    // Makes the input a valid sequence without events and readies the output port. Needed after a
    // test has put events in, or the next run would read the same ones again.
    void emptyEvents()
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (events.data());
        seq->atom.type = urids (LV2_ATOM__Sequence);
        // An atom's size leaves out its own header, so a sequence holding just its body header is
        // an empty one.
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->body = { 0, 0 };
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notices.data());
        out->atom.type = 0;
        // For an output sequence the host writes the room available into size before the run, and
        // the plug-in replaces it with what it wrote.
        out->atom.size = (uint32_t) notices.size() - sizeof (LV2_Atom);
    }

    // Fills the whole buffer of the two main inputs with a sine of about 126 samples a period (2
    // pi / 0.05), starting at phase 0 on each call. The sidechain inputs stay silent.
    void fillInput (float value)
    {
        for (uint32_t p = audioIn1; p <= audioIn2; ++p)
            for (size_t i = 0; i < audio[p].size(); ++i)
                audio[p][i] = value * std::sin (0.05f * (float) i);
    }

    // Looks at the first frames samples of both outputs. The limit of 16, about 24 dB above full
    // scale, also catches a filter or feedback path that runs away while its numbers are still
    // finite.
    bool outputsFinite (uint32_t frames) const
    {
        for (uint32_t p = audioOut1; p <= audioOut2; ++p)
            for (uint32_t i = 0; i < frames; ++i)
                if (! std::isfinite (audio[p][i]) || std::abs (audio[p][i]) > 16.0f)
                    return false;
        return true;
    }

    // Reads the value in the setting's own units, not 0 to 1. The id must exist: JUCE returns a
    // null pointer for an unknown one.
    float setting (const char* id) const
    {
        return plugin().getProcessor().parameters.getRawParameterValue (id)->load();
    }

    // Its address is handed to the plug-in as the option's value, so it must live as long as the
    // instance.
    int32_t block;
    UridTable urids;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> features;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> audio;
    std::array<float, parametertable::numParameters> controls {};
    float enabled = 1.0f;
    std::vector<uint64_t> events, notices; // 8-byte aligned, as atoms are
};

// Callers cast the result to size_t for an index, so an id missing from the table would turn -1
// into a position far outside controls.
int indexOf (const char* id)
{
    for (int i = 0; i < parametertable::numParameters; ++i)
        if (std::strcmp (parametertable::rows[i].id, id) == 0)
            return i;
    return -1;
}

TEST (Lv2HostileHost, RefusesHostsWithoutWhatItNeeds)
{
    const auto* d = lv2_descriptor (0);
    ASSERT_NE (d, nullptr);
    // LV2 hosts count the index up until they get null, so this null ends the list after one
    // plug-in.
    EXPECT_EQ (lv2_descriptor (1), nullptr);
    const LV2_Feature* none[] = { nullptr };
    EXPECT_EQ (d->instantiate (d, 48000.0, "", none), nullptr);
    EXPECT_EQ (d->instantiate (d, 48000.0, "", nullptr), nullptr);
    // The last rate is finite and positive yet absurd, so a check for sign and finiteness alone
    // would let it through.
    for (double rate : { 0.0, -48000.0, (double) nan, (double) inf, 1.0e12 })
    {
        Host host (512, rate);
        EXPECT_EQ (host.handle, nullptr) << rate;
    }
    EXPECT_EQ (d->extension_data ("http://example.org/nothing"), nullptr);
    EXPECT_NE (d->extension_data (LV2_STATE__interface), nullptr);
}

TEST (Lv2HostileHost, RunsWithPortsLeftUnconnectedBeforeActivationAndWithEmptyBlocks)
{
    Host host;
    ASSERT_NE (host.handle, nullptr);
    // Nothing connected at all, before activate.
    host.descriptor->run (host.handle, 0);
    // Every port is still null here, so run has to cope without audio buffers, controls or event
    // sequences.
    host.descriptor->run (host.handle, 256);

    // Audio only: the settings keep their values.
    host.connectAll (512);
    // Connecting null takes back what connectAll has just done, so from here only the audio ports
    // have buffers.
    for (int i = 0; i < parametertable::numParameters; ++i)
        host.descriptor->connect_port (host.handle, firstParameterPort + (uint32_t) i, nullptr);
    host.descriptor->connect_port (host.handle, eventsIn, nullptr);
    host.descriptor->connect_port (host.handle, eventsOut, nullptr);
    host.descriptor->connect_port (host.handle, enabledIn, nullptr);
    host.fillInput (0.5f);
    host.descriptor->run (host.handle, 512);
    EXPECT_TRUE (host.outputsFinite (512));
    EXPECT_EQ (host.setting ("dirt"), 70.0f);

    // An unconnected input is silence, an unconnected output is skipped.
    host.descriptor->connect_port (host.handle, audioIn2, nullptr);
    host.descriptor->connect_port (host.handle, audioOut2, nullptr);
    host.descriptor->activate (host.handle);
    // An empty block directly after activation must leave the plug-in fit to play the full block
    // that follows.
    host.descriptor->run (host.handle, 0);
    host.descriptor->run (host.handle, 512);
    EXPECT_TRUE (host.outputsFinite (1));
    host.descriptor->deactivate (host.handle);
}

TEST (Lv2HostileHost, ControlValuesNoSettingCanTakeAreClampedOrIgnored)
{
    Host host;
    ASSERT_NE (host.handle, nullptr);
    host.connectAll (512);
    host.descriptor->activate (host.handle);
    host.fillInput (0.8f);

    for (float value : { nan, inf, -inf, 1.0e30f, -1.0e30f, 3.5f, -0.25f })
    {
        // Every setting at once: the sound stays finite and bounded.
        host.controls.fill (value);
        host.descriptor->run (host.handle, 512);
        EXPECT_TRUE (host.outputsFinite (512)) << value;
        // A NaN or infinity has no place in a range to compare with; what the settings do with
        // them is checked after this loop.
        if (! std::isfinite (value))
            continue;
        // As the other formats clamp: through the parameter's own range.
        for (int i = 0; i < parametertable::numParameters; ++i)
        {
            auto& param = host.plugin().getParameter (i);
            // convertTo0to1 limits the value to the range and snaps it to a legal step, so both
            // sides must agree exactly, for stepped settings too.
            EXPECT_EQ (param.getValue(), param.convertTo0to1 (value)) << parametertable::rows[i].id << " " << value;
        }
    }

    // NaN and infinities change nothing: set a known value, then send them.
    host.controls.fill (nan);
    // The range of this setting ends at 500, so 1000 arrives as 500. All the other controls are
    // NaN in the same block, which shows that a bad value on one port does not keep a good one on
    // another from being applied.
    host.controls[(size_t) indexOf ("cross")] = 1000.0f;
    host.descriptor->run (host.handle, 512);
    EXPECT_EQ (host.setting ("cross"), 500.0f);
    // A positive infinity clamped to the range would also read 500; NaN and negative infinity are
    // the values that tell ignoring from clamping.
    for (float bad : { nan, inf, -inf })
    {
        host.controls[(size_t) indexOf ("cross")] = bad;
        host.descriptor->run (host.handle, 512);
        EXPECT_EQ (host.setting ("cross"), 500.0f) << bad;
        EXPECT_TRUE (host.outputsFinite (512));
    }
}

TEST (Lv2HostileHost, BlocksLongerThanAnnouncedSoundAsTheSameSamplesInShorterBlocks)
{
    // A host that announced 256 samples and runs 1000, against one that runs 4 x 250.
    Host longBlocks (256), shortBlocks (256);
    for (auto* host : { &longBlocks, &shortBlocks })
    {
        ASSERT_NE (host->handle, nullptr);
        // The buffers hold all 1000 samples although 256 were announced, so the plug-in alone has
        // to deal with the excess.
        host->connectAll (1000);
        host->descriptor->activate (host->handle);
        host->fillInput (0.6f);
    }
    longBlocks.descriptor->run (longBlocks.handle, 1000);

    std::vector<float> joined;
    // Kept aside because the loop overwrites the connected buffers with one part after the other.
    const auto input = shortBlocks.audio[audioIn1];
    const auto input2 = shortBlocks.audio[audioIn2];
    for (int part = 0; part < 4; ++part)
    {
        // The ports stay connected to the start of their buffers, so each part is moved there:
        // part 2 brings samples 500 to 749 to positions 0 to 249.
        for (uint32_t p = audioIn1; p <= audioIn2; ++p)
            std::copy_n ((p == audioIn1 ? input : input2).begin() + part * 250, 250, shortBlocks.audio[p].begin());
        shortBlocks.descriptor->run (shortBlocks.handle, 250);
        // The next run writes over these 250 samples, so they are gathered first.
        joined.insert (joined.end(), shortBlocks.audio[audioOut1].begin(), shortBlocks.audio[audioOut1].begin() + 250);
    }
    // Compared exactly: where a block ends must not change a single sample, so anything worked out
    // once per block would show here.
    for (size_t i = 0; i < joined.size(); ++i)
        ASSERT_EQ (longBlocks.audio[audioOut1][i], joined[i]) << "at " << i;
    // And a host that gives no block length at all.
    Host noOptions (512, 48000.0, false);
    ASSERT_NE (noOptions.handle, nullptr);
    noOptions.connectAll (8192);
    noOptions.fillInput (0.6f);
    noOptions.descriptor->run (noOptions.handle, 8192);
    EXPECT_TRUE (noOptions.outputsFinite (8192));
}

// Hosts deactivate and activate a plug-in to start it afresh (Ardour before every export): what
// it played before must leave no trace, or an export differs from the same export made fresh
// (the framework's LV2 wrapper did nothing on activation; its exports differed by -64 dB).
TEST (Lv2HostileHost, ActivatingAgainStartsAfresh)
{
    // The same settings, one instance having played loud material, the other silence.
    Host loud, quiet;
    // Both instances get the same calls and settings and differ only in the level of the first
    // input, so a difference at the end can come only from what was played before.
    for (auto* host : { &loud, &quiet })
    {
        ASSERT_NE (host->handle, nullptr);
        host->connectAll (512);
        // Strong drive and a resonant filter, so that the loud instance has plenty of inner state
        // to forget.
        host->controls[(size_t) indexOf ("dirt")] = 90.0f;
        host->controls[(size_t) indexOf ("filton")] = 1.0f;
        host->controls[(size_t) indexOf ("freso")] = 80.0f;
        host->descriptor->activate (host->handle);
        host->fillInput (host == &loud ? 0.9f : 0.0f);
        // 20 blocks of 512 are 10240 samples, about 0.2 s at 48 kHz.
        for (int i = 0; i < 20; ++i)
            host->descriptor->run (host->handle, 512);
        host->descriptor->deactivate (host->handle);
        host->descriptor->activate (host->handle);
        // The output stage's transient followers outlast preparation (as in every format); a
        // host's pre-roll of silence lets them fall to nothing.
        host->fillInput (0.0f);
        // 32 blocks of 512 are 16384 samples, about 0.34 s of silence.
        for (int i = 0; i < 32; ++i)
            host->descriptor->run (host->handle, 512);
        host->fillInput (0.4f);
        host->descriptor->run (host->handle, 512);
    }
    // The buffers hold only the last block, the one played at 0.4 after the silence. The vectors
    // are compared sample by sample without a tolerance.
    EXPECT_EQ (loud.audio[audioOut1], quiet.audio[audioOut1]);
    EXPECT_EQ (loud.audio[audioOut2], quiet.audio[audioOut2]);
}

TEST (Lv2HostileHost, TransportPositionsOfAnyValueKeepTheSoundFinite)
{
    Host host;
    ASSERT_NE (host.handle, nullptr);
    host.connectAll (512);
    // The pump follows the host's tempo, so it is turned fully up to let a bad position reach the
    // sound.
    host.controls[(size_t) indexOf ("pump")] = 100.0f;
    host.fillInput (0.7f);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &host.urids.map);
    for (double bad : { (double) nan, (double) inf, -1.0e300, 0.0, -120.0, 1.0e300 })
    {
        // Starts again at the front of the buffer for each value. The forge counts bytes, hence 8
        // for each 64-bit element.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (host.events.data()), host.events.size() * 8);
        LV2_Atom_Forge_Frame seq, obj;
        // Builds a sequence with one event at frame 0, a position object whose keys are each
        // followed by their value. The frames are closed in reverse order, object before sequence,
        // and the sizes in both headers grow as the content is written.
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, host.urids (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, host.urids (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) bad);
        lv2_atom_forge_key (&forge, host.urids (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, (float) bad);
        lv2_atom_forge_key (&forge, host.urids (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, bad);
        lv2_atom_forge_key (&forge, host.urids (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, (int64_t) -1);
        lv2_atom_forge_pop (&forge, &obj);
        lv2_atom_forge_pop (&forge, &seq);
        host.descriptor->run (host.handle, 512);
        EXPECT_TRUE (host.outputsFinite (512)) << bad;
        // A second block without events: the bad position may be remembered from the block before,
        // and must do no harm there either.
        host.emptyEvents();
        host.descriptor->run (host.handle, 512);
        EXPECT_TRUE (host.outputsFinite (512)) << bad;
    }
}

// A state of one property, as a host hands it to restore.
struct StoredState
{
    UridTable* urids;
    LV2_URID key, type;
    std::string bytes;
    // When false, retrieve answers as if the host had stored nothing, whatever bytes holds.
    bool present = true;

    // The pointer returned belongs to bytes, so this object must outlive the restore call. Without
    // a match the size, type and flags are left unwritten.
    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* s = static_cast<StoredState*> (h);
        if (! s->present || key != s->key)
            return nullptr;
        *size = s->bytes.size();
        *type = s->type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s->bytes.data();
    }
    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto* s = static_cast<StoredState*> (h);
        s->key = key;
        s->type = type;
        // Copied, because LV2 lets the plug-in release the value as soon as store returns.
        s->bytes.assign (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }
};

TEST (Lv2HostileHost, StatesOfTheWrongTypeSizeOrContentChangeNothing)
{
    Host source;
    ASSERT_NE (source.handle, nullptr);
    // The interface belongs to the plug-in and not to one instance, so the same pointer serves
    // every host below.
    auto* state = static_cast<const LV2_State_Interface*> (source.descriptor->extension_data (LV2_STATE__interface));
    source.plugin().getParameter (indexOf ("dirt")).setValueNotifyingHost (0.2f);
    StoredState saved { &source.urids, 0, 0, {} };
    ASSERT_EQ (state->save (source.handle, StoredState::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    ASSERT_EQ (saved.type, source.urids (LV2_ATOM__String));
    const auto good = saved.bytes;
    // The saved text is a size, a dot and the encoded block. Dropping everything up to the first
    // dot lets the cases put other sizes in front of a genuine body.
    const auto body = good.substr (good.find ('.') + 1);

    struct Case
    {
        const char* name;
        std::string bytes;
        bool asString, present;
        LV2_State_Status expected;
    };
    // Two kinds of damage: text that cannot be unpacked gives an error, while "no state inside"
    // unpacks and is turned down only by the reader of the block, so restore still reports
    // success. "Cut in half" keeps the full size in front of half the text.
    const Case cases[] = {
        { "no property", good, true, false, LV2_STATE_ERR_NO_PROPERTY },
        { "wrong type", good, false, true, LV2_STATE_ERR_BAD_TYPE },
        { "empty", "", true, true, LV2_STATE_ERR_UNKNOWN },
        { "no size", body, true, true, LV2_STATE_ERR_UNKNOWN },
        { "size not a number", "12a." + body, true, true, LV2_STATE_ERR_UNKNOWN },
        { "negative size", "-5." + body, true, true, LV2_STATE_ERR_UNKNOWN },
        { "size beyond the text", "99999999999." + body, true, true, LV2_STATE_ERR_UNKNOWN },
        { "size far beyond the text", "900000000.AAAA", true, true, LV2_STATE_ERR_UNKNOWN },
        { "cut in half", good.substr (0, good.size() / 2), true, true, LV2_STATE_ERR_UNKNOWN },
        { "no state inside", "12.thisIsNotAState", true, true, LV2_STATE_SUCCESS },
        { "zeros", std::string (64, '\0'), true, true, LV2_STATE_ERR_UNKNOWN },
    };
    for (const auto& c : cases)
    {
        // A new instance for each case, so one case cannot hide what another changed.
        Host host;
        ASSERT_NE (host.handle, nullptr);
        // Two settings guard the result: mix, moved by hand, shows that a refusal does not reset
        // anything, and dirt, still at 70, shows that the saved 20 did not slip in.
        host.plugin().getParameter (indexOf ("mix")).setValueNotifyingHost (0.5f);
        // URIDs hold only within the table that gave them, so key and type are looked up in this
        // host's table and not taken from saved.
        StoredState given { &host.urids, host.urids (stateKey), host.urids (c.asString ? LV2_ATOM__String : LV2_ATOM__Int),
                            c.bytes, c.present };
        const auto status = state->restore (host.handle, StoredState::retrieve, &given, 0, nullptr);
        EXPECT_EQ (status, c.expected) << c.name;
        // Refused, or a block the saved-state reader refuses: nothing changes.
        EXPECT_EQ (host.setting ("mix"), 50.0f) << c.name;
        EXPECT_EQ (host.setting ("dirt"), 70.0f) << c.name;
    }

    // The state itself restores, from a buffer without its terminator too.
    for (const auto& bytes : { good, good.substr (0, good.size() - 1) })
    {
        Host target;
        StoredState given { &target.urids, target.urids (stateKey), target.urids (LV2_ATOM__String), bytes };
        EXPECT_EQ (state->restore (target.handle, StoredState::retrieve, &given, 0, nullptr), LV2_STATE_SUCCESS);
        // The 0.2 set on the source is on the 0 to 1 scale and reads as 20 in the setting's units.
        EXPECT_EQ (target.setting ("dirt"), 20.0f);
    }
}
} // namespace
