// A minimal VST3 host for the Windows module: loads Brakkor.vst3 through its factory with the
// framework's own VST3 hosting, as a DAW would, and either checks what the module reports or
// runs a WAV file through it block by block (the same way brakkor-render drives the processor,
// so that both outputs can be compared sample by sample).
//
//   brakkor-vst3-host --generate OUT.wav [--seconds S] [--rate HZ] [--channels 1|2]
//   brakkor-vst3-host --check MODULE
//   brakkor-vst3-host MODULE [--block N] [--bpm B [--ppq P] [--playing]] [--sidechain SC.wav]
//                     [--set ID=VALUE]... IN.wav OUT.wav
//
// MODULE is the file a host loads: Brakkor.vst3/Contents/x86_64-win/Brakkor.vst3.
// Exit code 0 on success, 1 when a check fails, 2 on bad use or an unloadable module.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "support/ParameterTable.h"

namespace
{
using brakkor::testing::parameterTable;

constexpr const char* expectedVendor = "Tandrel Audio";
constexpr const char* expectedName = "Brakkor";
constexpr const char* expectedVersion = "1.0.0";
// Size of the shared parameter table. It bounds the row loop in check(), and a module must report
// one parameter more than this, because the wrapper adds a bypass.
constexpr int numOwnParameters = brakkor::testing::numParameters;

// Returns the exit code as well as printing, so a caller can leave with "return usage (...)".
// Load, read and write failures go through here too, which gives them exit code 2 and keeps 1 for
// failed checks.
int usage (const juce::String& problem)
{
    std::fprintf (stderr, "brakkor-vst3-host: %s\n", problem.toRawUTF8());
    return 2;
}

// The VST3 parameter id the framework's wrapper derives from a parameter id: its string hash
// with the top bit cleared. Host projects store automation under these numbers.
juce::String vst3ParamIdFor (const char* id)
{
    // hashCode() is signed. Casting to unsigned before masking makes the text a plain non-negative
    // decimal: a hash of -1 becomes 0xffffffff and then "2147483647". findParameter() compares
    // this text with the id the hosted parameter reports.
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

//==============================================================================
// Test signal: plucked bass notes with a few harmonics, a slow chord on top and a little noise,
// different in each channel. Deterministic: fixed notes and a fixed noise generator.
bool generate (const juce::File& out, double seconds, double rate, int channels)
{
    const auto length = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, length);

    const double notes[] = { 41.2, 55.0, 61.7, 82.4, 73.4, 110.0, 49.0, 65.4 };
    const double noteSeconds = 0.25;
    // Seeded once, outside the channel loop, so the second channel carries on where the first
    // stopped and gets different noise. Its noise therefore also depends on the length.
    juce::uint32 noise = 0x1234567u;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            // Time is derived from the sample index instead of being summed up, so rounding does
            // not build up over a long file.
            const double t = i / rate;
            // Notes follow each other every quarter second and the list repeats after eight. At t
            // = 0.6 the note is 2 (61.7 Hz) and 0.1 s have passed since it began.
            const int note = (int) (t / noteSeconds);
            const double since = t - note * noteSeconds;
            const double f = notes[note % 8] * (ch == 0 ? 1.0 : 1.003);
            // Falls to exp(-2.25), about 0.11, by the end of a note. The harmonics below run on
            // the time since the note began, so each note starts at phase zero.
            const double env = std::exp (-since * 9.0);
            double v = 0.0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * f * h * since) / (h * h);
            // The harmonic weights 1, 1/4, 1/9, 1/16 and 1/25 add up to about 1.46, so the note
            // stays below 0.81. With 0.08 and 0.01 added below, the sum cannot reach full scale.
            v *= 0.55 * env;
            // Runs on the total time, so it continues across note boundaries. Adding ch shifts the
            // phase of the second channel by one radian, and the 0.7 Hz factor makes the level
            // swell and fade.
            v += 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + ch)
                 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
            // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same
            // with every compiler. The upper 24 bits are then mapped to the range from -1 up to
            // just below 1.
            noise = noise * 1664525u + 1013904223u;
            v += 0.01 * ((double) (noise >> 8) / 8388608.0 - 1.0);
            data[i] = (float) v;
        }
    }

    // A JUCE file output stream opens an existing file at its end, so an old file has to go first
    // or the new one would be appended to it.
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (out.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it is created successfully. Until then the
    // unique_ptr keeps ownership, so the failure return below still frees the stream. JUCE writes
    // 32-bit WAV as floating point, so samples are not quantised.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // owned by the writer
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

//==============================================================================
struct Host
{
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    // Declared after format, so it is destroyed before it. Null until load() has returned an empty
    // string.
    std::unique_ptr<juce::AudioPluginInstance> instance;

    // Returns an empty string on success and the reason otherwise. The other members may be used
    // only after an empty result, since findParameter() dereferences instance without a test.
    juce::String load (const juce::File& bundle, double rate, int block)
    {
        if (! bundle.exists())
            return "no module at " + bundle.getFullPathName();

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        // Exactly one class is required, so there is no choice to make about which one to
        // instantiate.
        if (found.size() != 1)
            return "the module's factory offers " + juce::String (found.size()) + " audio classes, not 1";
        // A copy, because found deletes its descriptions when this function returns.
        description = *found[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, rate, block, error);
        if (instance == nullptr)
            return "the factory made no instance: " + error;
        return {};
    }

    // Takes the plain parameter id, not the hashed one, and returns null when no parameter
    // matches. The pointer belongs to the instance and is valid only as long as that lives.
    juce::AudioProcessorParameter* findParameter (const char* id) const
    {
        const auto wanted = vst3ParamIdFor (id);
        for (auto* p : instance->getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withId->getParameterID() == wanted)
                    return p;
        return nullptr;
    }
};

// Counts failures instead of stopping at the first, so one run reports everything that is wrong.
// The text is printed for passes as well, which is why callers put the value they found into it.
struct Checks
{
    int failed = 0;

    void expect (bool ok, const juce::String& what)
    {
        std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
        if (! ok)
            ++failed;
    }
};

int check (const juce::File& bundle)
{
    Host host;
    if (auto error = host.load (bundle, 48000.0, 512); error.isNotEmpty())
        return usage (error);

    Checks c;
    const auto& d = host.description;
    c.expect (d.pluginFormatName == "VST3", "format: " + d.pluginFormatName);
    c.expect (d.manufacturerName == expectedVendor, "vendor: " + d.manufacturerName);
    c.expect (d.name == expectedName, "name: " + d.name);
    c.expect (d.version == expectedVersion, "version: " + d.version);
    // A substring test, because VST3 sub-categories may be joined with bars, as in "Fx|Dynamics".
    c.expect (d.category.contains ("Fx"), "category: " + d.category);
    c.expect (! d.isInstrument, "not an instrument");
    c.expect (host.instance->getName() == expectedName, "instance name: " + host.instance->getName());

    const auto& params = host.instance->getParameters();
    c.expect (params.size() == numOwnParameters + 1,
              "parameters: " + juce::String (params.size()) + " (" + juce::String (numOwnParameters) + " plus bypass)");

    auto* bypass = host.instance->getBypassParameter();
    // With bypass in last place, the module's own parameters can occupy indices 0 to
    // numOwnParameters - 1, the same as their table rows, which the loop below relies on.
    c.expect (bypass != nullptr && params.indexOf (bypass) == params.size() - 1, "bypass parameter comes last");

    int found = 0;
    for (int i = 0; i < numOwnParameters; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = host.findParameter (row.id);
        if (p == nullptr)
        {
            // A missing parameter counts here and again in the total below, as found then falls
            // short. The continue keeps the null pointer from being used.
            c.expect (false, juce::String ("parameter ") + row.id + " has its VST3 id " + vst3ParamIdFor (row.id));
            continue;
        }
        ++found;
        if (p->getName (100) != row.name || params.indexOf (p) != i)
            c.expect (false, juce::String ("parameter ") + row.id + ": '" + p->getName (100) + "' at "
                                 + juce::String (params.indexOf (p)) + ", expected '" + row.name + "' at "
                                 + juce::String (i));
    }
    c.expect (found == numOwnParameters, juce::String (found) + " parameters found by id, in host order, named as expected");

    // Every supported layout a host may ask for: mono or stereo main bus, sidechain on or off.
    for (auto main : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        // Read afresh on each pass, then only the widths under test are changed: input and output
        // alike, with the second input bus switched off.
        auto layout = host.instance->getBusesLayout();
        layout.inputBuses.getReference (0) = main;
        layout.outputBuses.getReference (0) = main;
        if (layout.inputBuses.size() > 1)
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
        // The width is read back as well, so a layout that is accepted but not applied still
        // fails.
        c.expect (host.instance->setBusesLayout (layout)
                      && host.instance->getMainBusNumOutputChannels() == main.size(),
                  "main bus " + main.getDescription() + " accepted");
    }
    // Counts buses, not channels, so the sidechain is included although the loop above has
    // disabled it.
    c.expect (host.instance->getBusCount (true) == 2, "two input buses (main and sidechain)");

    std::printf ("%d checks failed\n", c.failed);
    return c.failed == 0 ? 0 : 1;
}

//==============================================================================
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    // startPpq is the musical position at sample 0 of the input, not at the current block.
    FixedPlayHead (double tempo, double startPpq, bool isPlaying, double rate)
        : bpm (tempo), ppq (startPpq), playing (isPlaying), sampleRate (rate) {}

    void setSamplePosition (juce::int64 samples) { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto seconds = (double) position / sampleRate;
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        // Quarter notes since the start are seconds times tempo over 60. With a start of 4, 120
        // bpm and 48000 Hz, sample 24000 is 0.5 s, which gives 4 + 1 = 5.
        info.setPpqPosition (ppq + seconds * bpm / 60.0);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        return info;
    }

private:
    double bpm, ppq;
    bool playing;
    double sampleRate;
    juce::int64 position = 0;
};

