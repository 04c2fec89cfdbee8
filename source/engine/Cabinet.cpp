#include "engine/Cabinet.h"

#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

namespace cabinet
{
namespace
{
constexpr int builtInTaps = 620;

// The WAV reader decodes through a fixed scratch block; a frame wider than that never finishes.
constexpr unsigned int maxFileChannels = 1024;

// What a walk over a file's chunks finds.
enum class ChunkCheck
{
    notWav,       // no RIFF or RF64 WAVE header: the reader refuses it on its own
    harmless,
    dataCutShort, // the sample data runs past the end of the file
    harmful       // the reader must not see it at all (below)
};

// Whether the framework's WAV reader can take the file without harm. It trusts the sizes in the
// headers of metadata chunks: it allocates what a header claims (gigabytes, from one damaged
// field) and loops for ever in a list chunk that claims to run past the end of the file; and it
// builds a channel layout with undefined behaviour for more than 128 channels. Such a file is
// not handed to the reader at all. A data chunk longer than the file is no harm to it (it reads
// silence past the end), but tells a file that was cut short.
ChunkCheck checkChunks (juce::FileInputStream& in, juce::uint32& formatRate)
{
    constexpr int maxLayoutChannels = 128;
    const auto total = in.getTotalLength();
    const auto form = (juce::uint32) in.readInt();
    in.skipNextBytes (4);
    const auto wave = (juce::uint32) in.readInt();
    const bool rf64 = form == juce::ByteOrder::littleEndianInt ("RF64");
    if ((form != juce::ByteOrder::littleEndianInt ("RIFF") && ! rf64)
        || wave != juce::ByteOrder::littleEndianInt ("WAVE"))
        return ChunkCheck::notWav;

    auto result = ChunkCheck::harmless;
    while (in.getPosition() + 8 <= total)
    {
        const auto type = (juce::uint32) in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        const bool data = type == juce::ByteOrder::littleEndianInt ("data");
        if (! data && start + length > total)
            return ChunkCheck::harmful;
        // RF64 keeps the true data size in its ds64 chunk.
        if (data && ! rf64 && start + length > total)
            result = ChunkCheck::dataCutShort;
        if (type == juce::ByteOrder::littleEndianInt ("fmt "))
        {
            in.skipNextBytes (2);
            if ((int) (juce::uint16) in.readShort() > maxLayoutChannels)
                return ChunkCheck::harmful;
            formatRate = (juce::uint32) in.readInt();
        }
        if (! in.setPosition (start + length + (length & 1)))
            break;
    }
    return result;
}

// A reader for a file that checkChunks passed, or null; tells the check's verdict and the rate
// that the format chunk states (the reader refuses 0 and rates beyond 2^31 on its own).
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, ChunkCheck& check, juce::uint32& formatRate)
{
    check = ChunkCheck::harmful;
    formatRate = 0;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return {};
    check = checkChunks (*stream, formatRate);
    if (check == ChunkCheck::harmful || ! stream->setPosition (0))
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > maxFileChannels)
        return {};
    return reader;
}

// How many taps the response takes at the engine's rate fs from a source of `length` samples at
// fileRate, and how many of the source's samples those taps read.
struct Extent
{
    int taps = 0;
    int needed = 0;
};

Extent responseExtent (int length, double fileRate, double fs)
{
    if (std::abs (fileRate - fs) < 1.0)
    {
        const int taps = std::min (length, maxTaps);
        return { taps, taps };
    }
    const double ratio = fileRate / fs;
    const double quotient = (double) length / ratio;
    const int taps = (int) std::min (quotient, (double) maxTaps);
    if (taps <= 0)
        return {};
    // The last tap interpolates towards the sample after its own.
    const double lastPosition = (double) (taps - 1) * ratio;
    return { taps, (int) std::min ((double) length, std::floor (lastPosition) + 2.0) };
}

