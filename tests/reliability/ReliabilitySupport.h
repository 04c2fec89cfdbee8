#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "support/ProcessorTestSupport.h"

#include <cmath>
#include <limits>
#include <cstdint>
#include <string>

// Helpers shared by the reliability tests and the soak program: a host-like driver, random
// automation, test signals and the bound that the output stage guarantees.
namespace reliability
{
using testsupport::FakePlayHead;
using testsupport::setLayout;
using testsupport::setParameter;
using testsupport::TempFolder;

// Small, fast and reproducible: the same seed gives the same run on every machine.
struct Random
{
    std::uint64_t state;
    explicit Random (std::uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::uint64_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    float uniform() noexcept { return (float) (next() >> 40) * (1.0f / 16777216.0f); } // [0, 1)
    float between (float lo, float hi) noexcept { return lo + (hi - lo) * uniform(); }
    int below (int n) noexcept { return (int) (next() % (std::uint64_t) n); }
    bool chance (float p) noexcept { return uniform() < p; }
};

// Every switchable stage on, with settings that make each of them do something.
inline void switchEverythingOn (BrakkorProcessor& p)
{
    for (const auto& [id, value] : { std::pair { "griton", 1.0f }, { "gritdrv", 80.0f },
                                     { "filton", 1.0f }, { "freso", 90.0f }, { "fenv", 70.0f },
                                     { "octon", 1.0f }, { "octsub", 70.0f }, { "octup", 70.0f },
                                     { "choron", 1.0f }, { "chormix", 80.0f },
                                     { "phason", 1.0f }, { "phasmix", 80.0f },
                                     { "pump", 60.0f }, { "out", 6.0f } })
        setParameter (p, id, value);
}

// Host automation: some parameters to new values, extremes often; sometimes all of them.
inline void automate (BrakkorProcessor& p, Random& rng)
{
    auto& params = p.getParameters();
    const int count = rng.chance (0.05f) ? params.size() : 1 + rng.below (4);
    for (int k = 0; k < count; ++k)
    {
        auto* param = params[count == params.size() ? k : rng.below (params.size())];
        const float r = rng.uniform();
        const float value = r < 0.1f ? 0.0f : r < 0.2f ? 1.0f : rng.uniform();
        param->setValueNotifyingHost (value);
    }
}

// Test signal of one block: tones, noise, impulses, silence, loud bursts and DC, changing from
// block to block. Rarely a non-finite sample, as a broken host or plug-in before us may send.
struct SignalSource
{
    Random rng;
    double phase = 0.0;
    float frequency = 110.0f, level = 0.5f;
    int kind = 0;
    bool allowNonFinite = false;

    explicit SignalSource (std::uint64_t seed, bool nonFinite = false) : rng (seed), allowNonFinite (nonFinite) {}

    void fill (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, double rate)
    {
        if (rng.chance (0.05f))
        {
            kind = rng.below (6);
            frequency = rng.between (20.0f, 0.45f * (float) rate);
            const float r = rng.uniform();
            level = r < 0.1f ? 8.0f : r < 0.2f ? 1.0e-6f : rng.between (0.0f, 1.5f);
        }
        const double increment = frequency / rate;
        for (int i = 0; i < numSamples; ++i)
        {
            float v = 0.0f;
            switch (kind)
            {
                case 0:  v = level * (float) std::sin (juce::MathConstants<double>::twoPi * phase); break;
                case 1:  v = level * rng.between (-1.0f, 1.0f); break;
                case 2:  v = rng.chance (0.002f) ? level : 0.0f; break;
                case 3:  v = 0.0f; break;
                case 4:  v = level; break;
                default: v = level * (phase < 0.5 ? 1.0f : -1.0f); break;
            }
            phase += increment;
            phase -= std::floor (phase);
            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, i, c == 0 ? v : 0.7f * v + 0.3f * level * rng.between (-1.0f, 1.0f));
        }
        if (allowNonFinite && rng.chance (0.01f))
        {
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 3.0e38f };
            buffer.setSample (rng.below (numChannels), rng.below (numSamples), bad[rng.below (4)]);
        }
    }
};

