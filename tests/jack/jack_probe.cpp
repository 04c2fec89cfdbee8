// Helper of the live JACK tests: writes and reads the standalone program's settings file and
// judges the audio that was recorded from the program's JACK ports.
//
//   jack_probe seed ID=VALUE...
//       Prints a "filterState" text that holds only the given parameters.
//   jack_probe check-settings FILE [--device-type T] [--setting KEY=VAL]... [--rewritten KEY]
//                             [ID=VALUE]...
//       Checks a settings file written by the program: its "filterState" must be a complete
//       state (every parameter once, nothing else), with the given values and defaults for the
//       rest.
//   jack_probe send-midi [--wait-connected] PORT EVENT...
//       Connects its JACK MIDI output "brakkor-midi-probe:out" to PORT (or, told to wait, waits
//       until PORT's program connects it) and sends each EVENT (hexadecimal bytes, "c0 03") in a
//       JACK cycle of its own, then waits until every one has gone out.
//   jack_probe check-signal WAV
//   jack_probe check-processed WAV
//       Channel 0 of WAV is the test signal as it left the player, channels 1 and up are the
//       program's outputs, recorded in the same JACK cycles.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/BrakkorProcessor.h"
#include "processor/SavedState.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace
{
// Returns the exit code of a failed check, so that callers can write "return fail (...)".
int fail (const juce::String& message)
{
    std::fprintf (stderr, "FAIL: %s\n", message.toRawUTF8());
    return 1;
}

// Splits at the first "=", so a value may hold more of them or be empty: "a=b=c" gives "a" and
// "b=c". Text without "=" or with nothing before it is refused, and key and value are then left
// untouched.
bool parseAssignment (const juce::String& text, juce::String& key, juce::String& value)
{
    if (! text.containsChar ('=') || text.startsWithChar ('='))
        return false;
    key = text.upToFirstOccurrenceOf ("=", false, false);
    value = text.fromFirstOccurrenceOf ("=", false, false);
    return true;
}

// Builds the same kind of state that check-settings reads back, but with only the given
// parameters. The ids and values go in as text, without a check that such a parameter exists.
int seed (const juce::StringArray& args)
{
    juce::XmlElement state ("PARAMS");
    for (auto& arg : args)
    {
        juce::String id, value;
        if (! parseAssignment (arg, id, value))
            return fail ("not ID=VALUE: " + arg);
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    // This is JUCE's own text form of a memory block, with the size in front, not standard
    // base-64. It has to be read with fromBase64Encoding.
    std::printf ("%s\n", block.toBase64Encoding().toRawUTF8());
    return 0;
}

// The settings file as the framework's properties file stores it: <PROPERTIES> with one
// <VALUE name=...> per key, holding either a "val" attribute or one XML child.
struct SettingsFile
{
    // Owns the whole tree; the elements that find() returns point into it and are valid only as
    // long as it lives.
    std::unique_ptr<juce::XmlElement> root;

    // Gives the first entry with this name, or null when there is none or the file could not be
    // parsed.
    juce::XmlElement* find (const juce::String& key) const
    {
        if (root == nullptr)
            return nullptr;
        for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value;
        return nullptr;
    }
};

// Works in two steps: the arguments are checked against the file or collected as expected values,
// then the saved state is compared with those values and the defaults. Input that makes further
// checks pointless ends the run through fail(), while a plain mismatch goes through report(), so
// that one run shows all of them.
int checkSettings (const juce::StringArray& args)
{
    if (args.isEmpty())
        return fail ("check-settings needs a file");

    const juce::File file (args[0]);
    SettingsFile settings { juce::XmlDocument::parse (file) };
    if (settings.root == nullptr || ! settings.root->hasTagName ("PROPERTIES"))
        return fail ("not a settings file: " + file.getFullPathName());

    std::map<juce::String, float> expected;
    int failures = 0;
    auto report = [&failures] (const juce::String& message)
    {
        std::fprintf (stderr, "FAIL: %s\n", message.toRawUTF8());
        ++failures;
    };

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An option that comes last, without its value, matches none of these branches. It ends up
        // in the final one, where it has no "=" and is refused as an unknown argument.
        if (arg == "--device-type" && i + 1 < args.size())
        {
            const auto wanted = args[++i];
            auto* value = settings.find ("audioSetup");
            // A missing entry or a missing child gives an empty type, which is then reported as a
            // mismatch.
            auto* setup = value != nullptr ? value->getChildByName ("DEVICESETUP") : nullptr;
            const auto type = setup != nullptr ? setup->getStringAttribute ("deviceType") : juce::String();
            if (type != wanted)
                report ("audioSetup device type is \"" + type + "\", expected \"" + wanted + "\"");
        }
        else if (arg == "--setting" && i + 1 < args.size())
        {
            juce::String key, wanted;
            if (! parseAssignment (args[++i], key, wanted))
                return fail ("not KEY=VALUE: " + args[i]);
            // The value is compared as text, so "1" and "1.0" count as different.
            auto* value = settings.find (key);
            if (value == nullptr)
                report ("setting \"" + key + "\" is missing");
            else if (value->getStringAttribute ("val") != wanted)
                report ("setting \"" + key + "\" is \"" + value->getStringAttribute ("val")
                        + "\", expected \"" + wanted + "\"");
        }
        else if (arg == "--rewritten" && i + 1 < args.size())
        {
            // A key the test removed before the run: the program wrote the file again if it is back.
            const auto key = args[++i];
            if (settings.find (key) == nullptr)
                report ("the program did not write the settings file on quit (\"" + key + "\" is missing)");
        }
        else
        {
            juce::String id, value;
            if (! parseAssignment (arg, id, value))
                return fail ("unknown argument: " + arg);
            // When an id is given twice, the last value counts. Whether the id exists is checked
            // further down, once the parameter list is known.
            expected[id] = value.getFloatValue();
        }
    }

    auto* stateValue = settings.find ("filterState");
    if (stateValue == nullptr)
        return fail ("the settings file holds no \"filterState\"");

    juce::MemoryBlock block;
    // An empty block is refused as well, because it holds no state to compare.
    if (! block.fromBase64Encoding (stateValue->getStringAttribute ("val")) || block.getSize() == 0)
        return fail ("\"filterState\" is not a base-64 state block");

    const auto state = savedstate::readSavedState (block.getData(), (int) block.getSize());
    if (! state.isValid())
        return fail ("\"filterState\" does not hold a saved state");

    std::map<juce::String, float> saved;
    for (const auto& param : state)
    {
        if (! param.hasType ("PARAM"))
            continue;
        const auto id = param.getProperty ("id").toString();
        // A repeated id is reported and the later value replaces the earlier one, so the
        // comparison below still has one value for each id.
        if (saved.count (id) != 0)
            report ("parameter \"" + id + "\" is saved twice");
        saved[id] = (float) (double) param.getProperty ("value");
    }

    // A fresh processor supplies the list of parameters and their defaults, so this check needs no
    // list of its own that would have to follow every new parameter.
    BrakkorProcessor reference;
    std::map<juce::String, float> defaults;
    // getDefaultValue() lies between 0 and 1, while the state is compared in the parameter's own
    // units, so the default is converted first.
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            defaults[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getDefaultValue());

    // A wrong id here is a mistake in the command line, not in the program under test, so it stops
    // the run before any comparison.
    for (auto& [id, value] : expected)
        if (defaults.count (id) == 0)
            return fail ("no parameter has the id \"" + id + "\"");

    // Goes through the processor's parameters, not the saved ones, so that a parameter missing
    // from the state is noticed. The loop after it looks the other way, for saved ids the
    // processor does not know.
    for (auto& [id, defaultValue] : defaults)
    {
        const auto it = saved.find (id);
        if (it == saved.end())
        {
            report ("parameter \"" + id + "\" is not in the saved state");
            continue;
        }
        const bool isExpected = expected.count (id) != 0;
        const auto wanted = isExpected ? expected[id] : defaultValue;
        // The tolerance is 0.0001 for values up to 1 and grows with larger ones: a wanted value of
        // 1000 may be off by 0.1. This absorbs the rounding of the conversions between units and
        // text.
        if (std::abs (it->second - wanted) > 1.0e-4f * std::max (1.0f, std::abs (wanted)))
            report ("parameter \"" + id + "\" is " + juce::String (it->second) + ", expected "
                    + juce::String (wanted) + (isExpected ? "" : " (its default)"));
    }
    for (auto& [id, value] : saved)
        if (defaults.count (id) == 0)
            report ("the saved state holds an unknown parameter \"" + id + "\"");

    if (failures > 0)
        return 1;

    std::printf ("settings ok: %d parameters saved", (int) saved.size());
    // Every expected id is present in the saved map here: an unknown one has ended the run, and
    // one missing from the state has counted as a failure.
    for (auto& [id, value] : expected)
        std::printf (", %s = %g", id.toRawUTF8(), (double) saved[id]);
    std::printf ("\n");
    return 0;
}

// The samples of all channels and the point from which they are judged. The measuring functions
// rely on readRecording() having made sure that at least half a second follows that point.
struct Recording
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int start = 0;  // the first samples carry the start-up of the chain and are left out
};

