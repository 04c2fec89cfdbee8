/*
 * Checks the cabinet's impulse response and the FIR that applies it against independent
 * calculations. The fixture points an engine at a temporary folder, prepares it and reads back the
 * taps: the built-in response of 620 taps, or a "cab.wav" resampled to the engine's rate, cut to
 * 1024 taps, faded at its end and scaled to a spectral peak of 1. The helpers redo these steps in
 * plain form. The last test switches the global rigmath::useAvx2 to reach both FIR paths and has
 * to put it back on every way out.
 */
#include "engine/ExactCompare.h"
#include "EngineTestSupport.h"
#include "engine/Cabinet.h"
#include "engine/FastMath.h"

#include <chrono>

using namespace enginetest;

namespace
{
using Coeffs = juce::dsp::IIR::Coefficients<float>;

// The six-filter chain of the built-in cabinet, without its reflection.
std::vector<float> builtInChain (double fs)
{
    // Keeps the low-pass corners below half the sample rate. At the rates tested here it changes
    // nothing: 0.45 * 44100 is 19845, far above 5400.
    const float limit = (float) (0.45 * fs);
    // Peak gains are linear factors, 10 to the power of dB / 20: the exponents 0.1, 0.15 and 0.175
    // are 2, 3 and 3.5 dB.
    juce::dsp::IIR::Filter<float> chain[] = {
        juce::dsp::IIR::Filter<float> (Coeffs::makeHighPass (fs, 95.0f, 0.7f)),
        juce::dsp::IIR::Filter<float> (Coeffs::makePeakFilter (fs, 420.0f, 1.0f, std::pow (10.0f, 0.1f))),
        juce::dsp::IIR::Filter<float> (Coeffs::makePeakFilter (fs, 1800.0f, 1.3f, std::pow (10.0f, 0.15f))),
        juce::dsp::IIR::Filter<float> (Coeffs::makePeakFilter (fs, 3200.0f, 1.1f, std::pow (10.0f, 0.175f))),
        juce::dsp::IIR::Filter<float> (Coeffs::makeLowPass (fs, std::min (4300.0f, limit), 1.6f)),
        juce::dsp::IIR::Filter<float> (Coeffs::makeLowPass (fs, std::min (5400.0f, limit), 0.7f)),
    };
    std::vector<float> out (620);
    for (int i = 0; i < 620; ++i)
    {
        // A single 1 followed by zeros makes the output the chain's impulse response. The filters
        // keep their state between samples, so the loop has to run in order.
        float v = i == 0 ? 1.0f : 0.0f;
        for (auto& f : chain)
            v = f.processSample (v);
        out[(size_t) i] = v;
    }
    return out;
}

float spectralPeak (const std::vector<float>& ir)
{
    // The real-only transform works in place on twice its size, so 4096 points need 8192 floats.
    // Shorter responses are padded with zeros.
    std::vector<float> data (8192, 0.0f);
    std::copy (ir.begin(), ir.begin() + (long) std::min<size_t> (ir.size(), 4096), data.begin());
    juce::dsp::FFT (12).performRealOnlyForwardTransform (data.data());
    float peak = 0.0f;
    // Bins 0 to 2048 cover 0 Hz to half the sample rate, stored as pairs of real and imaginary
    // parts.
    for (int bin = 0; bin <= 2048; ++bin)
        peak = std::max (peak, std::hypot (data[(size_t) (2 * bin)], data[(size_t) (2 * bin + 1)]));
    return peak;
}

float fadeFactor (int i, int n)
{
    // The last sixth fades along half a cosine. With 620 taps it is 103 long and begins at tap
    // 517, still at factor 1; the last tap keeps about 0.0002. Five taps give 5 / 6 = 0, raised to
    // 1, and that one factor is cos (0), so nothing is faded.
    const int length = std::max (1, n / 6);
    if (i < n - length)
        return 1.0f;
    return 0.5f * (1.0f + std::cos ((float) (i - (n - length)) * juce::MathConstants<float>::pi / (float) length));
}

juce::AudioBuffer<float> randomResponse (int channels, int length, int seed)
{
    juce::AudioBuffer<float> b (channels, length);
    // One generator runs on through the channels, so a stereo file has different content left and
    // right, and reading the wrong channel shows. Sample 0 is raised by 0.5 because the comparison
    // later divides by it.
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 400.0f) + (i == 0 ? 0.5f : 0.0f));
    return b;
}

