#pragma once

#include "engine/ExactCompare.h"
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <memory>
#include <vector>

// The tuner's pitch detection, for a mono signal from B0 (-50 cents) up to E6 (+50 cents).
// A normalised autocorrelation finds the period (its first strong peak, so that a loud second
// harmonic does not take over, then checked one octave down); the fundamental's own phase, taken
// in two frames whole periods apart, then gives its frequency to a fraction of a cent, untouched
// by the sharper upper partials of a stiff string. Runs off the audio thread; only prepare()
// allocates.
namespace tuner
{
struct Reading
{
    enum class State
    {
        none,     // silence or noise: nothing to show
        unstable, // sound with a pitch-like structure that gives no single note (a chord)
        pitched
    };

    State state = State::none;
    double frequency = 0.0; // Hz, when pitched

    bool operator== (const Reading& other) const noexcept
    {
        return state == other.state && exact::equal (frequency, other.frequency);
    }
    bool operator!= (const Reading& other) const noexcept { return ! operator== (other); }
};

class PitchDetector
{
public:
    static constexpr double lowestHz = 28.0;   // below B0 - 50 cents (29.99 Hz)
    static constexpr double highestHz = 1400.0; // above E6 + 50 cents (1358 Hz)
    static constexpr double hopSeconds = 0.005; // one analysis per hop
    static constexpr float gateRms = 0.0005f;   // about -66 dBFS: quieter is silence

    PitchDetector();
    ~PitchDetector();

    // Sizes every buffer for input at `sampleRate` and starts afresh.
    void prepare (double sampleRate);
    void reset();
    double getSampleRate() const noexcept { return inputRate; }
    juce::int64 getFedSamples() const noexcept { return fed; } // since the last reset

    // Feeds samples in order; after each analysis calls onReading (reading, samplesFedSoFar).
    template <typename Callback>
    void push (const float* samples, int numSamples, Callback&& onReading)
    {
        for (int i = 0; i < numSamples; ++i)
            if (feed (samples[i]))
                onReading (reading, fed);
    }

    void push (const float* samples, int numSamples)
    {
        push (samples, numSamples, [] (const Reading&, juce::int64) {});
    }

    // The reading after the last analysis: a note only once a few analyses in a row agree.
    const Reading& getReading() const noexcept { return reading; }

private:
    struct Estimate
    {
        Reading::State state = Reading::State::none;
        double frequency = 0.0;
    };

    bool feed (float sample);
    Estimate estimate();
    double coarsePeriod (const float* x, float& clarity);
    double refine (double frequency, const float* end, double frames, double gapPeriods, bool& ok) const;
    std::complex<double> partial (double frequency, const float* start, int length) const;
    double partialShare (double frequency, const float* start, int length) const;
    void settle (const Estimate&);

    double inputRate = 0.0, rate = 0.0; // the input's and the working (decimated) rate
    int decimation = 1, decimationPhase = 0;
    juce::int64 fed = 0;

    // Anti-alias low-pass before decimation: three biquads in transposed direct form II.
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };
    std::array<Biquad, 3> antiAlias;

    // A DC offset (many interfaces have one) would lift the autocorrelation at every lag and
    // hide a quiet note: a one-pole high-pass at 5 Hz takes it out first.
    double dcPole = 0.0, dcInput = 0.0, dcOutput = 0.0;

    // The working signal's recent past, each sample written twice so that any span is contiguous.
    std::vector<float> history;
    int historyLength = 0, writePos = 0, hop = 1, sinceAnalysis = 0;

    // The autocorrelation window and its transform.
    int window = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> spectrum, nsdf;

    std::array<Estimate, 3> recent {};
    int recentCount = 0;
    Reading reading;
};

// The nearest equal-tempered note to a frequency, for a reference pitch of A4.
struct Note
{
    int midi = 0;        // 69 is A4
    double cents = 0.0;  // -50 .. +50 from that note

    juce::String name() const;  // "E", "C#", ...
    int octave() const noexcept { return midi / 12 - 1; }
    juce::String nameWithOctave() const { return name() + juce::String (octave()); }

    // "+3.2", "-0.4", "+0.0" (never "-0.0").
    juce::String centsText (int decimals) const;
};

Note nearestNote (double frequency, double referenceA4);

constexpr double defaultReference = 440.0;
constexpr double lowestReference = 430.0;
constexpr double highestReference = 450.0;
} // namespace tuner
