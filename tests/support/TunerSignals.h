#pragma once

// Plucked-string test notes for the tuner: a fundamental with partials that fall off as on a real
// string, a chosen second harmonic, the stretched partials of a stiff string, an exponential
// decay (faster for the higher partials) and white noise. Shared by the tests and the benchmark.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tunersignals
{
struct Pluck
{
    double frequency = 110.0;   // of the first partial
    double seconds = 1.5;       // of the note, after `lead`
    double lead = 0.2;          // silence before the attack
    double decay = 1.2;         // time constant of the fundamental, in seconds
    double second = 0.6;        // the second partial's amplitude, the fundamental's being 1
    int partials = 16;
    double inharmonicity = 0.0; // B: partial n at n f sqrt((1 + B n^2) / (1 + B))
    double noise = 0.0;         // RMS of white noise, relative to the note's peak
    double peak = 0.5;          // the note's peak level
    std::uint32_t seed = 1;
};

inline double semitonesFromA4 (double frequency) { return 12.0 * std::log2 (frequency / 440.0); }

// The frequency `cents` away from MIDI note `midi`, for A4 = 440 Hz.
inline double noteFrequency (int midi, double cents = 0.0)
{
    return 440.0 * std::pow (2.0, (midi - 69 + cents / 100.0) / 12.0);
}

// Adds the note into `out` (which sets the length) starting at `lead`.
inline void addPluck (std::vector<float>& out, const Pluck& p, double rate)
{
    const double pi2 = 6.283185307179586;
    std::mt19937 random (p.seed);
    std::uniform_real_distribution<double> phase (0.0, pi2);

    struct Partial
    {
        double omega, amplitude, decay, phase;
    };
    std::vector<Partial> parts;
    double sum = 0.0;
    for (int n = 1; n <= p.partials; ++n)
    {
        const double f = n * p.frequency * std::sqrt ((1.0 + p.inharmonicity * n * n) / (1.0 + p.inharmonicity));
        if (f >= 0.45 * rate)
            break;
        const double amplitude = n == 1 ? 1.0 : n == 2 ? p.second : 1.0 / n;
        parts.push_back ({ pi2 * f / rate, amplitude, p.decay / (1.0 + 0.4 * (n - 1)), phase (random) });
        sum += amplitude;
    }

    const auto start = (std::size_t) std::lround (p.lead * rate);
    const auto length = (std::size_t) std::lround (p.seconds * rate);
    const double attack = 0.002 * rate;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        for (const auto& part : parts)
            v += part.amplitude * std::exp (-t / part.decay) * std::sin (part.omega * (double) i + part.phase);
        const double ramp = i < attack ? 0.5 - 0.5 * std::cos (3.141592653589793 * (double) i / attack) : 1.0;
        out[start + i] += (float) (p.peak * v * ramp / sum);
    }

    if (p.noise > 0.0)
    {
        std::normal_distribution<double> gauss (0.0, p.noise * p.peak);
        for (auto& s : out)
            s += (float) gauss (random);
    }
}

inline std::vector<float> pluck (const Pluck& p, double rate)
{
    std::vector<float> out ((std::size_t) std::lround ((p.lead + p.seconds) * rate), 0.0f);
    addPluck (out, p, rate);
    return out;
}

inline std::vector<float> whiteNoise (double seconds, double rms, double rate, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss (0.0, rms);
    std::vector<float> out ((std::size_t) std::lround (seconds * rate));
    for (auto& s : out)
        s = (float) gauss (random);
    return out;
}
} // namespace tunersignals
