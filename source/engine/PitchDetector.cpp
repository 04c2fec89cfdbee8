#include "engine/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace tuner
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The working rate: the input's divided down to about 11 kHz, which keeps every fundamental
// and its first partials of the range and makes the autocorrelation cheap.
constexpr double workingRate = 11025.0;

// An autocorrelation peak below this is noise; below `pitchedClarity` a note is not steady
// enough to show (chords, the scrape of an attack).
constexpr float noiseClarity = 0.5f;
constexpr float pitchedClarity = 0.75f;

// The first peak within this fraction of the highest is the period: later ones are multiples.
constexpr float peakThreshold = 0.88f;

// The fundamental's share of the frame's power below which the period found is a common one of
// several notes (its own partial missing), not a note.
constexpr double lowestFundamentalShare = 0.02;

// Three analyses in a row within this many cents of each other make a reading.
constexpr double agreementCents = 10.0;

double wrapPhase (double phase)
{
    return phase - twoPi * std::floor ((phase + pi) / twoPi);
}
} // namespace

PitchDetector::PitchDetector() = default;
PitchDetector::~PitchDetector() = default;

void PitchDetector::prepare (double sampleRate)
{
    inputRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    decimation = std::max (1, (int) std::floor (inputRate / workingRate));
    rate = inputRate / decimation;

    dcPole = 1.0 - twoPi * 5.0 / inputRate;

    // Sixth-order Butterworth low-pass at 0.3 of the working rate.
    const double cutoff = 0.3 * rate;
    const double q[] { 0.51763809, 0.70710678, 1.93185165 };
    const double w0 = twoPi * cutoff / inputRate;
    for (size_t i = 0; i < antiAlias.size(); ++i)
    {
        const double alpha = std::sin (w0) / (2.0 * q[i]), c = std::cos (w0), a0 = 1.0 + alpha;
        auto& f = antiAlias[i];
        f.b0 = (1.0 - c) / 2.0 / a0;
        f.b1 = (1.0 - c) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
    }

    // The window holds well over two periods of the lowest note at the longest lag.
    const int longestLag = (int) std::ceil (rate / lowestHz) + 2;
    window = (int) std::ceil (2.3 * longestLag);
    const int order = (int) std::ceil (std::log2 (2.0 * window));
    fft = std::make_unique<juce::dsp::FFT> (order);
    spectrum.assign ((size_t) (2 << order), 0.0f);
    nsdf.assign ((size_t) longestLag + 2, 0.0f);

    historyLength = std::max (window, (int) std::ceil (0.3 * rate));
    history.assign ((size_t) (2 * historyLength), 0.0f);
    hop = std::max (1, (int) std::lround (hopSeconds * rate));
    reset();
}

void PitchDetector::reset()
{
    for (auto& f : antiAlias)
        f.s1 = f.s2 = 0.0;
    dcInput = dcOutput = 0.0;
    std::fill (history.begin(), history.end(), 0.0f);
    writePos = 0;
    decimationPhase = 0;
    sinceAnalysis = 0;
    fed = 0;
    recentCount = 0;
    reading = {};
}

bool PitchDetector::feed (float sample)
{
    if (historyLength == 0)
        return false;

    ++fed;
    const double x = std::isfinite (sample) ? (double) sample : 0.0;
    dcOutput = x - dcInput + dcPole * dcOutput;
    dcInput = x;
    double y = dcOutput;
    for (auto& f : antiAlias)
        y = f.process (y);
    if (++decimationPhase < decimation)
        return false;
    decimationPhase = 0;

    history[(size_t) writePos] = history[(size_t) (writePos + historyLength)] = (float) y;
    writePos = (writePos + 1) % historyLength;
    if (++sinceAnalysis < hop)
        return false;
    sinceAnalysis = 0;

    settle (estimate());
    return true;
}