// The output stage guarantees, per sample, |out| <= (mix * 1 + (1 - mix) * |in|) * outputGain:
// the wet path ends in a clipper whose ceiling is 1, the dry path is the input (non-finite input
// counts as silence). Within a block the smoothed mix and gain move from their values before the
// block to those after it, so the worst case over that range is the bound. The framework's linear
// smoother adds its step in single precision, so a ramp can pass its target by up to half a unit
// in the last place per step before it lands: the range is widened by that much.
class OutputBound
{
public:
    void prepare (int maxChannels, int maxSamples, double sampleRate = 384000.0)
    {
        input.setSize (maxChannels, maxSamples);
        rampDrift = (float) std::floor (0.03 * sampleRate) * std::numeric_limits<float>::epsilon() * 0.5f;
    }

    void beforeBlock (const BrakkorProcessor& p, const juce::AudioBuffer<float>& block, int numChannels)
    {
        mixBefore = p.engine.getOutputStage().getState().mix.getCurrentValue();
        gainBefore = p.engine.getOutputStage().getState().outputGain.getCurrentValue();
        trimBefore = p.engine.getInputGate().getState().trimGain.getCurrentValue();
        for (int c = 0; c < numChannels; ++c)
            input.copyFrom (c, 0, block, c, 0, block.getNumSamples());
    }

    // Empty when every sample is finite and within the bound; otherwise the first offence.
    std::string afterBlock (const BrakkorProcessor& p, const juce::AudioBuffer<float>& block, int numChannels)
    {
        const float mixAfter = p.engine.getOutputStage().getState().mix.getCurrentValue();
        const float gainAfter = p.engine.getOutputStage().getState().outputGain.getCurrentValue();
        const float mixLo = std::min (mixBefore, mixAfter) - rampDrift, mixHi = std::max (mixBefore, mixAfter) + rampDrift;
        const float gainHi = std::max (gainBefore, gainAfter) * (1.0f + 2.0f * rampDrift);
        // The dry signal is the input after the trim (and the gate, which only lowers it).
        const float trimAfter = p.engine.getInputGate().getState().trimGain.getCurrentValue();
        const float trimHi = std::max (trimBefore, trimAfter) * (1.0f + 2.0f * rampDrift);
        const auto worstAt = [] (float m, float dry) { return std::abs (m) + std::abs (1.0f - m) * dry; };

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float out = block.getSample (c, i);
                const float in = input.getSample (c, i);
                const float dry = std::isfinite (in) ? std::abs (in) * trimHi : 0.0f;
                const float worst = std::max (worstAt (mixLo, dry), worstAt (mixHi, dry)) * gainHi;
                const float limit = worst * 1.00001f + 1.0e-6f;
                if (! std::isfinite (out) || std::abs (out) > limit)
                {
                    peakRatio = std::isfinite (out) ? std::max (peakRatio, std::abs (out) / limit) : peakRatio;
                    return "channel " + std::to_string (c) + " sample " + std::to_string (i) + ": out "
                           + std::to_string (out) + " in " + std::to_string (in) + " limit " + std::to_string (limit)
                           + " (mix " + std::to_string (mixBefore) + ".." + std::to_string (mixAfter) + ", gain "
                           + std::to_string (gainBefore) + ".." + std::to_string (gainAfter) + ")";
                }
                if (limit > 0.0f)
                    peakRatio = std::max (peakRatio, std::abs (out) / limit);
            }
        return {};
    }

    // Largest |out| / bound seen so far (at most 1 while the bound holds).
    float peakRatio = 0.0f;

private:
    juce::AudioBuffer<float> input;
    float mixBefore = 0.0f, gainBefore = 0.0f, trimBefore = 1.0f;
    float rampDrift = 0.0f;
};

inline bool allFinite (const juce::AudioBuffer<float>& b, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

} // namespace reliability