// On failure returns false with the reason in error; rec may then be partly filled and must not be
// used.
bool readRecording (const juce::String& path, Recording& rec, juce::String& error)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, hence the release(); the flag has the stream deleted even
    // if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "cannot read the recording " + path;
        return false;
    }
    if (reader->numChannels < 2)
    {
        error = "the recording has " + juce::String (reader->numChannels)
                + " channel(s); expected the test signal and the program's outputs";
        return false;
    }
    rec.sampleRate = reader->sampleRate;
    rec.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&rec.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    // Leaves out a quarter of a second and asks for half a second more: at 48 kHz judging starts
    // at sample 12000 and the file needs at least 36000 samples.
    rec.start = (int) (0.25 * rec.sampleRate);
    if (rec.audio.getNumSamples() < rec.start + (int) (0.5 * rec.sampleRate))
    {
        error = "the recording is too short: " + juce::String (rec.audio.getNumSamples()) + " samples";
        return false;
    }
    return true;
}

// Gives the RMS level relative to full scale, so a sine that reaches 1.0 reads about -3 dB.
double levelDb (const Recording& rec, int channel)
{
    double sum = 0.0;
    const auto* x = rec.audio.getReadPointer (channel);
    const int n = rec.audio.getNumSamples();
    for (int i = rec.start; i < n; ++i)
        sum += (double) x[i] * x[i];
    const auto rms = std::sqrt (sum / (n - rec.start));
    // Digital silence has no logarithm; -400 stands in for it and stays below every threshold used
    // here.
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

// Level in 10 ms frames: the bursts of the tone as they come and go.
std::vector<double> envelope (const Recording& rec, int channel)
{
    // At 48 kHz a frame has 480 samples. A rest shorter than a frame at the end is dropped, as its
    // level would not compare with the others.
    const int frame = std::max (1, (int) (rec.sampleRate / 100.0));
    const auto* x = rec.audio.getReadPointer (channel);
    std::vector<double> env;
    for (int i = rec.start; i + frame <= rec.audio.getNumSamples(); i += frame)
    {
        double sum = 0.0;
        for (int k = 0; k < frame; ++k)
            sum += (double) x[i + k] * x[i + k];
        env.push_back (std::sqrt (sum / frame));
    }
    return env;
}

// Pearson correlation, from -1 to 1. The means are taken out and the result is scaled by both
// spreads, so neither gain nor a constant offset matters: 0, 1, 0, 1 against 0, 0.5, 0, 0.5 gives
// 1. Fewer than two values, or a series that never changes, give 0 instead of a division by zero.
double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    const auto n = std::min (a.size(), b.size());
    if (n < 2)
        return 0.0;
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= (double) n;
    mb /= (double) n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Checks that sound arrives at every output and that it comes from the test signal. The level is
// tested first and the correlation only for outputs that are loud enough, so an output fails at
// most once, and the loop goes on to show the figures of the rest.
int checkSignal (const juce::String& path)
{
    Recording rec;
    juce::String error;
    if (! readRecording (path, rec, error))
        return fail (error);

    const auto dry = levelDb (rec, 0);
    std::printf ("test signal: %.1f dBFS\n", dry);
    // Without a proper test signal the comparison below would blame the program for a fault in the
    // setup, so this ends the check.
    if (dry < -30.0)
        return fail ("the test signal did not reach the recorder");

    // Sound of its own (a hum, feedback, noise) would be there between the bursts as well.
    const auto dryEnvelope = envelope (rec, 0);
    int failures = 0;
    for (int c = 1; c < rec.audio.getNumChannels(); ++c)
    {
        const auto out = levelDb (rec, c);
        // The frames are compared at the same position, without making up for latency. A delay
        // much shorter than the bursts changes the result little.
        const auto follows = correlation (dryEnvelope, envelope (rec, c));
        std::printf ("output %d: %.1f dBFS, level follows the tone's bursts with correlation %.2f\n",
                     c, out, follows);
        if (out < -50.0)
        {
            std::fprintf (stderr, "FAIL: output %d is silent (%.1f dBFS)\n", c, out);
            ++failures;
        }
        else if (follows < 0.5)
        {
            std::fprintf (stderr, "FAIL: the level of output %d does not follow the tone (correlation %.2f)\n",
                          c, follows);
            ++failures;
        }
    }
    return failures > 0 ? 1 : 0;
}

// For each output, tries every delay up to maxLag and takes the gain that fits best in the
// least-squares sense. The share of the output's energy that this copy of the test signal leaves
// unexplained decides whether the output is dry.
int checkProcessed (const juce::String& path)
{
    Recording rec;
    juce::String error;
    if (! readRecording (path, rec, error))
        return fail (error);

    // The output counts as dry when, at some delay and gain, the test signal explains all but
    // 1 % of its energy. JACK runs player, program and recorder in one cycle, so a pass-through
    // shows up at delay 0; a few thousand samples leave room for any latency of the chain.
    const int maxLag = 2048;
    const int n = rec.audio.getNumSamples();
    const auto* x = rec.audio.getReadPointer (0);
    // The loop below reads x[i - lag] from rec.start on, so the part left out must be at least as
    // long as the largest delay. At 44.1 kHz it is 11025 samples against 2048.
    jassert (rec.start >= maxLag);

    int failures = 0;
    for (int c = 1; c < rec.audio.getNumChannels(); ++c)
    {
        const auto* y = rec.audio.getReadPointer (c);
        double yy = 0.0;
        for (int i = rec.start; i < n; ++i)
            yy += (double) y[i] * y[i];
        // A silent output is a failure of its own, and its zero energy would otherwise end up as a
        // divisor below.
        if (yy <= 0.0)
        {
            std::fprintf (stderr, "FAIL: output %d is silent\n", c);
            ++failures;
            continue;
        }

        // Starts at 1, where the test signal explains nothing of the output.
        double best = 1.0, bestGain = 0.0;
        int bestLag = 0;
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double xy = 0.0, xx = 0.0;
            for (int i = rec.start; i < n; ++i)
            {
                const double d = x[i - lag];
                xy += d * y[i];
                xx += d * d;
            }
            // The test signal is silent over this stretch, so no gain can be worked out for this
            // delay.
            if (xx <= 0.0)
                continue;
            // For an output at half the test signal, with xx = 4, xy = 2 and yy = 1, this is 1 - 4
            // / 4 = 0 and the gain is 2 / 4 = 0.5. An inverted copy gives 0 too, with a negative
            // gain, because xy is squared.
            const auto residual = 1.0 - (xy * xy) / (xx * yy);
            // Only a strictly smaller remainder replaces the best one, so of equal matches the
            // shortest delay is reported.
            if (residual < best)
            {
                best = residual;
                bestLag = lag;
                bestGain = xy / xx;
            }
        }

        // A perfect copy leaves 0, or a little less through rounding; the lower bound keeps the
        // logarithm finite, at -300 dB.
        const auto residualDb = 10.0 * std::log10 (std::max (best, 1.0e-30));
        std::printf ("output %d: closest copy of the test signal at delay %d, gain %.3f, leaves %.1f dB\n",
                     c, bestLag, bestGain, residualDb);
        // One hundredth of the energy is -20 dB in the line printed above.
        if (best < 0.01)
        {
            std::fprintf (stderr,
                          "FAIL: output %d is the dry test signal (delay %d samples, gain %.3f): "
                          "the program passed its input through unprocessed\n",
                          c, bestLag, bestGain);
            ++failures;
        }
    }
    return failures > 0 ? 1 : 0;
}

