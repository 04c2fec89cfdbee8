/*
 * Turns samples into power spectra and reduces those to decibel figures. Both public paths window
 * a frame and pass it to framePower(): one analyses a single frame, whose spectrum can then be
 * split into harmonic and other energy, and the other averages overlapping frames into octave
 * bands. The FFT power is not normalised for size or window, so the figures are meaningful as
 * ratios or differences, not as absolute levels.
 */
#include "Spectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace analysis
{
namespace
{
// Gives the FFT order, so 32768 yields 15. A size that is no power of two would round up, which
// the assertion catches in debug builds.
int log2Of (int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    jassert ((1 << order) == size);
    return order;
}

// |X|^2 of the windowed frame, bins 0..size/2.
std::vector<double> framePower (const float* samples, const std::vector<double>& window)
{
    const int size = (int) window.size();
    juce::dsp::FFT fft (log2Of (size));
    // The transform works in place and returns interleaved real and imaginary parts, so it needs
    // twice as many floats as samples.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = (float) (samples[i] * window[(size_t) i]);
    fft.performRealOnlyForwardTransform (data.data(), true);

    std::vector<double> power ((size_t) size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double re = data[2 * k], im = data[2 * k + 1];
        power[k] = re * re + im * im;
    }
    return power;
}

std::vector<double> blackmanHarris (int size)
{
    std::vector<double> w ((size_t) size);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < size; ++i)
    {
        // Dividing by size, not size - 1, makes the window periodic, as the FFT assumes. The
        // weights run from 0.00006 at the edge to 1 in the middle.
        const double x = twoPi * i / size;
        w[(size_t) i] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
    }
    return w;
}

std::vector<double> hann (int size)
{
    std::vector<double> w ((size_t) size);
    for (int i = 0; i < size; ++i)
        w[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
    return w;
}
} // namespace

std::vector<double> powerSpectrum (const float* samples, int size)
{
    return framePower (samples, blackmanHarris (size));
}

double inharmonicShareDb (const std::vector<double>& power, double sampleRate, double fundamentalHz, int guardBins)
{
    const int bins = (int) power.size();
    const double binHz = sampleRate / (2.0 * (bins - 1));
    std::vector<bool> harmonic ((size_t) bins, false);
    for (int k = 0; k * fundamentalHz < sampleRate / 2; ++k)
    {
        // With 32768 samples at 48 kHz a bin is 1.465 Hz, so 2637 Hz falls on bin 1800 and the
        // default guard marks 1792 to 1808. The guard must cover the window's main lobe, or the
        // tone itself would count as inharmonic. The tenth harmonic, 26370 Hz, folds to 21630 Hz,
        // far from any marked bin, and is counted.
        const int centre = (int) std::lround (k * fundamentalHz / binHz);
        for (int b = juce::jmax (0, centre - guardBins); b <= juce::jmin (bins - 1, centre + guardBins); ++b)
            harmonic[(size_t) b] = true;
    }

    double total = 0.0, away = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        total += power[(size_t) b];
        if (! harmonic[(size_t) b])
            away += power[(size_t) b];
    }
    return total > 0.0 && away > 0.0 ? 10.0 * std::log10 (away / total) : -400.0;
}

std::vector<Band> octaveBands (const juce::AudioBuffer<float>& signal, double sampleRate, double fromHz, double toHz)
{
    constexpr int size = 8192;
    const auto window = hann (size);
    std::vector<double> sum (size / 2 + 1, 0.0);
    int frames = 0;
    // Incomplete frames at the end are dropped: 20000 samples give three frames, and fewer than
    // 8192 give none, so every band reads -400.
    for (int start = 0; start + size <= signal.getNumSamples(); start += size / 2, ++frames)
    {
        const auto power = framePower (signal.getReadPointer (0) + start, window);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += power[k];
    }

    std::vector<Band> bands;
    const double binHz = sampleRate / size;
    // The 0.999 keeps rounding from adding a band that starts at toHz itself.
    for (double low = fromHz; low < toHz * 0.999; low *= 2.0)
    {
        const double high = low * 2.0;
        double energy = 0.0;
        for (size_t k = 0; k < sum.size(); ++k)
            if (k * binHz >= low && k * binHz < high)
                energy += sum[k];
        const double mean = frames > 0 ? energy / frames : 0.0;
        bands.push_back ({ low, high, mean > 0.0 ? 10.0 * std::log10 (mean) : -400.0 });
    }
    return bands;
}
} // namespace analysis