PitchDetector::Estimate PitchDetector::estimate()
{
    const float* end = history.data() + writePos + historyLength;

    // Silence: the last 30 ms.
    const int gateLength = std::max (1, (int) std::lround (0.03 * rate));
    double power = 0.0;
    for (const float* p = end - gateLength; p < end; ++p)
        power += (double) *p * *p;
    if (std::sqrt (power / gateLength) < gateRms)
        return {};

    float clarity = 0.0f;
    const double period = coarsePeriod (end - window, clarity);
    if (period <= 0.0 || clarity < noiseClarity)
        return {};
    double frequency = rate / period;
    if (frequency < lowestHz || frequency > highestHz)
        return {};

    Estimate unstable { Reading::State::unstable, 0.0 };
    if (clarity < pitchedClarity)
        return unstable;

    // One octave down: the period found may be that of a strong second harmonic, when the
    // frequency below has its own partials (the half and one and a half times).
    for (int i = 0; i < 2 && frequency / 2.0 >= lowestHz; ++i)
    {
        const int length = std::min (historyLength, (int) std::lround (4.0 * rate / frequency));
        const float* start = end - length;
        const double at = std::norm (partial (frequency, start, length));
        const double below = std::norm (partial (frequency / 2.0, start, length))
                             + std::norm (partial (frequency * 1.5, start, length));
        if (below <= 0.1 * at)
            break;
        frequency /= 2.0;
    }

    // Wide capture first (frames one period apart), then whole periods over about 16 ms.
    bool ok = true;
    const double first = refine (frequency, end, 2.0, 1.0, ok);
    if (! ok || std::abs (first / frequency - 1.0) > 0.03)
        return unstable;

    const double periods = std::max (2.0, std::round (0.035 * first));
    double fine = refine (first, end, periods, periods, ok);
    fine = refine (fine, end, periods, periods, ok);
    if (! ok || std::abs (fine / first - 1.0) > 0.01 || fine < lowestHz || fine > highestHz)
        return unstable;

    const int length = (int) std::lround (periods * rate / fine);
    if (partialShare (fine, end - length, length) < lowestFundamentalShare)
        return unstable;

    return { Reading::State::pitched, fine };
}

// McLeod's normalised square difference over the window, through the transform: the lag of its
// first key maximum near the highest, refined on a parabola. 0 when there is none.
double PitchDetector::coarsePeriod (const float* x, float& clarity)
{
    const auto size = (size_t) fft->getSize();
    std::fill (spectrum.begin(), spectrum.end(), 0.0f);
    std::copy (x, x + window, spectrum.begin());
    fft->performRealOnlyForwardTransform (spectrum.data());
    for (size_t k = 0; k < size; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        spectrum[2 * k] = re * re + im * im;
        spectrum[2 * k + 1] = 0.0f;
    }
    fft->performRealOnlyInverseTransform (spectrum.data());

    double energy = 0.0;
    for (int i = 0; i < window; ++i)
        energy += (double) x[i] * x[i];
    if (energy <= 0.0 || spectrum[0] <= 0.0f)
        return 0.0;
    const double scale = energy / spectrum[0];

    const int lags = (int) nsdf.size();
    double m = 2.0 * energy;
    for (int tau = 0; tau < lags; ++tau)
    {
        if (tau > 0)
            m -= (double) x[tau - 1] * x[tau - 1] + (double) x[window - tau] * x[window - tau];
        nsdf[(size_t) tau] = m > 1.0e-12 ? (float) (2.0 * spectrum[(size_t) tau] * scale / m) : 0.0f;
    }

    const int shortest = std::max (1, (int) std::floor (rate / highestHz));
    const int longest = lags - 2;

    // Key maxima: the highest point of each positive stretch after the first fall below zero.
    std::array<std::pair<int, float>, 64> peaks {};
    size_t numPeaks = 0;
    int tau = 1;
    while (tau <= longest && nsdf[(size_t) tau] > 0.0f)
        ++tau;
    while (tau <= longest && numPeaks < peaks.size())
    {
        while (tau <= longest && nsdf[(size_t) tau] <= 0.0f)
            ++tau;
        int best = -1;
        for (; tau <= longest && nsdf[(size_t) tau] > 0.0f; ++tau)
            if (best < 0 || nsdf[(size_t) tau] > nsdf[(size_t) best])
                best = tau;
        if (best >= shortest && best <= longest && nsdf[(size_t) best] >= nsdf[(size_t) best + 1])
            peaks[numPeaks++] = { best, nsdf[(size_t) best] };
    }
    if (numPeaks == 0)
        return 0.0;

    float highest = 0.0f;
    for (size_t i = 0; i < numPeaks; ++i)
        highest = std::max (highest, peaks[i].second);

    for (size_t i = 0; i < numPeaks; ++i)
    {
        if (peaks[i].second < peakThreshold * highest)
            continue;
        const int at = peaks[i].first;
        const double a = nsdf[(size_t) at - 1], b = nsdf[(size_t) at], c = nsdf[(size_t) at + 1];
        const double curve = a - 2.0 * b + c;
        const double shift = curve < 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / curve) : 0.0;
        clarity = (float) (b - 0.25 * (a - c) * shift);
        return at + shift;
    }
    return 0.0;
}

