// What the DAW tests need beside Ardour itself:
//   daw-helper values VST3|LV2 [--state FILE] [--preset NAME|INDEX] [--set ID=VALUE]...
//       one line per parameter as Ardour names and scales it: VST3 INDEX|NAME|VALUE with the
//       normalised value (0 to 1), LV2 PORT|NAME|VALUE with the plain value; the settings
//       are applied as brakkor-render applies them
//   daw-helper vstpreset STATE FACTORY.vstpreset OUT.vstpreset
//       a VST3 preset file holding the saved state STATE (as brakkor-render --save-state writes
//       it), for the component whose class id the factory preset file names
//   daw-helper window-spots FACTOR
//       where a player clicks, in the window at its first size and scale 1 (pixels from its top
//       left), to set FACTOR while playing on the QUALITY board: "click X Y" for the EFFECTS
//       button, then for the board's segment in the effects view
//   daw-helper name-area
//       where the window at its first size shows the current preset's name and mark: "X Y W H"
//   daw-helper same-area A.ppm B.ppm X Y W H
//       whether two pictures of the window (as the VST3 window player writes them) hold the same
//       pixels in that area: exit 0, or 1 with the number of pixels that differ
//   daw-helper clip OUT.wav CHANNELS SECONDS RATE plucks|bursts|tone
//       a 32-bit float test signal: bass plucks, or loud bursts in silence for a sidechain, or a
//       click at 0.2 s and the aliasing test tone (2637 Hz, amplitude 0.5) from 0.5 s on
//   daw-helper fill SOURCE.wav CLIP.wav CHANNEL
//       overwrites the samples of one of Ardour's mono float sources with one channel of CLIP
//   daw-helper widen MONO.wav STEREO.wav
//       the mono clip on both channels, as Ardour feeds a mono track to a stereo plug-in
//   daw-helper first-difference A.wav B.wav
//       the first frame at which a channel of A differs from B by more than 1e-6, or -1
//   daw-helper state-values STATE.ttl
//       the values (as "values LV2" prints them) of the saved state in an LV2 state file that
//       Ardour wrote for the plug-in
//   daw-helper state-quality STATE.ttl
//       the oversampling settings of that saved state: "PLAYING OFFLINE linear-phase|low-latency"
//   daw-helper session-quality SESSION.ardour
//       the same of the VST3 plug-in's state that Ardour keeps in the session file
//   daw-helper set-quality STATE.ttl PLAYING OFFLINE linear-phase|low-latency
//       writes the oversampling settings (OFFLINE 0: the same as playing) into that saved state
//   daw-helper aliasing PLAIN.wav OVERSAMPLED.wav
//       of two renders of a "tone" clip: the lag (-300 to 300 samples) at which the click's
//       response in OVERSAMPLED best matches PLAIN's, and the inharmonic share of the tone in
//       each (dB, from 1.2 s on): "LAG PLAIN_DB OVERSAMPLED_DB"

#include "Settings.h"
#include "Spectrum.h"
#include "editor/BrakkorEditor.h"
#include "editor/PresetBrowser.h"
#include "editor/QualityBoard.h"
#include "processor/BrakkorProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "daw-helper: %s\n", message.toRawUTF8());
    return 2;
}

// 32-bit float: the framework's WAV writer stores 32 bits as IEEE float.
int writeWav (const juce::File& out, const juce::AudioBuffer<float>& samples, double rate)
{
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (out.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream == nullptr ? nullptr
                          : juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + out.getFullPathName());
    stream.release();
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()) ? 0 : fail ("cannot write " + out.getFullPathName());
}

void printParameters (BrakkorProcessor& processor, bool vst3);

// The LV2 bundle's settings follow its audio, event, latency, free-wheeling and enabled ports.
constexpr int lv2FirstSettingPort = 11;

