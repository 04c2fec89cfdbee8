// Compares a WAV file with a reference, channel by channel: the one comparison of the test
// scripts (LV2 bundle against brakkor-render, Windows builds against the Linux build).
//
//   wav-compare [--tolerance TOL | --null] [--name CASE] TEST.wav REFERENCE.wav
//
// Modes:
//   (none)           every sample equal
//   --tolerance TOL  no sample further from the reference than TOL
//   --null           null test across platforms and compilers: the RMS of the difference at most
//                    -70 dB of the reference's RMS or -100 dBFS, whichever is larger, and no
//                    sample further apart than 2e-3
//
// Prints one line per channel: largest difference, RMS of the difference, and the residual in
// dB of the reference's RMS. Reads 16/24/32-bit PCM and 32/64-bit float, plain or extensible
// header. Exit code 0 when every channel passes, 1 when one does not, 2 when the files cannot
// be compared (unreadable, or different rate, channel count or length).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The first two are levels in dB that gainOf turns into factors, about 3.16e-4 and 1e-5; the third
// is already a plain sample difference.
constexpr double nullRelativeDb = -70.0;
constexpr double nullFloorDb = -100.0;
constexpr double nullMaxDifference = 2e-3;

struct Wav
{
    uint32_t rate = 0;
    int channels = 0;
    std::vector<double> samples; // interleaved
    // The channel test keeps a default-constructed Wav from dividing by zero. After a successful
    // read the division is exact, since read refuses data whose sample count is not a multiple of
    // the channels.
    size_t frames() const { return channels > 0 ? samples.size() / (size_t) channels : 0; }
};

// Builds the value from little-endian bytes, whatever the machine's own order or alignment. The
// top byte is made unsigned first, because shifting it as an int could run into the sign bit.
uint32_t u32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t u16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// Scales PCM by its negative full scale, so 16-bit 0x4000 gives 16384 / 32768 = 0.5 and the lowest
// code gives -1. Relies on read having admitted the format and width: whatever matches no earlier
// case is taken as 32-bit PCM.
double sampleAt (const unsigned char* d, int format, int bits)
{
    if (format == 3 && bits == 32)
    {
        float f;
        const uint32_t v = u32 (d);
        std::memcpy (&f, &v, 4);
        return f;
    }
    if (format == 3)
    {
        double f;
        const uint64_t v = u32 (d) | ((uint64_t) u32 (d + 4) << 32);
        std::memcpy (&f, &v, 8);
        return f;
    }
    if (bits == 16)
        return (int16_t) u16 (d) / 32768.0;
    // The three bytes go into the top of a 32-bit word so that the shift back down carries the
    // sign: FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
    if (bits == 24)
        return ((int32_t) ((d[0] << 8) | (d[1] << 16) | ((uint32_t) d[2] << 24)) >> 8) / 8388608.0;
    return (int32_t) u32 (d) / 2147483648.0;
}

