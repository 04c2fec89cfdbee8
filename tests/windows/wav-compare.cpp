// Compares two WAV files sample by sample (16/24/32-bit PCM or 32-bit float, plain or
// extensible header): same rate, channels and length, and no sample further apart than TOL.
//
//   wav-compare A.wav B.wav TOL
//
// Prints the largest difference and the peak level; exit code 0 when they match, 1 when they
// differ, 2 when a file cannot be read.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct Wav
{
    uint32_t rate = 0;
    int channels = 0;
    // Scaled so that integer full scale is 1.0, which lets files of different sample formats be
    // compared. The size counts every channel, so frames are size divided by channels.
    std::vector<float> samples; // interleaved
};

// Little-endian, built byte by byte so that alignment and host byte order do not matter. The bytes
// 44 AC 00 00 give 44100. The top byte is made unsigned before its shift, as an int would overflow
// from 0x80 on.
uint32_t u32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t u16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// Fills wav and returns true at the first data chunk, or sets error and returns false. The returns
// use the comma operator: the message is assigned, then false is the result. A file that cannot be
// opened yields no bytes and fails the first test.
bool read (const char* path, Wav& wav, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return error = "not a RIFF/WAVE file", false;

    int format = 0, bits = 0;
    bool haveFormat = false;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const uint32_t size = u32 (chunk + 4);
        const size_t body = pos + 8;
        // Comes before any access to the body, so the field reads and the sample loop below stay
        // inside the file.
        if (body + size > bytes.size())
            return error = "chunk runs past the end of the file", false;

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            // Offsets count from the chunk's start, so 8 is the first body byte. The last field
            // ends at 24, which is why 16 body bytes are required.
            format = u16 (chunk + 8);
            wav.channels = u16 (chunk + 10);
            wav.rate = u32 (chunk + 12);
            bits = u16 (chunk + 22);
            if (format == 0xfffe && size >= 40)
                format = u16 (chunk + 8 + 24); // sub-format GUID starts with the format tag
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            // The format must come first, since it decides how the data is decoded. Refusing zero
            // channels also protects main(), which divides by the channel count.
            if (! haveFormat || wav.channels < 1)
                return error = "data before a usable fmt chunk", false;
            const int width = bits / 8;
            if (! ((format == 3 && bits == 32) || (format == 1 && (bits == 16 || bits == 24 || bits == 32))))
                return error = "unsupported sample format " + std::to_string (format) + "/" + std::to_string (bits), false;
            // The format test above has ruled out a width of zero. An incomplete last sample is
            // dropped: 7 bytes of 16-bit data give 3 samples.
            const size_t n = size / (size_t) width;
            wav.samples.resize (n);
            const auto* d = bytes.data() + body;
            for (size_t i = 0; i < n; ++i, d += width)
            {
                // Floats are copied bit for bit, and integers are divided by their full scale, so
                // 16-bit 0x8000 becomes -1.0. The 24-bit case places its bytes in the upper part
                // of an int32 and shifts down by 8 to extend the sign: FF FF FF becomes -1.
                if (format == 3)
                {
                    const uint32_t v = u32 (d);
                    std::memcpy (&wav.samples[i], &v, 4);
                }
                else if (bits == 16)
                    wav.samples[i] = (float) ((int16_t) u16 (d) / 32768.0);
                else if (bits == 24)
                    wav.samples[i] = (float) (((int32_t) ((d[0] << 8) | (d[1] << 16) | ((uint32_t) d[2] << 24)) >> 8) / 8388608.0);
                else
                    wav.samples[i] = (float) ((int32_t) u32 (d) / 2147483648.0);
            }
            return true;
        }
        // RIFF pads odd chunks to an even length without counting the pad byte. A chunk at 12 with
        // size 5 has its body at 20, and the next one starts at 26.
        pos = body + size + (size & 1);
    }
    return error = "no data chunk", false;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: wav-compare A.wav B.wav TOL\n");
        return 2;
    }
    // In units of full scale; 0 demands equal sample values.
    const double tolerance = std::atof (argv[3]);

    Wav a, b;
    std::string error;
    if (! read (argv[1], a, error) || ! read (argv[2], b, error))
    {
        std::fprintf (stderr, "wav-compare: %s\n", error.c_str());
        return 2;
    }

    // Must come before the loop, which uses one index for both files.
    if (a.rate != b.rate || a.channels != b.channels || a.samples.size() != b.samples.size())
    {
        std::printf ("differ: %u Hz x %d ch x %zu frames against %u Hz x %d ch x %zu frames\n", a.rate, a.channels,
                     a.samples.size() / (size_t) a.channels, b.rate, b.channels, b.samples.size() / (size_t) b.channels);
        return 1;
    }

    double worst = 0.0, peak = 0.0, diffEnergy = 0.0, energy = 0.0;
    // An index into the interleaved samples. Dividing by the channel count gives the frame: 7 in a
    // stereo file is frame 3.
    size_t worstAt = 0;
    bool finite = true;
    for (size_t i = 0; i < a.samples.size(); ++i)
    {
        finite = finite && std::isfinite (a.samples[i]) && std::isfinite (b.samples[i]);
        const double d = std::fabs ((double) a.samples[i] - (double) b.samples[i]);
        // Comparisons with NaN are false, so NaN needs its own test to be recorded. Once worst is
        // NaN, only another NaN replaces it.
        if (d > worst || std::isnan (d))
            worst = d, worstAt = i;
        // The peak is taken from the first file, while the energy below comes from the second,
        // which serves as the reference level.
        peak = std::fmax (peak, std::fabs ((double) a.samples[i]));
        diffEnergy += d * d;
        energy += (double) b.samples[i] * b.samples[i];
    }

    // The finite flag fails a pair holding NaN or infinity whatever the tolerance.
    const bool same = finite && worst <= tolerance;
    // The level of the difference against the level of the signal tells rounding noise from a fault.
    const double relative = energy > 0.0 ? std::sqrt (diffEnergy / energy) : std::sqrt (diffEnergy);
    std::printf ("%s: %zu frames x %d ch, peak %.6f, largest difference %.3g at frame %zu (tolerance %g), "
                 "difference %.3g of the signal's RMS\n",
                 same ? "match" : "differ", a.samples.size() / (size_t) a.channels, a.channels, peak, worst,
                 worstAt / (size_t) a.channels, tolerance, relative);
    return same ? 0 : 1;
}