// The taps from x, the first `available` of a source of `length` samples at fileRate: copied at
// the same rate, else resampled by linear interpolation. Leaves ir empty when no tap results.
void convertResponse (const float* x, int available, int length, double fileRate, double fs, std::vector<float>& ir)
{
    const auto extent = responseExtent (length, fileRate, fs);
    ir.resize ((size_t) extent.taps);
    if (extent.taps == 0)
        return;

    if (std::abs (fileRate - fs) < 1.0)
    {
        std::copy (x, x + extent.taps, ir.begin());
        return;
    }

    const double ratio = fileRate / fs;
    for (int k = 0; k < extent.taps; ++k)
    {
        const double p = (double) k * ratio;
        const int i = (int) p;
        const float f = (float) (p - (double) i);
        const float next = i + 1 < length && i + 1 < available ? x[i + 1] : 0.0f;
        ir[(size_t) k] = (1.0f - f) * x[i] + f * next;
    }
}

// Reads the user's response into ir, as far as maxTaps taps at the engine's rate need. Leaves ir
// empty on any failure.
void readUserResponse (const juce::File& file, double fs, std::vector<float>& ir)
{
    if (! file.existsAsFile())
        return;

    ChunkCheck check;
    juce::uint32 formatRate;
    const auto reader = openReader (file, check, formatRate);
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return;

    const double fileRate = reader->sampleRate;
    if (! std::isfinite (fileRate) || fileRate <= 0.0)
        return;

    const int length = (int) std::min (reader->lengthInSamples, (juce::int64) std::numeric_limits<int>::max());
    const int needed = responseExtent (length, fileRate, fs).needed;
    if (needed <= 0)
        return;

    juce::AudioBuffer<float> source (1, needed);
    source.clear();
    if (! reader->read (&source, 0, needed, 0, true, false))
        return;

    // A damaged float file may hold NaN or infinity; such a sample counts as silence, or it
    // would poison every tap through the normalisation.
    float* x = source.getWritePointer (0);
    for (int i = 0; i < needed; ++i)
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;

    convertResponse (x, needed, length, fileRate, fs, ir);
}

// Impulse response of the built-in cabinet: six filters and one early reflection.
void synthesiseBuiltIn (double fs, std::vector<float>& ir)
{
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    const auto design = [fs] (float hz) { return rigdesign::belowNyquist (hz, fs); };
    const float limit = (float) (0.45 * fs);

    ir.assign ((size_t) builtInTaps, 0.0f);

    juce::dsp::IIR::Filter<float> chain[6] = {
        juce::dsp::IIR::Filter<float> (Coeffs::makeHighPass (fs, design (95.0f), 0.7f)),
        juce::dsp::IIR::Filter<float> (Coeffs::makePeakFilter (fs, design (420.0f), 1.0f, std::pow (10.0f, 0.1f))),
        juce::dsp::IIR::Filter<float> (Coeffs::makePeakFilter (fs, design (1800.0f), 1.3f, std::pow (10.0f, 0.15f))),
        juce::dsp::IIR::Filter<float> (Coeffs::makePeakFilter (fs, design (3200.0f), 1.1f, std::pow (10.0f, 0.175f))),
        juce::dsp::IIR::Filter<float> (Coeffs::makeLowPass (fs, std::min (4300.0f, limit), 1.6f)),
        juce::dsp::IIR::Filter<float> (Coeffs::makeLowPass (fs, std::min (5400.0f, limit), 0.7f)),
    };
    for (auto& f : chain)
        f.reset();

    for (int i = 0; i < builtInTaps; ++i)
    {
        float v = i == 0 ? 1.0f : 0.0f;
        for (auto& f : chain)
            v = f.processSample (v);
        ir[(size_t) i] = v;
    }

    // One echo, not a comb: walking downwards reads samples that are still unchanged.
    const int d = std::max (1, (int) (fs * 0.00017));
    if (d <= builtInTaps - 1)
        for (int i = builtInTaps - 1; i >= d; --i)
            ir[(size_t) i] += 0.3f * ir[(size_t) (i - d)];
}