struct CabinetFixture
{
    TempFolder folder;
    RigEngine engine;
    juce::File file() const { return folder.dir.getChildFile ("cab.wav"); }

    // The folder has to be set before preparing, which is when the response is built. The returned
    // taps belong to the engine, so the fixture must outlive their use.
    const std::vector<float>& build (double rate)
    {
        engine.setCabinetFolder (folder.dir);
        engine.prepare (rate, 512, 2);
        return engine.getCabinetFir().getState().response;
    }
};

bool historyIsClear (const RigEngine& e, size_t taps)
{
    // The history may be longer than needed but not shorter, and has to be zero throughout;
    // leftover values would sound in the first samples after preparing.
    for (const auto& h : e.getCabinetFir().getState().history)
        if (h.size() < cabinet::historyLength (taps) || ! std::all_of (h.begin(), h.end(), [] (float v) { return exact::equal (v, 0.0f); }))
            return false;
    return true;
}

// The taps divided by the source they came from are one constant (the normalisation) times the
// fade; returns the largest deviation from that.
float deviationFromScaledSource (const std::vector<float>& ir, const std::function<float (int)>& source)
{
    const int n = (int) ir.size();
    // The fade factor of tap 0 is 1, so the first tap gives the normalisation directly. The source
    // must not start with zero.
    const float scale = ir[0] / (source (0) * fadeFactor (0, n));
    float worst = 0.0f;
    for (int k = 0; k < n; ++k)
        worst = std::max (worst, std::abs (ir[(size_t) k] - scale * source (k) * fadeFactor (k, n)));
    // A matching shape is not enough: the scale itself has to be 1 / peak of the faded source, so
    // the order of fading first and normalising afterwards is checked too.
    EXPECT_NEAR (scale, 1.0f / spectralPeak ([&] {
                     std::vector<float> faded ((size_t) n);
                     for (int k = 0; k < n; ++k)
                         faded[(size_t) k] = source (k) * fadeFactor (k, n);
                     return faded;
                 }()),
                 1.0e-5f * scale);
    return worst;
}
} // namespace

TEST (CabinetResponse, BuiltInResponse)
{
    // The offsets agree with one sixth of a millisecond in whole samples: 48000 / 6000 = 8, and
    // 44100 / 6000 = 7.35 becomes 7.
    const std::pair<double, int> reflectionOffsets[] = { { 44100.0, 7 }, { 48000.0, 8 }, { 96000.0, 16 } };
    for (const auto& [rate, offset] : reflectionOffsets)
    {
        SCOPED_TRACE (rate);
        CabinetFixture f;
        const auto& ir = f.build (rate);
        // The loops below index 620 taps, so a wrong size ends the test here.
        ASSERT_EQ (ir.size(), 620u);
        EXPECT_TRUE (historyIsClear (f.engine, 620));
        EXPECT_NEAR (spectralPeak (ir), 1.0f, 1.0e-5f);

        // Where the taps first part from the plain chain is the reflection's offset.
        const auto chain = builtInChain (rate);
        // Tap 0 lies before the echo and before the fade, so this ratio is the pure normalisation.
        const float scale = ir[0] / chain[0];
        int found = -1;
        // The search stops at 517, where the fade begins; from there on the taps leave the plain
        // chain for another reason.
        for (int i = 0; i < 517 && found < 0; ++i)
            if (std::abs (ir[(size_t) i] / scale - chain[(size_t) i]) > 1.0e-4f)
                found = i;
        EXPECT_EQ (found, offset);

        // One echo at 0.3, then the last 103 taps (620 / 6) faded.
        const int faded = 620 / 6;
        EXPECT_EQ (faded, 103);
        for (int i = 0; i < 620; ++i)
        {
            const float echo = i >= offset ? 0.3f * chain[(size_t) (i - offset)] : 0.0f;
            ASSERT_NEAR (ir[(size_t) i], scale * (chain[(size_t) i] + echo) * fadeFactor (i, 620), 2.0e-6f) << i;
        }
    }
}