// Walks the chunks and stops at the first data chunk, which must come after the fmt chunk that
// tells how to decode it. Failures set the error and return false through a comma expression; rate
// and channels may be filled in by then.
bool read (const char* path, Wav& wav, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return error = std::string ("cannot open ") + path, false;
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return error = std::string (path) + " is not a RIFF/WAVE file", false;

    int format = 0, bits = 0;
    bool haveFormat = false;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const size_t size = u32 (chunk + 4);
        const size_t body = pos + 8;
        // The loop condition guarantees body <= bytes.size(), so this subtraction cannot wrap, and
        // later reads within the chunk stay inside the buffer.
        if (size > bytes.size() - body)
            return error = std::string (path) + ": a chunk runs past the end of the file", false;

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = u16 (chunk + 8);
            wav.channels = u16 (chunk + 10);
            wav.rate = u32 (chunk + 12);
            bits = u16 (chunk + 22);
            // An extensible header too short to hold the sub-format keeps 0xfffe and is refused as
            // unsupported at the data chunk.
            if (format == 0xfffe && size >= 40)
                format = u16 (chunk + 8 + 24); // the sub-format GUID starts with the format tag
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat || wav.channels < 1)
                return error = std::string (path) + ": data before a usable fmt chunk", false;
            // Must come before the width is used: it rules out a bit depth of 0, which would make
            // the division below divide by zero.
            if (! ((format == 3 && (bits == 32 || bits == 64)) || (format == 1 && (bits == 16 || bits == 24 || bits == 32))))
                return error = std::string (path) + ": unsupported sample format " + std::to_string (format) + "/"
                               + std::to_string (bits), false;
            const size_t width = (size_t) bits / 8;
            const size_t n = size / width;
            if (n % (size_t) wav.channels != 0)
                return error = std::string (path) + ": data does not hold whole frames", false;
            wav.samples.resize (n);
            for (size_t i = 0; i < n; ++i)
                wav.samples[i] = sampleAt (bytes.data() + body + i * width, format, bits);
            return true;
        }
        // RIFF chunks are padded to an even length that the size leaves out: a 5-byte body is
        // followed by one pad byte, so 6 are skipped.
        pos = body + size + (size & 1);
    }
    return error = std::string (path) + ": no data chunk", false;
}

struct ChannelDifference
{
    double largest = 0.0; // NaN when a sample is not finite
    size_t largestAt = 0;
    double rmsDifference = 0.0;
    double rmsReference = 0.0;
};

// Needs both files to have the same shape, which main checks first, since the reference's frame
// count also indexes the test's samples. Steps through interleaved data: channel 1 of a stereo
// file is at 1, 3, 5. With no frames the result stays all zero, which passes.
ChannelDifference compareChannel (const Wav& test, const Wav& reference, int channel)
{
    ChannelDifference result;
    double differenceEnergy = 0.0, referenceEnergy = 0.0;
    const size_t frames = reference.frames(), step = (size_t) reference.channels;
    for (size_t i = 0, at = (size_t) channel; i < frames; ++i, at += step)
    {
        const double t = test.samples[at], r = reference.samples[at];
        const double d = std::fabs (t - r);
        if (! std::isfinite (t) || ! std::isfinite (r))
        {
            // Keeps the first bad frame only. Once largest is NaN, the comparison further down is
            // false for any later difference, so neither field is overwritten.
            if (! std::isnan (result.largest))
                result.largest = std::nan (""), result.largestAt = i;
            continue;
        }
        if (d > result.largest)
            result.largest = d, result.largestAt = i;
        differenceEnergy += d * d;
        referenceEnergy += r * r;
    }
    if (frames > 0)
    {
        result.rmsDifference = std::sqrt (differenceEnergy / (double) frames);
        result.rmsReference = std::sqrt (referenceEnergy / (double) frames);
    }
    return result;
}

double gainOf (double db) { return std::pow (10.0, db / 20.0); }

// Takes a linear amplitude, so 0.5 gives -6.0 dB. Zero is caught first because its logarithm is
// not finite.
std::string decibels (double level)
{
    if (level <= 0.0)
        return "-inf dB";
    char text[32];
    std::snprintf (text, sizeof text, "%.1f dB", 20.0 * std::log10 (level));
    return text;
}

// Returns the exit code, so that main can report a problem and leave in one statement.
int usage (const char* problem)
{
    std::fprintf (stderr, "wav-compare: %s\nusage: wav-compare [--tolerance TOL | --null] [--name CASE] TEST.wav REFERENCE.wav\n",
                  problem);
    return 2;
}
} // namespace

