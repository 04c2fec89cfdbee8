#include "processor/LevelMeter.h"
#include "engine/FastMath.h"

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
        // Four lanes of maxima and sums; a non-finite sample spoils its block's sum, which is then
        // left out, and the maximum of an infinity too.
        alignas (16) float top[4] = {}, sum[4] = {};
        int i = 0;
#if BRAKKOR_SSE2
        {
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            __m128 t = _mm_setzero_ps(), s = _mm_setzero_ps();
            for (; i + 4 <= numSamples; i += 4)
            {
                const __m128 v = _mm_loadu_ps (x + i);
                t = _mm_max_ps (_mm_and_ps (v, magnitude), t); // a NaN sample keeps t
                s = _mm_add_ps (s, _mm_mul_ps (v, v));
            }
            _mm_store_ps (top, t);
            _mm_store_ps (sum, s);
        }
#endif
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
