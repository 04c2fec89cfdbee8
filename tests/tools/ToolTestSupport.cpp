/*
 * Makes WAV files and test signals, runs a built program on them as a child process and gives back
 * its exit code and text, so that a test can set the program's results against a render done
 * in-process by renderLikeHost. writeWav and readWav put together and take apart the RIFF bytes
 * themselves, while renderLikeHost reads its input through JUCE. Trouble is reported as a gtest
 * failure and the helper then returns, so the calling test runs on and may get an empty buffer, a
 * NaN or an exit code of -1.
 */
#include "tools/ToolTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "processor/BrakkorProcessor.h"
#include "support/ProcessorTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this; runProgram hands it to the child, which so
// inherits the test's environment.
extern char** environ;

namespace tooltest
{
namespace
{
// writeInt and writeShort put the low byte first on any host, which is the order RIFF needs.
void putU32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }
void putU16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
juce::uint32 getU32 (const juce::uint8* p) { return (juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16 | (juce::uint32) p[3] << 24; }
int getU16 (const juce::uint8* p) { return p[0] | p[1] << 8; }

std::string readWhole (const juce::File& file) { return file.loadFileAsString().toStdString(); }
} // namespace

// `bits` must be a multiple of 8, since samples are written as whole bytes. Samples beyond +-1 are
// clipped in both formats, so a float file cannot carry overs.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits, int formatCode)
{
    const int channels = samples.getNumChannels();
    const int frames = samples.getNumSamples();
    const int bytesPerSample = bits / 8;
    const auto dataBytes = (juce::uint32) (frames * channels * bytesPerSample);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data chunk's header (8). The pad byte
    // counts here but not in the data chunk's own size: three mono 8-bit frames give a data size
    // of 3 and a RIFF size of 40.
    putU32 (out, 36 + dataBytes + (dataBytes & 1));
    out.write ("WAVEfmt ", 8);
    putU32 (out, 16);
    putU16 (out, formatCode);
    putU16 (out, channels);
    putU32 (out, (juce::uint32) sampleRate);
    putU32 (out, (juce::uint32) (sampleRate * channels * bytesPerSample));
    putU16 (out, channels * bytesPerSample);
    putU16 (out, bits);
    out.write ("data", 4);
    putU32 (out, dataBytes);

    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            // A NaN fails both comparisons in jlimit and so reaches a float file unchanged; the
            // not-finite cases of the wav-compare tests depend on that.
            const double x = juce::jlimit (-1.0, 1.0, (double) samples.getSample (c, i));
            if (formatCode == 3)
            {
                out.writeFloat ((float) x);
                continue;
            }
            // Full scale is 2^(bits-1) - 1, so +1 cannot overflow: at 16 bits 1.0 becomes 32767.
            // readWav divides by 32768, so it comes back as 0.99997 and a PCM round trip is close
            // but not exact.
            const auto full = (std::int64_t) std::llround (x * (double) ((1LL << (bits - 1)) - 1));
            // 8-bit WAV samples are unsigned around 128: -1, 0 and 1 are stored as 1, 128 and 255.
            const auto value = bits == 8 ? full + 128 : full;
            for (int b = 0; b < bytesPerSample; ++b)
                out.writeByte ((char) ((value >> (8 * b)) & 0xff));
        }
    }
    // RIFF chunks start on even offsets, so data of odd length is followed by a byte that its size
    // leaves out.
    if ((dataBytes & 1) != 0)
        out.writeByte (0);

    // ASSERT_TRUE needs a function returning void and leaves only this one; the caller carries on
    // after a failed write.
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// Walks the chunks first and decodes afterwards, so other chunks are skipped and fmt and data may
// come in either order.
Wav readWav (const juce::File& file)
{
    juce::MemoryBlock block;
    Wav wav;
    // The size test comes before the comparisons, which read the first 12 bytes.
    if (! file.loadFileAsData (block) || block.getSize() < 12
        || std::memcmp (block.getData(), "RIFF", 4) != 0 || std::memcmp (block.begin() + 8, "WAVE", 4) != 0)
    {
        ADD_FAILURE() << file.getFullPathName() << " is not a RIFF WAV file";
        return wav;
    }

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const size_t size = block.getSize();
    int channels = 0;
    const juce::uint8* data = nullptr;
    size_t dataBytes = 0;

    for (size_t pos = 12; pos + 8 <= size;)
    {
        const auto chunkSize = (size_t) getU32 (bytes + pos + 4);
        const auto* body = bytes + pos + 8;
        if (std::memcmp (bytes + pos, "fmt ", 4) == 0)
        {
            wav.formatCode = getU16 (body);
            channels = getU16 (body + 2);
            wav.sampleRate = getU32 (body + 4);
            wav.bitsPerSample = getU16 (body + 14);
            // In the extensible layout the sub-format follows 24 bytes of other fields, hence a
            // chunk of at least 40 bytes.
            if (wav.formatCode == 0xfffe && chunkSize >= 40)
                wav.formatCode = getU16 (body + 24); // the sub-format's leading code
        }
        else if (std::memcmp (bytes + pos, "data", 4) == 0)
        {
            data = body;
            // A chunk claiming more than the file holds is cut to what is there. The loop
            // condition keeps the subtraction from wrapping below zero.
            dataBytes = juce::jmin (chunkSize, size - pos - 8);
        }
        // Steps over the header, the body and the pad byte: a 3-byte chunk at 12 is followed by
        // one at 24.
        pos += 8 + chunkSize + (chunkSize & 1);
    }

    if (data == nullptr || channels == 0)
    {
        ADD_FAILURE() << file.getFullPathName() << " has no fmt or data chunk";
        return wav;
    }

    const int bytesPerSample = wav.bitsPerSample / 8;
    // The division drops an incomplete last frame.
    const int frames = (int) (dataBytes / (size_t) (channels * bytesPerSample));
    wav.samples.setSize (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* p = data + ((size_t) i * (size_t) channels + (size_t) c) * (size_t) bytesPerSample;
            float x = 0.0f;
            if (wav.formatCode == 3 && wav.bitsPerSample == 32)
            {
                std::memcpy (&x, p, 4);
            }
            else
            {
                std::int64_t v = 0;
                for (int b = 0; b < bytesPerSample; ++b)
                    v |= (std::int64_t) p[b] << (8 * b);
                // Undoes the offset of 8-bit samples; wider ones are sign-extended by hand. The
                // 16-bit bytes FE FF give 65534, whose top bit is set, so 65536 is taken off and
                // -2 remains.
                if (wav.bitsPerSample == 8)
                    v -= 128;
                else if ((v >> (wav.bitsPerSample - 1)) & 1)
                    v -= (std::int64_t) 1 << wav.bitsPerSample;
                x = (float) ((double) v / (double) (1LL << (wav.bitsPerSample - 1)));
            }
            wav.samples.setSample (c, i, x);
        }
    }
    return wav;
}