TEST (CabinetResponse, UserFiles)
{
    struct Case
    {
        const char* what;
        double fileRate;
        int channels;
        int length;
        double engineRate;
        size_t taps;
        int step; // source samples per tap
    };
    // At double rate, 4000 samples would make 2000 taps and are cut to 1024, each two source
    // samples apart. The row at 48000.6 Hz has to keep a step of exactly 1, without interpolation.
    const Case cases[] = {
        { "same rate, 300 samples", 48000.0, 1, 300, 48000.0, 300, 1 },
        { "double rate, 4000 samples", 96000.0, 1, 4000, 48000.0, 1024, 2 },
        { "stereo: left channel only", 48000.0, 2, 700, 48000.0, 700, 1 },
        { "long file cut to 1024", 44100.0, 1, 5000, 44100.0, 1024, 1 },
        { "under 1 Hz apart counts as the same rate", 48000.0, 1, 300, 48000.6, 300, 1 },
        { "five taps: no audible fade", 48000.0, 1, 5, 48000.0, 5, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CabinetFixture f;
        const auto source = randomResponse (c.channels, c.length, 5);
        ASSERT_TRUE (writeWav (f.file(), source, c.fileRate));
        const auto& ir = f.build (c.engineRate);
        ASSERT_EQ (ir.size(), c.taps);
        EXPECT_TRUE (historyIsClear (f.engine, c.taps));
        EXPECT_NEAR (spectralPeak (ir), 1.0f, 1.0e-5f);
        // Channel 0 is the reference even for the stereo file.
        const float* x = source.getReadPointer (0);
        EXPECT_LT (deviationFromScaledSource (ir, [&] (int k) { return x[k * c.step]; }), 1.0e-6f);
    }
}

TEST (CabinetResponse, ResamplingInterpolatesLinearly)
{
    CabinetFixture f;
    const auto source = randomResponse (1, 600, 9);
    ASSERT_TRUE (writeWav (f.file(), source, 32000.0));
    const auto& ir = f.build (48000.0);
    ASSERT_EQ (ir.size(), 900u); // 600 / (2 / 3)
    const float* x = source.getReadPointer (0);
    EXPECT_LT (deviationFromScaledSource (ir, [&] (int k) {
                   // Tap 4 lies at source position 2.67 and mixes a third of sample 2 with two
                   // thirds of sample 3. The last tap, 899, lies at 599.33, past the last sample,
                   // so its right neighbour counts as 0.
                   const double p = k * (32000.0 / 48000.0);
                   const int i = (int) p;
                   const float frac = (float) (p - i);
                   const float next = i + 1 < 600 ? x[i + 1] : 0.0f;
                   return (1.0f - frac) * x[i] + frac * next;
               }),
               1.0e-6f);
}

TEST (CabinetResponse, FilesThatFallBackOrStaySilent)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        size_t taps;
        bool silent;
    };
    // A size of 620 shows the fallback to the built-in response. One sample at 96 kHz is only half
    // a tap at 48 kHz, so it falls back as well. A readable file of zeros does not: its 200 taps
    // are used and stay silent.
    const Case cases[] = {
        { "no file", [] (const juce::File&) {}, 620, false },
        { "a folder named cab.wav", [] (const juce::File& f) { f.createDirectory(); }, 620, false },
        { "not a WAV", [] (const juce::File& f) { f.replaceWithText ("this is no audio file"); }, 620, false },
        { "one sample at a higher rate",
          [] (const juce::File& f) { writeWav (f, randomResponse (1, 1, 1), 96000.0); }, 620, false },
        { "all zeros",
          [] (const juce::File& f) {
              juce::AudioBuffer<float> zeros (1, 200);
              // A new buffer's samples are not initialised, so the zeros have to be written.
              zeros.clear();
              writeWav (f, zeros, 48000.0);
          },
          200, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CabinetFixture f;
        c.make (f.file());
        const auto& ir = f.build (48000.0);
        ASSERT_EQ (ir.size(), c.taps);
        const bool silent = std::all_of (ir.begin(), ir.end(), [] (float v) { return exact::equal (v, 0.0f); });
        EXPECT_EQ (silent, c.silent);
    }
}