// A JACK MIDI source: one event every other cycle, from the cycle after the connection was made.
struct MidiSender
{
    // Filled before the client is activated and not changed afterwards, so the JACK thread can
    // read it without a lock.
    std::vector<std::vector<jack_midi_data_t>> events;
    jack_port_t* port = nullptr;
    // Set by the main thread once the port is connected; an event sent before that would reach
    // nobody.
    std::atomic<bool> connected { false };
    // Advanced only by the JACK callback and polled by the main thread. It is also the index of
    // the next event.
    std::atomic<size_t> sent { 0 };
    // Used only inside the callback, so it needs no atomic.
    int cycle = 0;

    // Runs on JACK's real-time thread once per cycle, so it takes no lock, allocates nothing and
    // reports its progress through the atomic alone.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<MidiSender*> (arg);
        void* buffer = jack_port_get_buffer (self.port, frames);
        // JACK wants a MIDI output buffer cleared in every cycle before anything is written, also
        // in cycles that send nothing.
        jack_midi_clear_buffer (buffer);
        const auto next = self.sent.load();
        // The cycle counter moves only when the port is connected and events are left, as the
        // conditions before it cut the test short. Three events therefore go out in cycles 0, 2
        // and 4 after the connection.
        if (self.connected && next < self.events.size() && (self.cycle++ % 2) == 0)
        {
            const auto& e = self.events[next];
            // If the event can't be written, the count stays and the same event is tried again two
            // cycles later.
            if (jack_midi_event_write (buffer, 0, e.data(), e.size()) == 0)
                self.sent = next + 1;
        }
        return 0;
    }
};