struct RenderArgs
{
    juce::File bundle, input, output, sidechain;
    int block = 512;
    // Left empty, no play head is installed at all, and ppq and playing then have no effect.
    std::optional<double> bpm;
    double ppq = 0.0;
    bool playing = false;
    // Raw ID=VALUE texts, split by render() and applied in the order given, so the last one for an
    // id wins.
    juce::StringArray sets;
};

int render (const RenderArgs& args)
{
    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream. The final true has the stream deleted if the file
    // turns out not to be readable as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (args.input.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
        return usage ("cannot read a mono or stereo WAV from " + args.input.getFullPathName());

    const auto rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    std::unique_ptr<juce::AudioFormatReader> scReader;
    if (args.sidechain != juce::File())
    {
        // The rate must equal the input's because nothing is resampled: both files are read at the
        // same sample position for every block.
        scReader.reset (wav.createReaderFor (args.sidechain.createInputStream().release(), true));
        if (scReader == nullptr || scReader->numChannels < 1 || scReader->numChannels > 2 || scReader->sampleRate != rate)
            return usage ("cannot read a mono or stereo WAV at the input's rate from " + args.sidechain.getFullPathName());
    }
    const int scChannels = scReader != nullptr ? (int) scReader->numChannels : 0;

    Host host;
    if (auto error = host.load (args.bundle, rate, args.block); error.isNotEmpty())
        return usage (error);
    auto& plugin = *host.instance;

    // Main bus as wide as the input; the sidechain bus as wide as its file, or switched off.
    const auto widthOf = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    const auto set = widthOf (channels);
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = i == 1 && scChannels > 0 ? widthOf (scChannels)
                                                                    : juce::AudioChannelSet::disabled();
    // Checks the resulting widths too, since the buffer channels below are laid out on the
    // assumption that they match the files.
    if (! plugin.setBusesLayout (layout) || plugin.getMainBusNumOutputChannels() != channels
        || (scChannels > 0 && plugin.getChannelCountOfBus (true, 1) != scChannels))
        return usage ("the module refuses a " + set.getDescription() + " main bus"
                      + (scChannels > 0 ? " with a " + widthOf (scChannels).getDescription() + " sidechain" : juce::String()));

    // Values as a user types them into the host's parameter field: the module parses the text.
    for (const auto& s : args.sets)
    {
        // Splits at the first equals sign, so a value may contain another one. Without any sign
        // the text is empty and the setting is refused.
        const auto id = s.upToFirstOccurrenceOf ("=", false, false);
        const auto text = s.fromFirstOccurrenceOf ("=", false, false);
        auto* p = host.findParameter (id.toRawUTF8());
        if (p == nullptr || text.isEmpty())
            return usage ("bad setting '" + s + "'");
        // getValueForText() turns the text into the normalised 0 to 1 value that
        // setValueNotifyingHost() expects. This happens before prepareToPlay(), so processing is
        // prepared with the settings already in place.
        p->setValueNotifyingHost (p->getValueForText (text));
    }

    std::unique_ptr<FixedPlayHead> playHead;
    if (args.bpm)
        playHead = std::make_unique<FixedPlayHead> (*args.bpm, args.ppq, args.playing, rate);
    plugin.setPlayHead (playHead.get());
    plugin.setNonRealtime (true);
    plugin.setRateAndBufferSizeDetails (rate, args.block);
    plugin.prepareToPlay (rate, args.block);

    // Deleted only now, after the input, module, layout and settings have been accepted, so a
    // mistake in any of those leaves an earlier output untouched.
    args.output.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (args.output.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        return usage ("cannot write " + args.output.getFullPathName());
    stream.release(); // owned by the writer

    // processBlock() works in place, so one buffer must hold whichever side is wider. A mono main
    // bus with a stereo sidechain needs three channels, though only one comes out.
    const int bufferChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    // First buffer channel of the sidechain, which follows the main bus: 2 when the main input is
    // stereo.
    const int scOffset = scChannels > 0 ? plugin.getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    juce::AudioBuffer<float> buffer (bufferChannels, args.block);
    juce::MidiBuffer midi;

    for (juce::int64 pos = 0; pos < length;)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and then 488. The
        // buffer was allocated at full size, so setSize() below only changes its length and does
        // not reallocate.
        const int n = (int) juce::jmin ((juce::int64) args.block, length - pos);
        buffer.setSize (bufferChannels, n, false, false, true);
        // The buffer still holds the previous block's output. Clearing it keeps that from reaching
        // channels that neither file fills.
        buffer.clear();
        reader->read (buffer.getArrayOfWritePointers(), channels, pos, n);
        if (scReader != nullptr)
            scReader->read (buffer.getArrayOfWritePointers() + scOffset, scChannels, pos, n);
        // Set before processBlock(), because the plugin asks for the position while it processes.
        if (playHead != nullptr)
            playHead->setSamplePosition (pos);
        plugin.processBlock (buffer, midi);
        // The writer has as many channels as the input file and takes the first ones, so sidechain
        // channels in the buffer are not written. Nothing is trimmed for latency.
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return usage ("cannot write " + args.output.getFullPathName());
        pos += n;
    }

    plugin.releaseResources();
    // The plugin keeps a bare pointer, and playHead, declared after host, is destroyed before it.
    plugin.setPlayHead (nullptr);
    // Destroying the writer completes the WAV header and closes the file before success is
    // reported.
    writer.reset();
    std::printf ("rendered %lld samples, %d channel(s), %g Hz, %d setting(s)\n", (long long) length, channels, rate,
                 args.sets.size());
    return 0;
}

