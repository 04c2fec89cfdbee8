/*
 * Reads and writes WAV files in blocks, checking them at both ends. WavSource validates the header
 * and limits the length to the samples really in the file, then serves blocks padded with silence.
 * WavSink writes into a StagedFile's hidden file, and its commit flushes, closes and reopens that
 * file for a check before the rename over the target. Calls go open, then read or write, then
 * commit for the sink; errors come back as text, with an empty string for success.
 */
#include "WavStream.h"
#include "SystemCalls.h"

#include <cstring>

namespace
{
constexpr int readBufferBytes = 1 << 16;
constexpr int writeBufferBytes = 1 << 16;
// How much OUTPUT is written between two requests to start writing it to the disk.
constexpr juce::int64 writebackBytes = 4 << 20;

juce::String describeFile (const juce::String& role, const juce::File& file)
{
    return role + " '" + file.getFullPathName() + "'";
}

bool hasWavHeader (juce::InputStream& in)
{
    char header[12] = {};
    if (in.read (header, 12) != 12)
        return false;
    const bool riff = std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0;
    return riff && std::memcmp (header + 8, "WAVE", 4) == 0;
}

// Byte offset of the sample data, found by walking the chunks after the RIFF header; -1 if none.
// The reader trusts the data chunk's size, which a cut-off recording overstates.
juce::int64 findSampleDataOffset (juce::InputStream& in)
{
    // Skips the 12 bytes of the RIFF id, size and WAVE id that hasWavHeader checked.
    in.setPosition (12);
    while (! in.isExhausted())
    {
        char id[4] = {};
        if (in.read (id, 4) != 4)
            break;
        const auto size = (juce::uint32) in.readInt();
        if (std::memcmp (id, "data", 4) == 0)
            return in.getPosition();
        // Chunks are padded to an even length, which their size does not include: a 5-byte chunk
        // takes up 6. Without the extra byte the next id would be read one byte off.
        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            break;
    }
    return -1;
}
} // namespace

//==============================================================================
juce::String WavSource::open (const juce::File& file, const juce::String& role)
{
    const auto name = describeFile (role, file);
    if (file.isDirectory())
        return name + " is a directory";
    if (! file.existsAsFile())
        return name + " does not exist";

    auto in = std::make_unique<juce::FileInputStream> (file);
    if (in->failedToOpen())
        return name + " cannot be read: " + in->getStatus().getErrorMessage();

    if (! hasWavHeader (*in))
        return name + " is not a WAV file";

    const auto dataOffset = findSampleDataOffset (*in);
    // Taken now because the stream is handed over below. The rewind matters too, as the reader
    // parses the header from the start.
    const auto fileSize = in->getTotalLength();
    in->setPosition (0);

    juce::WavAudioFormat wav;
    reader.reset (wav.createReaderFor (new juce::BufferedInputStream (in.release(), readBufferBytes, true), true));

    const juce::String expected = "16, 24 or 32-bit PCM or 32-bit float expected";
    if (reader == nullptr || dataOffset < 0)
        return name + " is a WAV file of a kind that cannot be read (" + expected + ")";

    if (reader->numChannels > 2)
        return name + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported";

    const auto bits = (int) reader->bitsPerSample;
    const bool supported = reader->usesFloatingPointData ? bits == 32 : (bits == 16 || bits == 24 || bits == 32);
    if (! supported)
        return name + " holds " + juce::String (bits) + "-bit " + (reader->usesFloatingPointData ? "float" : "PCM")
               + " samples (" + expected + ")";

    const auto bytesPerFrame = (juce::int64) reader->numChannels * bits / 8;
    // The smaller of the header's promise and what the file can hold. In 16-bit stereo a frame is
    // 2 * 16 / 8 = 4 bytes, so 1000 bytes after dataOffset give at most 250 samples per channel;
    // an incomplete last frame is dropped.
    length = juce::jmin (reader->lengthInSamples, (fileSize - dataOffset) / bytesPerFrame);
    return {};
}

