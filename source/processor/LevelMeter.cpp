#include "processor/LevelMeter.h"

#include <algorithm>
#include <cmath>

void LevelMeter::prepare (double sampleRate) noexcept
{
    rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    meanSquare[0] = meanSquare[1] = 0.0f;
    rms.store (0.0f, std::memory_order_relaxed);
}

void LevelMeter::measure (const float* const* channels, int numChannels, int numSamples, float gain) noexcept
{
    numChannels = std::min (numChannels, 2);
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // The block's mean square moves each channel's follower as far as the block's length does.
    const float follow = 1.0f - std::exp (-(float) numSamples / (rmsSeconds * (float) rate));
    float blockPeak = 0.0f, louder = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        // Four independent sums and maxima, which the compiler can keep in one vector register.
        float top[4] = {}, sum[4] = {};
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                const float v = x[i + k];
                top[k] = std::max (top[k], std::abs (v));
                sum[k] += v * v;
            }
        for (; i < numSamples; ++i)
        {
            top[0] = std::max (top[0], std::abs (x[i]));
            sum[0] += x[i] * x[i];
        }
        const float channelPeak = std::max (std::max (top[0], top[1]), std::max (top[2], top[3])) * gain;
        const float mean = (sum[0] + sum[1] + sum[2] + sum[3]) / (float) numSamples * (gain * gain);

        // A non-finite block (a broken host) must not stick in the follower.
        if (std::isfinite (mean))
            meanSquare[c] += (mean - meanSquare[c]) * follow;
        if (std::isfinite (channelPeak))
            blockPeak = std::max (blockPeak, channelPeak);
        louder = std::max (louder, meanSquare[c]);
    }
    if (numChannels == 1)
        meanSquare[1] = 0.0f;

    rms.store (std::sqrt (louder), std::memory_order_relaxed);
    float previous = peak.load (std::memory_order_relaxed);
    while (blockPeak > previous && ! peak.compare_exchange_weak (previous, blockPeak, std::memory_order_relaxed))
    {
    }
    if (blockPeak >= clipLevel)
        clipped.store (true, std::memory_order_relaxed);
    blocks.fetch_add (1, std::memory_order_relaxed);
}

float LevelMeter::toDb (float linear) noexcept
{
    return linear > 0.00001f ? std::max (20.0f * std::log10 (linear), -100.0f) : -100.0f;
}