int printValues (const juce::StringArray& args)
{
    const bool vst3 = args[0] == "VST3";
    if (! vst3 && args[0] != "LV2")
        return fail ("values needs VST3 or LV2");

    RenderOptions options;
    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--preset" && i + 1 < args.size())
            options.preset = args[++i];
        else if (args[i] == "--state" && i + 1 < args.size())
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--set" && i + 1 < args.size() && args[i + 1].containsChar ('='))
        {
            const auto& s = args[++i];
            options.settings.push_back ({ s.upToFirstOccurrenceOf ("=", false, false), s.fromFirstOccurrenceOf ("=", false, false) });
        }
        else
            return fail ("unexpected " + args[i]);
    }

    BrakkorProcessor processor;
    if (auto error = applySettings (processor, options); error.isNotEmpty())
        return fail (error);
    printParameters (processor, vst3);
    return 0;
}

void printParameters (BrakkorProcessor& processor, bool vst3)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto plain = ranged->convertFrom0to1 (ranged->getValue());
        if (vst3)
            std::printf ("%d|%s|%.9g\n", ranged->getParameterIndex(), ranged->getName (100).toRawUTF8(),
                         (double) ranged->getValue());
        else
        {
            // A port shows the default as the description gives it (1 for a trim), where the
            // parameter's own conversion gives a neighbour (0.99999994).
            const auto& range = ranged->getNormalisableRange();
            const auto def = parametertable::rows[ranged->getParameterIndex()].defaultValue;
            const auto shown = std::abs (plain - def) <= (range.end - range.start) * 1.0e-6f ? def : plain;
            std::printf ("%d|%s|%.9g\n", lv2FirstSettingPort + ranged->getParameterIndex(),
                         ranged->getName (100).toRawUTF8(), (double) shown);
        }
    }
}

// The LV2 state keeps the saved state as one string in the framework's Base64 form.
int printStateValues (const juce::File& stateFile)
{
    const auto text = stateFile.loadFileAsString();
    const auto key = text.indexOf (":StateString>");
    const auto open = text.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    if (key < 0 || close < 0)
        return fail ("no saved state in " + stateFile.getFullPathName());

    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (text.substring (open + 1, close)))
        return fail ("the saved state in " + stateFile.getFullPathName() + " does not decode");
    BrakkorProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    printParameters (processor, false);
    return 0;
}

juce::String stateTextIn (const juce::String& ttl, int& open, int& close)
{
    const auto key = ttl.indexOf (":StateString>");
    open = ttl.indexOfChar (key, '"');
    close = open < 0 ? -1 : ttl.indexOfChar (open + 1, '"');
    return key < 0 || close < 0 ? juce::String() : ttl.substring (open + 1, close);
}

int printQuality (BrakkorProcessor& processor)
{
    const auto settings = processor.getQualitySettings();
    std::printf ("%d %d %s\n", settings.playing, settings.offline,
                 settings.filters == quality::Filters::lowLatency ? "low-latency" : "linear-phase");
    return 0;
}

int printStateQuality (const juce::File& stateFile)
{
    int open = -1, close = -1;
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (stateTextIn (stateFile.loadFileAsString(), open, close)) || state.isEmpty())
        return fail ("no saved state in " + stateFile.getFullPathName());
    BrakkorProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return printQuality (processor);
}