void WavSource::read (float* const* channels, int numChannels, juce::int64 start, int numSamples)
{
    jassert (numChannels <= getNumChannels());

    // Past the usable length (a cut-off file's promise, or a short sidechain) there is silence.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - start);
    if (available > 0)
        reader->read (channels, numChannels, start, available);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::clear (channels[ch] + available, numSamples - available);
}

//==============================================================================
StagedFile::~StagedFile()
{
    // Close before the temporary file removes itself.
    stream.reset();
}

juce::String StagedFile::describe() const { return describeFile (role, target); }

juce::String StagedFile::create (const juce::File& targetFile, const juce::String& roleName)
{
    target = targetFile;
    role = roleName;

    if (target.isDirectory())
        return describe() + " is a directory";
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "cannot write " + describe() + ": folder '" + folder.getFullPathName() + "' does not exist";

    // Made from the target so that the hidden file lies in the same folder, where a rename can
    // replace the target without copying.
    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    stream = std::make_unique<juce::FileOutputStream> (temporary->getFile(), writeBufferBytes);
    if (stream->failedToOpen())
    {
        const auto reason = stream->getStatus().getErrorMessage();
        stream.reset();
        return "cannot write " + describe() + ": " + reason;
    }
    return {};
}

// The caller must have closed any stream it took over, since the reset here closes only one still
// held by this object.
juce::String StagedFile::commit()
{
    stream.reset();

    if (auto reason = replaceFile (temporary->getFile(), target); reason.isNotEmpty())
        return "cannot write " + describe() + ": " + reason;
    return {};
}

//==============================================================================
juce::String WavSink::open (const juce::File& target, double sampleRate, int channels, int bitsPerSample)
{
    numChannels = channels;
    bytesPerSample = bitsPerSample / 8;

    if (auto error = file.create (target, "OUTPUT"); error.isNotEmpty())
        return error;

    // Keeps a plain pointer for status queries after ownership moves to the writer; it is valid
    // only while the writer lives.
    stream = file.stream.get();
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream, sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    // Without a writer the stream still belongs to file, which is why it is released only after
    // this check.
    if (writer == nullptr)
        return "cannot write " + file.describe() + ": no WAV writer for " + juce::String (numChannels)
               + " channels at " + juce::String (sampleRate) + " Hz";

    file.stream.release(); // the writer owns and closes it now
    // On an early exit members are destroyed in reverse order, so writeback and writer close the
    // hidden file before file removes it.
    writeback = std::make_unique<EarlyWriteback> (file.getTemporaryFile());
    return {};
}

juce::String WavSink::write (const float* const* channels, int numSamples)
{
    if (! writer->writeFromFloatArrays (channels, numChannels, numSamples))
        return "cannot write " + file.describe() + ": " + stream->getStatus().getErrorMessage();
    samplesWritten += numSamples;
    // Counted in sample data bytes: 32-bit stereo takes 8 bytes per frame, so a request goes out
    // about every 524288 frames.
    if ((samplesWritten - samplesAtWriteback) * numChannels * bytesPerSample >= writebackBytes)
    {
        writeback->start();
        samplesAtWriteback = samplesWritten;
    }
    return {};
}

juce::String WavSink::commit()
{
    // Header and buffered data must reach the disk before the file is called done.
    const bool flushed = writer->flush() && (stream->flush(), stream->getStatus().wasOk());
    // Copied before writer.reset(), which destroys the stream. Both resets come before the
    // reopening and the rename, so that no handle of ours is left on the file.
    const auto reason = stream->getStatus().getErrorMessage();
    writer.reset();
    writeback.reset();
    if (! flushed)
        return "cannot write " + file.describe() + ": " + (reason.isNotEmpty() ? reason : "write failed");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (file.getTemporaryFile().createInputStream().release(), true));
    // Sample data alone, without the header, so this is a lower bound. The size is tested as well
    // because the reader takes its length from the header, which could promise more than was
    // stored.
    const auto expectedBytes = samplesWritten * numChannels * bytesPerSample;
    if (check == nullptr || check->lengthInSamples != samplesWritten || (int) check->numChannels != numChannels
        || file.getTemporaryFile().getSize() < expectedBytes)
        return "cannot write " + file.describe() + ": the written file does not read back whole";

    return file.commit();
}