void fadeOut (std::vector<float>& ir)
{
    const int n = (int) ir.size();
    const int fadeLength = std::max (1, n / 6);
    const float pi = juce::MathConstants<float>::pi;
    for (int i = n - fadeLength; i < n; ++i)
    {
        const int k = i - (n - fadeLength);
        ir[(size_t) i] *= 0.5f * (1.0f + std::cos ((float) k * pi / (float) fadeLength));
    }
}

// Scales the response so that the peak of its magnitude response is 1.
void normalise (std::vector<float>& ir)
{
    constexpr int order = 12;
    constexpr int size = 1 << order;
    std::vector<float> spectrum ((size_t) (2 * size), 0.0f);
    std::copy (ir.begin(), ir.begin() + std::min ((int) ir.size(), size), spectrum.begin());

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (spectrum.data());

    float peak = 0.0f;
    for (int bin = 0; bin <= size / 2; ++bin)
    {
        const float re = spectrum[(size_t) (2 * bin)];
        const float im = spectrum[(size_t) (2 * bin + 1)];
        peak = std::max (peak, std::sqrt (re * re + im * im));
    }

    if (peak > 0.000001f)
        for (auto& tap : ir)
            tap /= peak;
}
} // namespace

void buildResponse (const juce::File& folder, double sampleRate, std::vector<float>& taps)
{
    taps.clear();

    if (folder != juce::File())
        readUserResponse (folder.getChildFile ("cab.wav"), sampleRate, taps);

    if (taps.empty())
        synthesiseBuiltIn (sampleRate, taps);

    fadeOut (taps);
    normalise (taps);
}

void buildResponse (const FileResponse& source, double sampleRate, std::vector<float>& taps)
{
    taps.clear();

    const int length = (int) source.samples.size();
    if (length > 0 && std::isfinite (source.sampleRate) && source.sampleRate > 0.0)
        convertResponse (source.samples.data(), length, length, source.sampleRate, sampleRate, taps);

    if (taps.empty())
        synthesiseBuiltIn (sampleRate, taps);

    fadeOut (taps);
    normalise (taps);
}

int samplesKept (double fileRate) noexcept
{
    if (! (fileRate > 0.0) || fileRate > maxFileRate)
        return 0;
    return (int) std::ceil ((double) maxTaps * fileRate / lowestFullRate) + 1;
}

juce::String readFileResponse (const juce::File& file, FileResponse& result)
{
    if (file.isDirectory())
        return "is a folder, not a WAV file";
    if (! file.existsAsFile())
        return "does not exist";
    if (file.getSize() > maxFileBytes)
        return "is too large for a cabinet response (" + juce::String (file.getSize() / (1024 * 1024))
               + " MB; at most " + juce::String (maxFileBytes / (1024 * 1024)) + " MB)";

    ChunkCheck check;
    juce::uint32 formatRate;
    const auto reader = openReader (file, check, formatRate);
    if (check == ChunkCheck::harmful)
        return "is damaged (a chunk runs past the end of the file)";
    if (check == ChunkCheck::dataCutShort)
        return "is cut short (its samples run past the end of the file)";
    const auto rateError = "has a sample rate above " + juce::String ((int) maxFileRate) + " Hz";
    if (reader == nullptr && check == ChunkCheck::harmless && formatRate == 0)
        return "has a sample rate of 0";
    if (reader == nullptr && check == ChunkCheck::harmless && formatRate > (juce::uint32) maxFileRate)
        return rateError;
    if (reader == nullptr)
        return "is not a WAV file that can be read";
    if (reader->lengthInSamples <= 0)
        return "holds no samples";

    const double rate = reader->sampleRate;
    if (! std::isfinite (rate) || rate <= 0.0)
        return "has a sample rate of 0";
    if (rate > maxFileRate)
        return rateError;

    const int count = (int) std::min (reader->lengthInSamples, (juce::int64) samplesKept (rate));
    juce::AudioBuffer<float> source (1, count);
    source.clear();
    if (! reader->read (&source, 0, count, 0, true, false))
        return "cannot be read";

    const float* x = source.getReadPointer (0);
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (! std::isfinite (x[i]))
            return "holds samples that are not numbers";
        peak = std::max (peak, std::abs (x[i]));
    }
    if (peak <= silence)
        return "is silent";

    result.sampleRate = rate;
    result.samples.assign (x, x + count);
    return {};
}