// Blocks until the child ends. Output goes to files, not pipes, so a child that prints a lot
// cannot stall on a full pipe while this side waits. `path` is used as given, without a search of
// PATH.
RunResult runProgram (const std::string& path, const std::vector<std::string>& args)
{
    // Parallel test processes must not share these: a folder of our own holds them.
    const TempFolder streams;
    const auto outFile = streams.file ("stdout");
    const auto errFile = streams.file ("stderr");
    const auto outPath = outFile.getFullPathName().toStdString();
    const auto errPath = errFile.getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::string program = path;
    std::vector<char*> argv { program.data() };
    // argv holds pointers into these strings, so neither the vector nor its strings may change
    // between here and the spawn.
    std::vector<std::string> copies (args);
    for (auto& a : copies)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    RunResult result;
    pid_t pid = 0;
    if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        // A child killed by a signal gives 128 plus its number, as shells do: 139 for signal 11.
        // If the spawn fails, exitCode keeps its default of -1.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    posix_spawn_file_actions_destroy (&actions);

    result.out = readWhole (outFile);
    result.err = readWhole (errFile);
    return result;
}


// Each channel is shifted by one radian from the one before, so the channels differ and a swapped
// or copied channel shows up in a comparison.
juce::AudioBuffer<float> makeTone (int numChannels, double sampleRate, double seconds, double hz, float level)
{
    const auto length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> tone (numChannels, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < numChannels; ++c)
            tone.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate + c));
    return tone;
}

