#pragma once

#include <algorithm>
#include <atomic>
#include <vector>

// The dry input on its way to the tuner: one producer (the audio thread) writes the mono mean of
// its channels into a fixed ring, one consumer (the thread that detects) takes it out. Neither
// locks or waits, and only construction allocates. While nobody listens the producer writes
// nothing; when the ring is full it drops what does not fit and counts it, so that the consumer
// knows the stream has a gap.
class TunerTap
{
public:
    explicit TunerTap (int capacity = 1 << 16) : ring ((size_t) capacity) {}

    // Consumer: while false, the producer copies nothing.
    void setListening (bool shouldListen) noexcept { listening.store (shouldListen, std::memory_order_release); }
    bool isListening() const noexcept { return listening.load (std::memory_order_acquire); }

    // Producer: the mean of `numChannels` channels of `numSamples` samples.
    void write (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (! isListening() || numChannels <= 0 || numSamples <= 0)
            return;

        const auto size = ring.size();
        const auto w = written.load (std::memory_order_relaxed);
        const auto free = size - (size_t) (w - read.load (std::memory_order_acquire));
        const auto n = std::min ((size_t) numSamples, free);
        const float scale = 1.0f / (float) numChannels;
        for (size_t i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                sum += channels[c][i];
            ring[(size_t) ((w + i) % size)] = sum * scale;
        }
        written.store (w + n, std::memory_order_release);
        if (n < (size_t) numSamples)
            dropped.fetch_add ((unsigned long long) ((size_t) numSamples - n), std::memory_order_relaxed);
    }

    // Consumer: moves up to `maxSamples` into `dest`; returns how many.
    int take (float* dest, int maxSamples) noexcept
    {
        const auto r = read.load (std::memory_order_relaxed);
        const auto available = (size_t) (written.load (std::memory_order_acquire) - r);
        const auto n = std::min (available, (size_t) std::max (0, maxSamples));
        for (size_t i = 0; i < n; ++i)
            dest[i] = ring[(size_t) ((r + i) % ring.size())];
        read.store (r + n, std::memory_order_release);
        return (int) n;
    }

    // Consumer: whether samples were dropped since the last call.
    bool takeDropped() noexcept { return dropped.exchange (0, std::memory_order_relaxed) != 0; }

    // The rate of the samples, set by the processor's preparation.
    void setSampleRate (double rate) noexcept { sampleRate.store (rate, std::memory_order_release); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_acquire); }

private:
    std::vector<float> ring;
    std::atomic<unsigned long long> written { 0 }, read { 0 }, dropped { 0 };
    std::atomic<bool> listening { false };
    std::atomic<double> sampleRate { 0.0 };
};
