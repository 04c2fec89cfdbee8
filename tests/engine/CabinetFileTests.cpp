/*
 * Writes WAV files into a temporary folder, some of them damaged on purpose, and checks how the
 * cabinet code reads them. readFileResponse returns an error text, empty on success, and fills a
 * FileResponse with the file's rate and the samples worth keeping. The first test builds taps from
 * those samples and from the file itself and expects identical results. The others check that
 * unusable files are refused with the right reason and that a false length in the header costs no
 * time.
 */
#include "EngineTestSupport.h"
#include "engine/Cabinet.h"

#include <filesystem>

using namespace enginetest;

namespace
{
// The same seed and length give the same samples again. The noise falls to about 37 % after 400
// samples, and the extra 1.0 at sample 0 puts that sample between 0.25 and 0.75 at the default
// level, so the file cannot count as silent.
juce::AudioBuffer<float> decayingNoise (int length, int seed, float level = 0.5f)
{
    juce::AudioBuffer<float> b (1, length);
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, level * ((random.nextFloat() - 0.5f) * std::exp (-(float) i / 400.0f) + (i == 0 ? 1.0f : 0.0f)));
    return b;
}

// A valid float file of `length` samples at 48 kHz, then `edit` applied to its bytes.
void writeEdited (const juce::File& file, int length, const std::function<void (juce::MemoryBlock&)>& edit)
{
    // A failed assertion leaves this helper but not the test that called it, which goes on with
    // whatever file is there.
    ASSERT_TRUE (writeWav (file, decayingNoise (length, 3), 48000.0));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    edit (bytes);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Where a chunk's content starts in a file from the framework's writer (which puts other
// chunks before "fmt "); found rather than assumed.
size_t chunkContent (const juce::MemoryBlock& bytes, const char* type)
{
    // The search starts after the 12 bytes of the RIFF header and moves by single bytes. The
    // result skips the chunk's 4-byte name and 4-byte length, so the length field lies 4 bytes
    // before it.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, type, 4) == 0)
            return i + 8;
    // Zero can mean "not found" because a real result is at least 20.
    return 0;
}

// Offset of the sample rate in the fmt chunk.
constexpr size_t rateField = 4;

void putInt (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
{
    // WAV numbers are stored lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (char) (value >> (8 * i));
}
} // namespace

// The samples a user's file keeps give the taps that the same file as "cab.wav" gives, to the
// last bit, at every engine rate from 44.1 kHz up, however long the file.
TEST (CabinetFile, KeptSamplesGiveTheTapsOfTheFile)
{
    struct Case
    {
        double fileRate;
        int length;
        double engineRate;
        size_t kept, taps;
    };
    // The kept counts fit 1024 taps at the lowest engine rate, 44.1 kHz, plus one sample: 1024 *
    // 96000 / 44100 rounds up to 2230, which makes 2231. They do not depend on the rate the row
    // builds at. A shorter file is kept whole: 600 samples at 32 kHz become 600 * 48 / 32 = 900
    // taps.
    const Case cases[] = {
        { 48000.0, 300, 48000.0, 300, 300 },
        { 44100.0, 3000, 48000.0, 1025, 1024 }, // resampled up: 1024 taps read 942 samples
        { 44100.0, 3000, 44100.0, 1025, 1024 },
        { 96000.0, 4000, 48000.0, 2231, 1024 },
        { 96000.0, 4000, 44100.0, 2231, 1024 },
        { 32000.0, 600, 48000.0, 600, 900 },
        { 48000.0, 5000, 192000.0, 1116, 1024 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz file of " + juce::String (c.length) + " at " + juce::String (c.engineRate));
        TempFolder folder;
        ASSERT_TRUE (writeWav (folder.file ("cab.wav"), decayingNoise (c.length, 7), c.fileRate));

        cabinet::FileResponse kept;
        ASSERT_EQ (cabinet::readFileResponse (folder.file ("cab.wav"), kept), "");
        EXPECT_EQ (kept.sampleRate, c.fileRate);
        EXPECT_EQ (kept.samples.size(), c.kept);

        std::vector<float> fromFile, fromKept;
        // The folder version looks for "cab.wav" itself, hence the file's name; the other version
        // sees nothing but the kept samples.
        cabinet::buildResponse (folder.dir, c.engineRate, fromFile);
        cabinet::buildResponse (kept, c.engineRate, fromKept);
        EXPECT_EQ (fromKept.size(), c.taps);
        EXPECT_TRUE (fromKept == fromFile);
    }
}

TEST (CabinetFile, RefusesWhatIsNoCabinetResponse)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* error;
    };
    // Builds a mono buffer from listed values, for files whose content decides the outcome.
    const auto samples = [] (std::initializer_list<float> values) {
        juce::AudioBuffer<float> b (1, (int) values.size());
        int i = 0;
        for (auto v : values)
            b.setSample (0, i++, v);
        return b;
    };
    // Most rows spoil one property of a file that would otherwise be readable, so the error can be
    // tied to it. Cutting 400 bytes off the end, for instance, leaves the header claiming the full
    // length.
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, "does not exist" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "is a folder" },
        { "text", [] (const juce::File& f) { f.replaceWithText ("no audio here"); }, "is not a WAV file" },
        { "empty", [] (const juce::File& f) { f.create(); }, "is not a WAV file" },
        { "no samples", [] (const juce::File& f) { writeWav (f, juce::AudioBuffer<float> (1, 0), 48000.0); }, "holds no samples" },
        { "all zeros", [&] (const juce::File& f) { writeWav (f, samples ({ 0.0f, 0.0f, 0.0f }), 48000.0); }, "is silent" },
        { "at -100 dB", [&] (const juce::File& f) { writeWav (f, samples ({ 1.0e-5f, -1.0e-5f }), 48000.0); }, "is silent" },
        { "NaN", [&] (const juce::File& f) { writeWav (f, samples ({ 0.5f, std::nanf (""), 0.1f }), 48000.0); }, "not numbers" },
        { "infinity", [&] (const juce::File& f) { writeWav (f, samples ({ 0.5f, 0.2f, INFINITY }), 48000.0); }, "not numbers" },
        { "rate 0", [] (const juce::File& f) { writeEdited (f, 100, [] (juce::MemoryBlock& b) { putInt (b, chunkContent (b, "fmt ") + rateField, 0); }); }, "sample rate of 0" },
        { "rate of 4 GHz", [] (const juce::File& f) { writeEdited (f, 100, [] (juce::MemoryBlock& b) { putInt (b, chunkContent (b, "fmt ") + rateField, 0xffffffffu); }); },
          "sample rate above" },
        { "data cut short",
          [] (const juce::File& f) { writeEdited (f, 1000, [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 400); }); },
          "is cut short" },
        { "a chunk running past the end",
          [] (const juce::File& f) {
              writeEdited (f, 100, [] (juce::MemoryBlock& b) {
                  // The four bytes after the name are the chunk's length, lowest byte first. They
                  // claim far more than the four bytes of content that follow.
                  const char list[] = { 'L', 'I', 'S', 'T', '\xf0', '\xff', '\xff', '\x7f', 'I', 'N', 'F', 'O' };
                  b.append (list, sizeof (list));
              });
          },
          "is damaged" },
        { "larger than 64 MB",
          [] (const juce::File& f) {
              writeWav (f, decayingNoise (100, 1), 48000.0);
              // Stretches a valid file just past the limit without building 65 MB in memory, so
              // its size is the reason for the refusal.
              std::filesystem::resize_file (f.getFullPathName().toStdString(), 65u * 1024 * 1024);
          },
          "too large" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto file = folder.file ("ir.wav");
        c.make (file);
        cabinet::FileResponse result;
        // A marker that no row's file contains. If it survives, the refused read left the caller's
        // result alone.
        result.sampleRate = 1.0;
        const auto error = cabinet::readFileResponse (file, result);
        EXPECT_TRUE (error.contains (c.error)) << error;
        EXPECT_EQ (result.sampleRate, 1.0); // untouched
        EXPECT_TRUE (result.samples.empty());
    }
}

// A file that claims 2 GB of samples is read no further than the samples kept.
TEST (CabinetFile, ReadsNoMoreThanItKeeps)
{
    TempFolder folder;
    const auto file = folder.file ("ir.wav");
    writeEdited (file, 5000, [] (juce::MemoryBlock& b) {
        const auto at = chunkContent (b, "data");
        // Without the chunk, the subtraction below would wrap round to a huge offset.
        ASSERT_GT (at, 0u);
        putInt (b, at - 4, 0x7ffffff0u);
        putInt (b, 4, 0xffffffffu);
        // Keeps the 5000 samples of 4 bytes that are really there and drops whatever followed
        // them.
        b.setSize (at + 4 * 5000);
    });
    cabinet::FileResponse result;
    // The claimed data runs past the file: refused, and at once.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE (cabinet::readFileResponse (file, result).contains ("cut short"));
    // A generous limit for a slow machine.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));
}