// Quarter-second bass notes in a cycle of four, each with six harmonics. Higher harmonics are
// weaker and die faster: the first decays at 7 per second, the sixth at 27. Channels after the
// first are at 0.8 of its level.
juce::AudioBuffer<float> makePlucks (int numChannels, double sampleRate, double seconds)
{
    const double notes[] = { 41.2, 55.0, 61.7, 82.4 };
    const auto length = (int) std::lround (seconds * sampleRate);
    const auto noteLength = (int) (0.25 * sampleRate);
    juce::AudioBuffer<float> plucks (numChannels, length);
    for (int i = 0; i < length; ++i)
    {
        // At 48 kHz a note is 12000 samples, so sample 30000 is in the third note, 61.7 Hz, at t =
        // 0.125 s.
        const double hz = notes[(i / noteLength) % 4];
        const double t = (double) (i % noteLength) / sampleRate;
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += std::sin (juce::MathConstants<double>::twoPi * hz * h * t) * std::exp (-t * (3.0 + 4.0 * h)) / h;
        for (int c = 0; c < numChannels; ++c)
            plucks.setSample (c, i, (float) (0.5 * x * (c == 0 ? 1.0 : 0.8)));
    }
    return plucks;
}

juce::AudioBuffer<float> renderLikeHost (const juce::File& input, int blockSize,
                                         const std::function<void (BrakkorProcessor&)>& setup, int prerollBlocks)
{
    juce::WavAudioFormat format;
    // The reader takes over the released stream; `true` has it deleted when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (input.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "the framework cannot read " << input.getFullPathName();
        return {};
    }

    const auto channels = (int) reader->numChannels;
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, true);

    BrakkorProcessor processor;
    // Runs before prepareToPlay, so the processor is prepared with the settings already in place.
    if (setup)
        setup (processor);

    EXPECT_TRUE (testsupport::setLayout (processor, channels));

    // prepareToPlay does not store the rate and block size in the base class; this call does, and
    // has to come first.
    processor.setRateAndBufferSizeDetails (reader->sampleRate, blockSize);
    processor.prepareToPlay (reader->sampleRate, blockSize);

    juce::MidiBuffer midi;
    for (int i = 0; i < prerollBlocks; ++i)
    {
        juce::AudioBuffer<float> silence (channels, blockSize);
        silence.clear();
        processor.processBlock (silence, midi);
    }
    for (int start = 0; start < length; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 are processed as 512 and 488.
        const int n = juce::jmin (blockSize, length - start);
        juce::AudioBuffer<float> block (channels, n);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        processor.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            audio.copyFrom (c, start, block, c, 0, n);
    }
    return audio;
}

float plainValueInState (const juce::File& stateFile, const juce::String& id)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (stateFile.loadFileAsData (bytes)) << stateFile.getFullPathName();
    BrakkorProcessor processor;
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    auto* value = processor.parameters.getRawParameterValue (id);
    EXPECT_NE (value, nullptr) << id;
    // NaN makes the caller's own comparison fail too, where 0 could pass for a real value.
    return value != nullptr ? value->load() : std::nanf ("");
}

// Buffers of different shape give infinity, so they fail any finite limit.
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int fromSample)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = fromSample; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

std::vector<float> rmsEnvelope (const juce::AudioBuffer<float>& signal, int window, int hop)
{
    std::vector<float> envelope;
    // Only whole windows count: 1000 samples with a window of 400 and a hop of 200 give four
    // values, and a signal shorter than the window gives none. `hop` must be above zero or the
    // loop does not end.
    for (int start = 0; start + window <= signal.getNumSamples(); start += hop)
        envelope.push_back (signal.getRMSLevel (0, start, window));
    return envelope;
}

// One RMS over the whole span of channel 0, not a mean of window values. The end is clipped to the
// signal, the start is not, so fromSeconds must lie inside it.
float meanRms (const juce::AudioBuffer<float>& signal, double sampleRate, double fromSeconds, double toSeconds)
{
    const auto from = (int) (fromSeconds * sampleRate);
    const auto to = juce::jmin (signal.getNumSamples(), (int) (toSeconds * sampleRate));
    return signal.getRMSLevel (0, from, to - from);
}
} // namespace tooltest