namespace
{
// A WAV header with made-up fields followed by a few bytes of data.
void writeHostileWav (const juce::File& file, int channels, int bits, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    // With 3000 channels of 32 bits a frame takes 12000 bytes, which still fits the 16-bit header
    // field.
    const int bytesPerFrame = channels * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt (-1);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // Enough real data for 1024 taps in both mono rows: 4096 samples of 8 bits or 2048 of 16 bits.
    // For 3000 channels it is less than one frame.
    for (int i = 0; i < 4096; ++i)
        out.writeByte ((char) (i * 37));
    file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

// A header that claims billions of samples or thousands of channels must neither stall the
// preparation nor exhaust memory.
TEST (CabinetResponse, HostileHeadersAreReadOnlyAsFarAsNeeded)
{
    struct Case
    {
        const char* what;
        int channels, bits;
        juce::uint32 dataBytes;
        size_t taps;
    };
    const Case cases[] = {
        { "4 GB of 8-bit mono claimed", 1, 8, 0xfffffff0u, 1024 },
        { "2 GB of 16-bit mono claimed", 1, 16, 0x7ffffffeu, 1024 },
        { "thousands of channels", 3000, 32, 0xfffffff0u, 620 },
    };
    // The time limit covers the whole preparation. The mono rows end at the 1024-tap maximum, and
    // the row with too many channels gets the built-in 620.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CabinetFixture f;
        writeHostileWav (f.file(), c.channels, c.bits, c.dataBytes);
        const auto started = std::chrono::steady_clock::now();
        const auto& ir = f.build (48000.0);
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
        EXPECT_EQ (ir.size(), c.taps);
        EXPECT_TRUE (std::all_of (ir.begin(), ir.end(), [] (float v) { return std::isfinite (v); }));
    }
}

// The FIR over runs of any length equals the plain sum over the taps, in order, bit for bit, on
// the baseline and (where the processor has it) on the eight-wide path.
TEST (CabinetResponse, FirEqualsTheDirectSum)
{
    // Remembers what the machine supports before the loop overwrites the global switch.
    const bool wideAvailable = rigmath::useAvx2;
    for (const bool avx2 : { false, true })
    for (int numTaps : { 1, 5, 620, 1024 })
    {
        if (avx2 && ! wideAvailable)
            continue;
        rigmath::useAvx2 = avx2;
        SCOPED_TRACE (std::string (avx2 ? "avx2, " : "baseline, ") + std::to_string (numTaps) + " taps");
        // Seeding with the tap count gives both paths the same taps and the same input.
        juce::Random random (numTaps);
        std::vector<float> taps ((size_t) numTaps);
        for (auto& t : taps)
            t = random.nextFloat() - 0.5f;

        std::vector<float> input (3000);
        for (auto& v : input)
            v = random.nextFloat() * 2.0f - 1.0f;

        std::vector<float> history (cabinet::historyLength ((size_t) numTaps), 0.0f);
        std::vector<float> output;
        // The lengths lie on and around 16 and 128, so that whole groups and leftovers both occur.
        // One pass covers 671 samples, so the 3000 take four passes and part of a fifth, whose
        // last run is cut to 36.
        const int runs[] = { 1, 15, 16, 17, 128, 3, 100, 128, 64, 72, 127 };
        size_t pos = 0;
        for (int r = 0; pos < input.size(); ++r)
        {
            const int len = (int) std::min<size_t> ((size_t) runs[r % 11], input.size() - pos);
            std::vector<float> run (input.begin() + (long) pos, input.begin() + (long) pos + len);
            // The run is filtered in place, and the history carries the past input into the next
            // call. It therefore stays the same buffer for the whole signal.
            cabinet::firRun (taps.data(), numTaps, history.data(), run.data(), len);
            output.insert (output.end(), run.begin(), run.end());
            pos += (size_t) len;
        }

        for (size_t n = 0; n < input.size(); ++n)
        {
            // Float addition depends on its order, so the sum runs from tap 0 upwards to match to
            // the last bit. Input before the start counts as 0, like the cleared history.
            float sum = 0.0f;
            for (size_t k = 0; k < (size_t) numTaps; ++k)
                sum += taps[k] * (n >= k ? input[n - k] : 0.0f);
            if (! exact::equal (output[n], sum))
            {
                // FAIL leaves the function at once, so the switch is restored before it.
                rigmath::useAvx2 = wideAvailable;
                FAIL() << n;
            }
        }
    }
    // Later tests in the same program share this switch.
    rigmath::useAvx2 = wideAvailable;
}
