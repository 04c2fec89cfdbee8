#pragma once

// The small design formulas that several stages share, in the single precision the sound
// depends on.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace rigdesign
{
// Calls f with each flag as a std::true_type or std::false_type, in order: a loop then compiles
// for each combination of the settings that stay the same through a run.
template <typename F>
inline void withFlags (F&& f)
{
    f();
}

template <typename F, typename... Rest>
inline void withFlags (F&& f, bool first, Rest... rest)
{
    if (first)
        withFlags ([&f] (auto... more) { f (std::true_type {}, more...); }, rest...);
    else
        withFlags ([&f] (auto... more) { f (std::false_type {}, more...); }, rest...);
}

// Parameter mapping: clamp01 (v) is 0 below 0, else the smaller of v and 1.
inline float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : std::min (v, 1.0f); }
inline float clampTo (float v, float lo, float hi) noexcept { return v < lo ? lo : std::min (v, hi); }

// A control that ramps linearly to each new target.
using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// A new target restarts the ramp only when it really differs from the present one.
inline void setTarget (Smoothed& value, float newTarget) noexcept
{
    const auto current = value.getTargetValue();
    const auto diff = std::abs (newTarget - current);
    if (diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (newTarget), std::abs (current)))
        return;
    value.setTargetValue (newTarget);
}

// The values a smoothed control takes over the next len samples, one step per sample.
inline void nextValues (Smoothed& value, float* out, int len) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill (out, out + len, value.getTargetValue());
        return;
    }
    for (int i = 0; i < len; ++i)
        out[i] = value.getNextValue();
}

// Advances a smoothed control whose values nobody needs right now.
inline void skipValues (Smoothed& value, int len) noexcept
{
    for (int i = 0; i < len && value.isSmoothing(); ++i)
        value.getNextValue();
}

// Smoothed controls move on every sample; their values are written out only for a stage that runs.
inline void advanceValues (bool needed, Smoothed& value, float* out, int len) noexcept
{
    if (needed)
        nextValues (value, out, len);
    else
        skipValues (value, len);
}

// Design frequency kept below Nyquist: unchanged unless it would reach half the rate.
inline float belowNyquist (float hz, double rate) noexcept
{
    return (double) hz < rate * 0.5 ? hz : (float) (rate * 0.45);
}

// One-pole follower coefficient for a time constant: 1 - exp (-1 / (fs tau)).
inline float onePole (float fs, float seconds) noexcept
{
    return 1.0f - std::exp (-1.0f / (fs * seconds));
}

// A follower coefficient c given per sample of the material, for an engine that runs
// `oversampling` samples per material sample: the same decay over one material sample,
// (1 - c') ^ oversampling = 1 - c. At 1 it is c itself.
inline float perMaterialSample (float c, int oversampling) noexcept
{
    if (oversampling <= 1)
        return c;
    return (float) (1.0 - std::pow (1.0 - (double) c, 1.0 / (double) oversampling));
}

// One-pole low-pass coefficient for a corner frequency: 1 - exp (-2 pi f / fs).
inline float onePoleAt (float hz, float fs) noexcept
{
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / fs);
}

// Gain of a level in dB; -100 dB and below is silence.
inline float dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// Second-order designs of the framework at a frequency kept below Nyquist.
using Coefficients = juce::dsp::IIR::Coefficients<float>;

inline Coefficients::Ptr lowPass (double fs, float hz, float q)
{
    return Coefficients::makeLowPass (fs, belowNyquist (hz, fs), q);
}

inline Coefficients::Ptr highPass (double fs, float hz)
{
    return Coefficients::makeHighPass (fs, belowNyquist (hz, fs));
}

inline Coefficients::Ptr bandPass (double fs, float hz, float q)
{
    return Coefficients::makeBandPass (fs, belowNyquist (hz, fs), q);
}

// 1 / sqrt 2 in single precision: the Q of the fixed Butterworth low-passes.
inline float rootHalf() noexcept { return 1.0f / std::sqrt (2.0f); }

// 2 pi x 28 Hz as a single-precision literal: the input high-pass corner.
constexpr float dcCornerRadians = 175.9292f;

// Coefficient of the input high-pass's one-pole.
inline float dcCoefficient (float fs) noexcept
{
    return 1.0f - std::exp (-dcCornerRadians / fs);
}
} // namespace rigdesign