// The frequency of the partial near `frequency` from the advance of its phase between two frames
// of `frames` periods, the second ending at `end` and the first `gapPeriods` before it.
double PitchDetector::refine (double frequency, const float* end, double frames, double gapPeriods, bool& ok) const
{
    const double period = rate / frequency;
    const int length = std::max (4, (int) std::lround (frames * period));
    const int gap = std::max (1, (int) std::lround (gapPeriods * period));
    if (length + gap > historyLength)
    {
        ok = false;
        return frequency;
    }

    const auto before = partial (frequency, end - length - gap, length);
    const auto after = partial (frequency, end - length, length);
    if (std::norm (before) <= 0.0 || std::norm (after) <= 0.0)
    {
        ok = false;
        return frequency;
    }

    const double advance = std::arg (after * std::conj (before));
    const double expected = twoPi * frequency * gap / rate;
    return frequency + wrapPhase (advance - expected) * rate / (twoPi * gap);
}

// The Hann-windowed transform of `length` samples at one frequency.
std::complex<double> PitchDetector::partial (double frequency, const float* start, int length) const
{
    const std::complex<double> step = std::polar (1.0, -twoPi * frequency / rate);
    const std::complex<double> windowStep = std::polar (1.0, twoPi / length);
    std::complex<double> rotation (1.0, 0.0), windowPhase = std::polar (1.0, pi / length);
    std::complex<double> sum;
    for (int k = 0; k < length; ++k)
    {
        const double w = 0.5 - 0.5 * windowPhase.real();
        sum += (w * start[k]) * rotation;
        rotation *= step;
        windowPhase *= windowStep;
    }
    return sum;
}

// The share of a frame's power that the partial at `frequency` carries.
double PitchDetector::partialShare (double frequency, const float* start, int length) const
{
    double weights = 0.0, power = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (k + 0.5) / length);
        weights += w;
        power += w * start[k] * start[k];
    }
    if (power <= 0.0)
        return 0.0;
    const double amplitude = 2.0 * std::abs (partial (frequency, start, length)) / weights;
    return amplitude * amplitude / 2.0 / (power / weights);
}

void PitchDetector::settle (const Estimate& latest)
{
    std::rotate (recent.begin(), recent.begin() + 1, recent.end());
    recent.back() = latest;
    recentCount = std::min (recentCount + 1, (int) recent.size());
    if (recentCount < (int) recent.size())
        return;

    int none = 0, pitched = 0;
    double low = 1.0e9, high = 0.0;
    std::array<double, 3> frequencies {};
    for (size_t i = 0; i < recent.size(); ++i)
    {
        none += recent[i].state == Reading::State::none ? 1 : 0;
        if (recent[i].state == Reading::State::pitched)
        {
            frequencies[(size_t) pitched++] = recent[i].frequency;
            low = std::min (low, recent[i].frequency);
            high = std::max (high, recent[i].frequency);
        }
    }

    const int all = (int) recent.size();
    if (none == all)
    {
        reading = {};
    }
    else if (pitched == all && 1200.0 * std::log2 (high / low) <= agreementCents)
    {
        std::sort (frequencies.begin(), frequencies.end());
        reading = { Reading::State::pitched, frequencies[1] };
    }
    else if (latest.state == Reading::State::unstable || none == 0)
    {
        reading = { Reading::State::unstable, 0.0 };
    }
    // Otherwise a note begins or ends: the reading holds.
}

juce::String Note::name() const
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[((midi % 12) + 12) % 12];
}

juce::String Note::centsText (int decimals) const
{
    const auto text = juce::String (std::abs (cents), decimals);
    const bool negative = cents < 0.0 && text.containsAnyOf ("123456789");
    return (negative ? "-" : "+") + text;
}

Note nearestNote (double frequency, double referenceA4)
{
    const double semitones = 69.0 + 12.0 * std::log2 (frequency / referenceA4);
    Note note;
    note.midi = (int) std::lround (semitones);
    note.cents = (semitones - note.midi) * 100.0;
    return note;
}
} // namespace tuner