// getDoubleValue() returns 0 for text it cannot read, so the character test is what tells "abc",
// which gives no value, from a real "0".
std::optional<double> number (const juce::String& s)
{
    const auto t = s.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    return t.getDoubleValue();
}
} // namespace

int main (int argc, char* argv[])
{
    // Hosting needs JUCE's message manager. Being declared first, this outlives everything else in
    // main().
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto file = [&] (const juce::String& s) { return cwd.getChildFile (s); };

    // Indexing a StringArray out of range gives an empty string, so running without arguments is
    // harmless here and ends at the usage message below.
    if (args[0] == "--generate")
    {
        double seconds = 2.0, rate = 48000.0;
        int channels = 2;
        juce::File out;
        for (int i = 1; i < args.size(); ++i)
        {
            // Advances the loop's own index, so the value is not taken for the next argument. If
            // it is missing, number() gets an empty string and the option is reported as bad.
            const auto value = [&] { return number (args[++i]); };
            if (args[i] == "--seconds") { auto v = value(); if (! v || *v <= 0) return usage ("bad --seconds"); seconds = *v; }
            else if (args[i] == "--rate") { auto v = value(); if (! v || *v < 8000) return usage ("bad --rate"); rate = *v; }
            else if (args[i] == "--channels") { auto v = value(); if (! v || (*v != 1 && *v != 2)) return usage ("bad --channels"); channels = (int) *v; }
            else if (out == juce::File()) out = file (args[i]);
            else return usage ("unexpected '" + args[i] + "'");
        }
        if (out == juce::File())
            return usage ("--generate needs OUT.wav");
        return generate (out, seconds, rate, channels) ? 0 : usage ("cannot write " + out.getFullPathName());
    }

    if (args[0] == "--check")
        return args.size() == 2 ? check (file (args[1])) : usage ("--check needs MODULE");

    RenderArgs r;
    juce::StringArray positional;
    // Starts at 0 because this form has no mode word: the first argument may already be MODULE.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Each option with a value requires a following argument. If it is last, it falls through
        // to the "--" test and is reported as unknown. A value such as -4 after --ppq is consumed
        // here, so it is never examined as an option.
        if (a == "--set" && i + 1 < args.size()) r.sets.add (args[++i]);
        else if (a == "--block" && i + 1 < args.size()) { auto v = number (args[++i]); if (! v || *v < 1) return usage ("bad --block"); r.block = (int) *v; }
        else if (a == "--bpm" && i + 1 < args.size()) { r.bpm = number (args[++i]); if (! r.bpm || *r.bpm <= 0) return usage ("bad --bpm"); }
        else if (a == "--ppq" && i + 1 < args.size()) { auto v = number (args[++i]); if (! v) return usage ("bad --ppq"); r.ppq = *v; }
        else if (a == "--playing") r.playing = true;
        else if (a == "--sidechain" && i + 1 < args.size()) r.sidechain = file (args[++i]);
        else if (a.startsWith ("--")) return usage ("unknown option '" + a + "'");
        else positional.add (a);
    }
    // Options may stand anywhere between the three names; only the order of the names themselves
    // counts.
    if (positional.size() != 3)
        return usage ("usage: brakkor-vst3-host MODULE [--block N] [--bpm B [--ppq P] [--playing]] "
                      "[--sidechain SC.wav] [--set ID=VALUE]... IN.wav OUT.wav");
    r.bundle = file (positional[0]);
    r.input = file (positional[1]);
    r.output = file (positional[2]);
    return render (r);
}