namespace
{
#if BRAKKOR_AVX2
// Outputs from i on, eight at a time; returns the first output left for the narrower code.
BRAKKOR_AVX2_TARGET int firOutputsAvx2 (const float* taps, int numTaps, const float* fresh, float* data, int i, int len) noexcept
{
    for (; i + 64 <= len; i += 64)
    {
        __m256 acc[8];
        for (auto& a : acc)
            a = _mm256_setzero_ps();
        const float* x = fresh + i;
        for (int k = 0; k < numTaps; ++k)
        {
            const __m256 tap = _mm256_set1_ps (taps[k]);
            const float* xk = x - k;
            for (int v = 0; v < 8; ++v)
                acc[v] = _mm256_add_ps (acc[v], _mm256_mul_ps (tap, _mm256_loadu_ps (xk + 8 * v)));
        }
        for (int v = 0; v < 8; ++v)
            _mm256_storeu_ps (data + i + 8 * v, acc[v]);
    }
    for (; i + 8 <= len; i += 8)
    {
        __m256 acc = _mm256_setzero_ps();
        const float* x = fresh + i;
        for (int k = 0; k < numTaps; ++k)
            acc = _mm256_add_ps (acc, _mm256_mul_ps (_mm256_set1_ps (taps[k]), _mm256_loadu_ps (x - k)));
        _mm256_storeu_ps (data + i, acc);
    }
    return i;
}
#endif
} // namespace

// Outputs are computed four or eight at a time in vector lanes, each lane still summed over the
// taps in order.
void firRun (const float* taps, int numTaps, float* history, float* data, int len) noexcept
{
    float* fresh = history + (numTaps - 1);
    std::copy (data, data + len, fresh);

    int i = 0;
#if BRAKKOR_AVX2
    if (rigmath::useAvx2)
        i = firOutputsAvx2 (taps, numTaps, fresh, data, i, len);
#endif
#if BRAKKOR_SSE2
    // Eight vectors of four outputs: enough independent sums to keep the adder busy.
    for (; i + 32 <= len; i += 32)
    {
        __m128 acc[8];
        for (auto& a : acc)
            a = _mm_setzero_ps();
        const float* x = fresh + i;
        for (int k = 0; k < numTaps; ++k)
        {
            const __m128 tap = _mm_set1_ps (taps[k]);
            const float* xk = x - k;
            for (int v = 0; v < 8; ++v)
                acc[v] = _mm_add_ps (acc[v], _mm_mul_ps (tap, _mm_loadu_ps (xk + 4 * v)));
        }
        for (int v = 0; v < 8; ++v)
            _mm_storeu_ps (data + i + 4 * v, acc[v]);
    }
    for (; i + 4 <= len; i += 4)
    {
        __m128 acc = _mm_setzero_ps();
        const float* x = fresh + i;
        for (int k = 0; k < numTaps; ++k)
            acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (taps[k]), _mm_loadu_ps (x - k)));
        _mm_storeu_ps (data + i, acc);
    }
#endif
    for (; i < len; ++i)
    {
        float sum = 0.0f;
        const float* x = fresh + i;
        for (int k = 0; k < numTaps; ++k)
            sum += taps[k] * x[-k];
        data[i] = sum;
    }

    std::copy (history + len, history + len + (numTaps - 1), history);
}
} // namespace cabinet