// Options may stand before, between or after the two files, and --null takes precedence over
// --tolerance in either order. With neither, the tolerance stays 0 and samples must be equal.
int main (int argc, char* argv[])
{
    bool nullTest = false;
    double tolerance = 0.0;
    std::string name;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--null")
            nullTest = true;
        else if (arg == "--tolerance" || arg == "--name")
        {
            if (i + 1 >= argc)
                return usage ((arg + " needs a value").c_str());
            // Takes the next argument as it is, even with a leading dash, so "--tolerance -1" gets
            // as far as the range check and is refused there.
            const char* value = argv[++i];
            if (arg == "--name")
                name = value;
            else
            {
                char* end = nullptr;
                tolerance = std::strtod (value, &end);
                // Refuses text without a number, trailing characters as in "0.1x", and the "inf"
                // and "nan" that strtod accepts.
                if (end == value || *end != '\0' || ! std::isfinite (tolerance) || tolerance < 0.0)
                    return usage ("--tolerance needs a number of at least 0");
            }
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return usage (("unknown option " + arg).c_str());
        else
            files.push_back (argv[i]);
    }
    if (files.size() != 2)
        return usage ("needs TEST.wav and REFERENCE.wav");
    if (name.empty())
        name = files[0];

    Wav test, reference;
    std::string error;
    if (! read (files[0], test, error) || ! read (files[1], reference, error))
    {
        std::fprintf (stderr, "wav-compare: %s\n", error.c_str());
        return 2;
    }
    // Has to precede the comparison, which would otherwise index past the end of a shorter test
    // file.
    if (test.rate != reference.rate || test.channels != reference.channels || test.frames() != reference.frames())
    {
        std::printf ("%s: shapes differ: %u Hz x %d ch x %zu frames against the reference's %u Hz x %d ch x %zu frames\n",
                     name.c_str(), test.rate, test.channels, test.frames(), reference.rate, reference.channels,
                     reference.frames());
        return 2;
    }

    bool allPass = true;
    for (int ch = 0; ch < reference.channels; ++ch)
    {
        const auto d = compareChannel (test, reference, ch);
        const bool finite = ! std::isnan (d.largest);
        bool pass;
        char limit[96];
        if (nullTest)
        {
            // The floor takes over when the reference's RMS is below about 0.032. At 0.1 the limit
            // is 3.16e-5; at 0.01 the relative limit would be 3.16e-6, so 1e-5 applies and is
            // printed as -60.0 dB of the reference.
            const double rmsLimit = std::fmax (d.rmsReference * gainOf (nullRelativeDb), gainOf (nullFloorDb));
            pass = finite && d.rmsDifference <= rmsLimit && d.largest <= nullMaxDifference;
            std::snprintf (limit, sizeof limit, "limits: RMS %.3g (%s of the reference), max %.3g", rmsLimit,
                           decibels (d.rmsReference > 0.0 ? rmsLimit / d.rmsReference : 0.0).c_str(), nullMaxDifference);
        }
        else
        {
            pass = finite && d.largest <= tolerance;
            std::snprintf (limit, sizeof limit, "limit: max %.3g", tolerance);
        }
        // A failed channel does not end the loop, so the remaining channels still get their line.
        allPass = allPass && pass;

        // The non-finite case goes first because NaN equals nothing and would otherwise fall
        // through to the last branch and be printed as a difference.
        if (! finite)
            std::printf ("%s ch%d: FAIL, a sample is not finite at frame %zu\n", name.c_str(), ch + 1, d.largestAt);
        else if (d.largest == 0.0)
            std::printf ("%s ch%d: %s, identical; reference RMS %.3g\n", name.c_str(), ch + 1, pass ? "pass" : "FAIL",
                         d.rmsReference);
        else
            std::printf ("%s ch%d: %s, max %.3g at frame %zu, RMS difference %.3g (%sFS), residual %s of the reference's "
                         "RMS %.3g; %s\n",
                         name.c_str(), ch + 1, pass ? "pass" : "FAIL", d.largest, d.largestAt, d.rmsDifference,
                         decibels (d.rmsDifference).c_str(),
                         d.rmsReference > 0.0 ? decibels (d.rmsDifference / d.rmsReference).c_str() : "(silent)",
                         d.rmsReference, limit);
    }
    return allPass ? 0 : 1;
}