// Ardour keeps a VST3 plug-in's state as a base-64 "chunk" in the preset file layout, whose
// chunk list names the component's state ("Comp").
int printSessionQuality (const juce::File& sessionFile)
{
    const auto session = juce::XmlDocument::parse (sessionFile);
    const juce::XmlElement* chunk = nullptr;
    std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
            if (chunk == nullptr)
                child->hasTagName ("chunk") ? (void) (chunk = child) : find (*child);
    };
    if (session != nullptr)
        find (*session);
    juce::MemoryOutputStream decoded;
    if (chunk == nullptr || ! juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()))
        return fail ("no plug-in state in " + sessionFile.getFullPathName());
    const auto* bytes = static_cast<const char*> (decoded.getData());
    const auto size = (juce::int64) decoded.getDataSize();
    const auto int64At = [&] (juce::int64 at) { return at + 8 <= size ? (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + at) : -1; };
    const auto list = int64At (40);
    if (size < 48 || std::memcmp (bytes, "VST3", 4) != 0 || list < 48 || list + 8 > size || std::memcmp (bytes + list, "List", 4) != 0)
        return fail ("the plug-in state in " + sessionFile.getFullPathName() + " is no preset layout");
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + list + 4);
    for (int i = 0; i < count; ++i)
    {
        const auto entry = list + 8 + (juce::int64) i * 20;
        const auto offset = int64At (entry + 4), length = int64At (entry + 12);
        if (entry + 20 <= size && std::memcmp (bytes + entry, "Comp", 4) == 0 && offset >= 0 && length > 0 && offset + length <= size)
        {
            BrakkorProcessor processor;
            processor.setStateInformation (bytes + offset, (int) length);
            return printQuality (processor);
        }
    }
    return fail ("the plug-in state in " + sessionFile.getFullPathName() + " has no component state");
}

int setQuality (const juce::StringArray& args)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto ttl = file.loadFileAsString();
    int open = -1, close = -1;
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (stateTextIn (ttl, open, close)) || state.isEmpty())
        return fail ("no saved state in " + file.getFullPathName());

    BrakkorProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    quality::Settings settings;
    settings.playing = args[1].getIntValue();
    settings.offline = args[2].getIntValue();
    settings.filters = args[3] == "low-latency" ? quality::Filters::lowLatency : quality::Filters::linearPhase;
    if (! quality::isSupportedFactor (settings.playing) || (settings.offline != 0 && ! quality::isSupportedFactor (settings.offline)))
        return fail ("set-quality needs factors of 1, 2, 4 or 8");
    processor.setQualitySettings (settings);
    processor.getStateInformation (state);
    const auto written = ttl.substring (0, open + 1) + state.toBase64Encoding() + ttl.substring (close);
    return file.replaceWithText (written) ? 0 : fail ("cannot write " + file.getFullPathName());
}

int compareAliasing (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::AudioBuffer<float> wavs[2];
    double rate = 48000.0;
    for (int k = 0; k < 2; ++k)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (cwd.getChildFile (args[k]).createInputStream().release(), true));
        constexpr int needed = (int) (1.2 * 48000) + (1 << 15);
        if (reader == nullptr || reader->lengthInSamples < needed)
            return fail ("cannot read " + args[k] + " (or it is shorter than the analysis)");
        rate = reader->sampleRate;
        wavs[k].setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&wavs[k], 0, wavs[k].getNumSamples(), 0, true, true);
    }

    // The click's response: 0.15 to 0.45 s, before the tone starts.
    const int from = (int) (0.15 * rate), to = (int) (0.45 * rate);
    const auto correlation = [&] (int lag)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) wavs[0].getSample (0, i) * wavs[1].getSample (0, i + lag);
        return sum;
    };
    int best = 0;
    for (int lag = -300; lag <= 300; ++lag)
        if (correlation (lag) > correlation (best))
            best = lag;

    double db[2];
    for (int k = 0; k < 2; ++k)
        db[k] = analysis::inharmonicShareDb (analysis::powerSpectrum (wavs[k].getReadPointer (0) + (int) (1.2 * rate), 1 << 15),
                                             rate, 2637.0);
    std::printf ("%d %.1f %.1f\n", best, db[0], db[1]);
    return 0;
}

// The preset file layout every VST3 host reads: "VST3", version 1, the component's class id as 32
// characters, the offset of the chunk list; the component state; the list naming it ("Comp").
int writeVstPreset (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::MemoryBlock state, factory;
    if (! cwd.getChildFile (args[0]).loadFileAsData (state) || state.isEmpty())
        return fail ("cannot read " + args[0]);
    if (! cwd.getChildFile (args[1]).loadFileAsData (factory) || factory.getSize() < 40
        || std::memcmp (factory.getData(), "VST3", 4) != 0)
        return fail (args[1] + " is not a VST3 preset file");

    juce::MemoryOutputStream out;
    out.write (factory.getData(), 40);
    const juce::int64 stateOffset = 48;
    out.writeInt64 (stateOffset + (juce::int64) state.getSize());
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (stateOffset);
    out.writeInt64 ((juce::int64) state.getSize());
    const auto file = cwd.getChildFile (args[2]);
    return file.replaceWithData (out.getData(), out.getDataSize()) ? 0 : fail ("cannot write " + file.getFullPathName());
}

