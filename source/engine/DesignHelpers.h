#pragma once

// The small design formulas that several stages share, in the single precision the sound
// depends on.

#include <juce_core/juce_core.h>

#include <cmath>

namespace rigdesign
{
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

// One-pole low-pass coefficient for a corner frequency: 1 - exp (-2 pi f / fs).
inline float onePoleAt (float hz, float fs) noexcept
{
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / fs);
}

// 2 pi x 28 Hz as a single-precision literal: the input high-pass corner.
constexpr float dcCornerRadians = 175.9292f;

// Coefficient of the input high-pass's one-pole.
inline float dcCoefficient (float fs) noexcept
{
    return 1.0f - std::exp (-dcCornerRadians / fs);
}
} // namespace rigdesign