// Parses all events before it opens a client, so a typing error never leaves half a sequence sent.
// The callback holds a pointer to the local sender, so every return after it is installed must
// close the client first.
int sendMidi (const juce::StringArray& args)
{
    auto rest = args;
    // With no arguments at all, JUCE's array gives an empty string here, and the size check below
    // then refuses the call.
    const bool waitForConnection = rest[0] == "--wait-connected";
    if (waitForConnection)
        rest.remove (0);
    if (rest.size() < 2)
        return fail ("send-midi needs a port and at least one event");

    MidiSender sender;
    for (int i = 1; i < rest.size(); ++i)
    {
        std::vector<jack_midi_data_t> bytes;
        for (const auto& token : juce::StringArray::fromTokens (rest[i], " ", ""))
        {
            // A byte has one or two digits, so "c0 03" becomes 0xc0 and 0x03. Two spaces in a row
            // give an empty token, which is refused.
            if (token.isEmpty() || ! token.containsOnly ("0123456789abcdefABCDEF") || token.length() > 2)
                return fail ("not a hexadecimal byte: " + token);
            bytes.push_back ((jack_midi_data_t) token.getHexValue32());
        }
        if (bytes.empty())
            return fail ("an empty event");
        sender.events.push_back (std::move (bytes));
    }

    jack_status_t status {};
    // Fails when no server is running instead of starting one. JACK may alter the client name if
    // it is taken, which is why the connection below asks for the port's actual name.
    jack_client_t* client = jack_client_open ("brakkor-midi-probe", JackNoStartServer, &status);
    if (client == nullptr)
        return fail ("could not open a JACK client");
    sender.port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // The order matters: the callback uses the port, so the port comes first; the callback must be
    // set before activation; and ports can be connected only once the client is active.
    if (sender.port == nullptr || jack_set_process_callback (client, MidiSender::process, &sender) != 0
        || jack_activate (client) != 0)
    {
        jack_client_close (client);
        return fail ("could not set up the JACK MIDI output");
    }
    // One deadline covers both the wait for the connection and the sending, so the whole takes
    // little more than 20 seconds at worst.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    if (waitForConnection)
    {
        while (jack_port_connected_to (sender.port, rest[0].toRawUTF8()) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // The loop ends on a connection or on the deadline; asking again tells which of the two it
        // was.
        if (jack_port_connected_to (sender.port, rest[0].toRawUTF8()) == 0)
        {
            jack_client_close (client);
            return fail (rest[0] + " did not connect to this probe within 20 s");
        }
    }
    else if (jack_connect (client, jack_port_name (sender.port), rest[0].toRawUTF8()) != 0)
    {
        jack_client_close (client);
        return fail ("could not connect to " + rest[0]);
    }
    // From here on the callback sends; until now it has only cleared its buffer.
    sender.connected = true;

    while (sender.sent < sender.events.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // A few more cycles, so that the last event has been read at the other end.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    // Read before the client closes, and closing ends the callbacks before sender goes out of
    // scope.
    const auto sent = sender.sent.load();
    jack_client_close (client);

    if (sent < sender.events.size())
        return fail ("only " + juce::String ((int) sent) + " of " + juce::String ((int) sender.events.size()) + " events went out");
    std::printf ("sent %d MIDI events to %s\n", (int) sent, rest[0].toRawUTF8());
    return 0;
}
} // namespace

// Exit codes: 0 when a command succeeds, 1 when a check or an operation fails, 2 when the command
// line names no command that can run.
int main (int argc, char** argv)
{
    // Keeps JUCE's message manager alive until main returns; check-settings builds a complete
    // processor in this process.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    // Starts after the command itself, so args[0] is the first argument of the command.
    for (int i = 2; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    const juce::String command (argc > 1 ? argv[1] : "");

    if (command == "seed")
        return seed (args);
    if (command == "check-settings")
        return checkSettings (args);
    if (command == "send-midi")
        return sendMidi (args);
    // A wrong number of arguments falls through to the usage text, whereas the commands above
    // check their own arguments.
    if (command == "check-signal" && args.size() == 1)
        return checkSignal (args[0]);
    if (command == "check-processed" && args.size() == 1)
        return checkProcessed (args[0]);

    std::fprintf (stderr, "usage: %s seed|check-settings|send-midi|check-signal|check-processed ...\n", argv[0]);
    return 2;
}
