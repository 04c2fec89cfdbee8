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

// Whether the framework's WAV reader can take the file without harm. It trusts the sizes in the
// headers of metadata chunks: it allocates what a header claims (gigabytes, from one damaged
// field) and loops for ever in a list chunk that claims to run past the end of the file; and it
// builds a channel layout with undefined behaviour for more than 128 channels. Such a file is
// not handed to the reader at all.
bool isSafeForReader (juce::FileInputStream& in)
{
    constexpr int maxLayoutChannels = 128;
    const auto total = in.getTotalLength();
    const auto form = (juce::uint32) in.readInt();
    in.skipNextBytes (4);
    const auto wave = (juce::uint32) in.readInt();
    if ((form != juce::ByteOrder::littleEndianInt ("RIFF") && form != juce::ByteOrder::littleEndianInt ("RF64"))
        || wave != juce::ByteOrder::littleEndianInt ("WAVE"))
        return true; // not a WAV file: the reader refuses it on its own

    while (in.getPosition() + 8 <= total)
    {
        const auto type = (juce::uint32) in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        if (type != juce::ByteOrder::littleEndianInt ("data") && start + length > total)
            return false;
        if (type == juce::ByteOrder::littleEndianInt ("fmt "))
        {
            in.skipNextBytes (2);
            if ((int) (juce::uint16) in.readShort() > maxLayoutChannels)
                return false;
        }
        if (! in.setPosition (start + length + (length & 1)))
            break;
    }
    return true;
}

// Reads the user's response into ir, as far as maxTaps taps at the engine's rate need. Leaves ir
// empty on any failure.
void readUserResponse (const juce::File& file, double fs, std::vector<float>& ir)
{
    if (! file.existsAsFile())
        return;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk() || ! isSafeForReader (*stream) || ! stream->setPosition (0))
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > maxFileChannels)
        return;

    if (reader->lengthInSamples <= 0)
        return;

    const double fileRate = reader->sampleRate;
    if (! std::isfinite (fileRate) || fileRate <= 0.0)
        return;

    const int length = (int) std::min (reader->lengthInSamples, (juce::int64) std::numeric_limits<int>::max());
    const bool sameRate = std::abs (fileRate - fs) < 1.0;
    const double ratio = fileRate / fs;

    int taps = 0;
    int needed = 0;
    if (sameRate)
    {
        taps = std::min (length, maxTaps);
        needed = taps;
    }
    else
    {
        const double quotient = (double) length / ratio;
        taps = (int) std::min (quotient, (double) maxTaps);
        if (taps <= 0)
            return;
        // The last tap interpolates towards the sample after its own.
        const double lastPosition = (double) (taps - 1) * ratio;
        needed = (int) std::min ((double) length, std::floor (lastPosition) + 2.0);
    }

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

    ir.resize ((size_t) taps);

    if (sameRate)
    {
        std::copy (x, x + taps, ir.begin());
        return;
    }

    for (int k = 0; k < taps; ++k)
    {
        const double p = (double) k * ratio;
        const int i = (int) p;
        const float f = (float) (p - (double) i);
        const float next = i + 1 < length && i + 1 < needed ? x[i + 1] : 0.0f;
        ir[(size_t) k] = (1.0f - f) * x[i] + f * next;
    }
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

juce::File userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tandrel Audio")
        .getChildFile ("Brakkor")
        .getChildFile ("IR");
}

void buildResponse (const juce::File& folder, double sampleRate, std::vector<float>& taps)
{
    taps.clear();

    readUserResponse (folder.getChildFile ("cab.wav"), sampleRate, taps);

    if (taps.empty())
        synthesiseBuiltIn (sampleRate, taps);

    fadeOut (taps);
    normalise (taps);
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