template <typename Wanted>
Wanted* findIn (juce::Component& within, std::function<bool (Wanted&)> matches)
{
    if (auto* found = dynamic_cast<Wanted*> (&within); found != nullptr && matches (*found))
        return found;
    for (auto* child : within.getChildren())
        if (auto* found = findIn<Wanted> (*child, matches))
            return found;
    return nullptr;
}

int printWindowSpots (const juce::StringArray& args)
{
    const int factors[] = { 1, 2, 4, 8 };
    const auto segment = (int) (std::find (std::begin (factors), std::end (factors), args[0].getIntValue()) - std::begin (factors));
    if (segment >= 4)
        return fail ("window-spots needs a factor of 1, 2, 4 or 8");
    BrakkorProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* effects = findIn<juce::Button> (*editor, [] (auto& b) { return b.getButtonText() == "EFFECTS"; });
    if (effects == nullptr)
        return fail ("the window has no EFFECTS button");
    const auto spot = [&] (juce::Component& c, juce::Point<int> at)
    {
        const auto p = editor->getLocalPoint (&c, at);
        std::printf ("click %d %d\n", p.x, p.y);
    };
    spot (*effects, effects->getLocalBounds().getCentre());
    effects->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    auto* board = findIn<QualityBoard> (*editor, [] (auto&) { return true; });
    if (board == nullptr || board->getRow (0).getWidth() <= 0)
        return fail ("the effects view shows no QUALITY board");
    auto& playing = board->getRow (0);
    spot (playing, playing.getSegmentBounds (segment).getCentre());
    processor.editorBeingDeleted (editor.get());
    return 0;
}

int printNameArea()
{
    BrakkorProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* name = findIn<PresetNameDisplay> (*editor, [] (auto&) { return true; });
    if (name == nullptr)
        return fail ("the window shows no preset name");
    const auto area = editor->getLocalArea (name, name->getLocalBounds());
    std::printf ("%d %d %d %d\n", area.getX(), area.getY(), area.getWidth(), area.getHeight());
    processor.editorBeingDeleted (editor.get());
    return 0;
}

// A binary PPM ("P6", 8 bits) as the window player writes it: its width, height and pixels.
bool readPpm (const juce::File& file, int& width, int& height, juce::MemoryBlock& pixels)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const juce::String header (static_cast<const char*> (bytes.getData()), juce::jmin ((size_t) 32, bytes.getSize()));
    auto fields = juce::StringArray::fromTokens (header, " \n", "");
    fields.removeEmptyStrings();
    if (fields.size() < 4 || fields[0] != "P6" || fields[3].getIntValue() != 255)
        return false;
    width = fields[1].getIntValue();
    height = fields[2].getIntValue();
    const auto start = (size_t) header.indexOf ("255\n") + 4;
    if (width <= 0 || height <= 0 || bytes.getSize() != start + (size_t) width * (size_t) height * 3)
        return false;
    pixels.replaceAll (static_cast<const char*> (bytes.getData()) + start, bytes.getSize() - start);
    return true;
}

