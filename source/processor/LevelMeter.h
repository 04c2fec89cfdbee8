#pragma once

#include <atomic>
#include <cstdint>

// The level of one side of the processor (its input or its output) for the window's meters:
// the audio thread measures each block and publishes through atomics, which the window reads at
// its frame rate. Nothing here waits, locks or allocates.
class LevelMeter
{
public:
    // The RMS reading's time constant: a steady tone reads its RMS within a second.
    static constexpr float rmsSeconds = 0.3f;
    // A peak at or above full scale lights the clip lamp.
    static constexpr float clipLevel = 1.0f;

    // While no block is processed (the host calls it before the first one).
    void prepare (double sampleRate) noexcept;

    // Audio thread: the first `numChannels` (at most two) channels of a block, times `gain`.
    void measure (const float* const* channels, int numChannels, int numSamples, float gain = 1.0f) noexcept;

    // Window: the highest peak since the last call (linear, 0 when none), which starts a new one.
    float takePeak() noexcept { return peak.exchange (0.0f, std::memory_order_relaxed); }
    // Window: the RMS of the louder channel (linear) as the last block left it.
    float getRms() const noexcept { return rms.load (std::memory_order_relaxed); }
    // Window: whether a peak has reached full scale since the lamp was last cleared.
    bool isClipped() const noexcept { return clipped.load (std::memory_order_relaxed); }
    void clearClip() noexcept { clipped.store (false, std::memory_order_relaxed); }
    // Window: counts the blocks measured, so that a reading that no longer moves can be told from
    // a steady one.
    uint32_t getBlockCount() const noexcept { return blocks.load (std::memory_order_relaxed); }

    // Levels in dBFS as the meters show them: -100 and below is silence.
    static float toDb (float linear) noexcept;

private:
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                   && std::atomic<uint32_t>::is_always_lock_free);

    std::atomic<float> peak { 0.0f }, rms { 0.0f };
    std::atomic<bool> clipped { false };
    std::atomic<uint32_t> blocks { 0 };

    // Audio thread only.
    double rate = 48000.0;
    float meanSquare[2] = { 0.0f, 0.0f };
};