int compareArea (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    int w[2] {}, h[2] {};
    juce::MemoryBlock pixels[2];
    for (int k = 0; k < 2; ++k)
        if (! readPpm (cwd.getChildFile (args[k]), w[k], h[k], pixels[k]))
            return fail ("cannot read " + args[k] + " as a PPM picture");
    const int x = args[2].getIntValue(), y = args[3].getIntValue(), aw = args[4].getIntValue(), ah = args[5].getIntValue();
    if (x < 0 || y < 0 || aw <= 0 || ah <= 0 || x + aw > juce::jmin (w[0], w[1]) || y + ah > juce::jmin (h[0], h[1]))
        return fail ("the area lies outside the pictures");
    int differing = 0;
    for (int row = y; row < y + ah; ++row)
        for (int column = x; column < x + aw; ++column)
            if (std::memcmp (static_cast<const char*> (pixels[0].getData()) + ((size_t) row * (size_t) w[0] + (size_t) column) * 3,
                             static_cast<const char*> (pixels[1].getData()) + ((size_t) row * (size_t) w[1] + (size_t) column) * 3, 3)
                != 0)
                ++differing;
    std::printf ("%d pixels differ\n", differing);
    return differing == 0 ? 0 : 1;
}

int widen (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::unique_ptr<juce::AudioFormatReader> mono (
        juce::WavAudioFormat().createReaderFor (cwd.getChildFile (args[0]).createInputStream().release(), true));
    if (mono == nullptr || mono->numChannels != 1)
        return fail ("cannot read " + args[0] + " as a mono WAV");
    juce::AudioBuffer<float> both (2, (int) mono->lengthInSamples);
    mono->read (&both, 0, both.getNumSamples(), 0, true, false);
    both.copyFrom (1, 0, both, 0, 0, both.getNumSamples());
    return writeWav (cwd.getChildFile (args[1]), both, mono->sampleRate);
}

int firstDifference (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::AudioBuffer<float> files[2];
    for (int f = 0; f < 2; ++f)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (cwd.getChildFile (args[f]).createInputStream().release(), true));
        if (reader == nullptr || reader->lengthInSamples > (1 << 26))
            return fail ("cannot read " + args[f]);
        files[f].setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&files[f], 0, files[f].getNumSamples(), 0, true, true);
    }
    if (files[0].getNumChannels() != files[1].getNumChannels() || files[0].getNumSamples() != files[1].getNumSamples())
        return fail (args[0] + " and " + args[1] + " differ in shape");
    for (int i = 0; i < files[0].getNumSamples(); ++i)
        for (int c = 0; c < files[0].getNumChannels(); ++c)
            if (std::abs (files[0].getSample (c, i) - files[1].getSample (c, i)) > 1.0e-6f)
            {
                std::printf ("%d\n", i);
                return 0;
            }
    std::printf ("-1\n");
    return 0;
}

int writeClip (const juce::StringArray& args)
{
    const auto channels = args[1].getIntValue();
    const auto seconds = args[2].getDoubleValue();
    const auto rate = args[3].getDoubleValue();
    const bool bursts = args[4] == "bursts", tone = args[4] == "tone";
    if (channels < 1 || channels > 2 || seconds <= 0.0 || rate < 8000.0 || (! bursts && ! tone && args[4] != "plucks"))
        return fail ("clip needs OUT.wav 1|2 SECONDS RATE plucks|bursts|tone");

    const auto length = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> clip (channels, length);
    const double notes[] = { 41.2, 55.0, 61.7, 82.4 };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double x = 0.0;
        if (tone)
        {
            if (i == (int) (0.2 * rate))
                x = 0.8;
            else if (t >= 0.5)
                x = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 2637.0 * t);
        }
        else if (bursts)
        {
            // 60 ms of a 180 Hz tone every quarter second, after a silent first tenth.
            const double inCycle = std::fmod (t - 0.1, 0.25);
            if (t >= 0.1 && inCycle < 0.06)
                x = 0.8 * std::sin (juce::MathConstants<double>::twoPi * 180.0 * t);
        }
        else
        {
            const double hz = notes[(int) (t / 0.25) % 4];
            const double u = std::fmod (t, 0.25);
            for (int h = 1; h <= 6; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * hz * h * u) * std::exp (-u * (3.0 + 4.0 * h)) / h;
            x *= 0.5;
        }
        for (int c = 0; c < channels; ++c)
            clip.setSample (c, i, (float) (x * (c == 0 || tone ? 1.0 : 0.8)));
    }

    return writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), clip, rate);
}

// Ardour's sources are plain mono 32-bit float WAVs; the samples go over the ones it wrote.
int fillSource (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (args[0]);
    const auto channel = args[2].getIntValue();

    std::unique_ptr<juce::AudioFormatReader> clip (
        juce::WavAudioFormat().createReaderFor (cwd.getChildFile (args[1]).createInputStream().release(), true));
    if (clip == nullptr || channel < 0 || channel >= (int) clip->numChannels)
        return fail ("cannot read channel " + args[2] + " of " + args[1]);

    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes) || bytes.getSize() < 12 || bytes.getSize() > (size_t) 1 << 30)
        return fail ("cannot read " + source.getFullPathName());
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto u32 = [&] (size_t at) { return juce::ByteOrder::littleEndianInt (data + at); };
    const auto u16 = [&] (size_t at) { return juce::ByteOrder::littleEndianShort (data + at); };
    if (juce::String (data, 4) != "RIFF" || juce::String (data + 8, 4) != "WAVE")
        return fail (source.getFullPathName() + " is not a WAV file");

    bool floatMono = false;
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const juce::String id (data + at, 4);
        const size_t size = u32 (at + 4);
        if (size > bytes.getSize() - at - 8)
            break;
        if (id == "fmt " && size >= 16)
            floatMono = u16 (at + 8) == 3 && u16 (at + 10) == 1 && u16 (at + 22) == 32;
        if (id == "data")
        {
            if (! floatMono)
                return fail (source.getFullPathName() + " is not a mono float WAV");
            if (size != (size_t) clip->lengthInSamples * 4)
                return fail (source.getFullPathName() + " holds " + juce::String ((juce::int64) size / 4)
                             + " samples, the clip " + juce::String (clip->lengthInSamples));
            juce::AudioBuffer<float> samples ((int) clip->numChannels, (int) clip->lengthInSamples);
            clip->read (&samples, 0, samples.getNumSamples(), 0, true, true);
            auto* target = static_cast<char*> (bytes.getData()) + at + 8;
            for (int i = 0; i < samples.getNumSamples(); ++i)
            {
                const auto v = samples.getSample (channel, i);
                uint32_t word;
                std::memcpy (&word, &v, 4);
                word = juce::ByteOrder::swapIfBigEndian (word);
                std::memcpy (target + 4 * (size_t) i, &word, 4);
            }
            return source.replaceWithData (bytes.getData(), bytes.getSize()) ? 0 : fail ("cannot write " + source.getFullPathName());
        }
        at += 8 + size + (size & 1);
    }
    return fail (source.getFullPathName() + " has no data");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const juce::String command = argc > 1 ? argv[1] : "";

    if (command == "values" && args.size() >= 1)
        return printValues (args);
    if (command == "window-spots" && args.size() == 1)
        return printWindowSpots (args);
    if (command == "name-area" && args.isEmpty())
        return printNameArea();
    if (command == "same-area" && args.size() == 6)
        return compareArea (args);
    if (command == "clip" && args.size() == 5)
        return writeClip (args);
    if (command == "fill" && args.size() == 3)
        return fillSource (args);
    if (command == "vstpreset" && args.size() == 3)
        return writeVstPreset (args);
    if (command == "widen" && args.size() == 2)
        return widen (args);
    if (command == "first-difference" && args.size() == 2)
        return firstDifference (args);
    if (command == "state-values" && args.size() == 1)
        return printStateValues (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    if (command == "state-quality" && args.size() == 1)
        return printStateQuality (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    if (command == "session-quality" && args.size() == 1)
        return printSessionQuality (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    if (command == "set-quality" && args.size() == 4)
        return setQuality (args);
    if (command == "aliasing" && args.size() == 2)
        return compareAliasing (args);
    return fail ("usage: daw-helper values|vstpreset|window-spots|name-area|same-area|clip|fill|widen|first-difference|state-values|state-quality|session-quality|set-quality|aliasing ... (see the source)");
}
