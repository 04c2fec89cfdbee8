#include "engine/RigEngine.h"

#include "engine/GritAndFilter.h"
#include "engine/Generators.h"
#include "engine/InputDynamics.h"
#include "engine/Modulation.h"
#include "engine/OutputStage.h"
#include "engine/Pump.h"
#include "engine/ToneStack.h"
#include "engine/Voices.h"

#include <cmath>

namespace
{
// Non-finite input counts as silence, so that it never reaches a state or the dry path.
inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

void RigEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const int n = std::min (main.getNumChannels(), 2);
    const int numSamples = main.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return;

    updateToneFilters();
    preparePumpBlock();

    float* channel[2] = { main.getWritePointer (0), n > 1 ? main.getWritePointer (1) : nullptr };
    const bool useMonoLow = monoLow && n == 2;
    bool overflowed = false;

    SharedSample s;
    for (int i = 0; i < numSamples; ++i)
    {
        float in[2] = { finiteOrZero (channel[0][i]), n > 1 ? finiteOrZero (channel[1][i]) : 0.0f };

        s.fuzzDrive = fuzzDrive.getNextValue();
        const float thresholdDb = compThresholdDb.getNextValue();
        const float ratio = compRatio.getNextValue();
        s.fuzzLevel = fuzzLevel.getNextValue();
        const float depth = pumpDepth.getNextValue();
        s.outputGain = outputGain.getNextValue();
        s.mix = mix.getNextValue();
        const float b = blend.getNextValue();
        s.guitarFactor = 1.5f * b;
        s.bassFactor = 1.0f - 0.4f * b;
        s.outputLevel = 0.17f - 0.07f * b;

        s.peak = std::abs (in[0]);
        if (n > 1)
            s.peak = std::max (s.peak, std::abs (in[1]));

        followInput (s.peak);
        compGain += 0.2f * (compressorTarget (thresholdDb, ratio) - compGain);

        s.pumpGain = pumpGainAt (depth, i, sidechain);

        if (useMonoLow)
            s.monoLowBand = monoLowBandFrom (in[0], in[1]);

        const float cutoffHz = cutoff.getNextValue();
        const float reso = resonance.getNextValue();
        const float envAmount = filterEnvAmount.getNextValue();
        if (filterOn)
            updateFilterCoefficients (s.peak, cutoffHz, reso, envAmount, s);

        const float sub = octSub.getNextValue();
        const float up = octUp.getNextValue();
        s.octaveOut = octaveOn ? octaveOutput (n > 1 ? (in[1] + in[0]) / 2.0f : in[0], sub, up) : 0.0f;

        s.gritDrive = gritDrive.getNextValue();
        s.gritMix = gritMix.getNextValue();

        advanceLfos();

        s.chorusDepth = chorusDepth.getNextValue();
        s.chorusMix = chorusMix.getNextValue();
        s.phaserDepth = phaserDepth.getNextValue();
        s.phaserMix = phaserMix.getNextValue();

        const float m = n > 1 ? (in[1] + in[0]) / 2.0f : in[0];
        s.subOut = subLevel > 0.001f ? subOutput (m) : 0.0f;
        s.octFuzzOut = octFuzzLevel > 0.001f ? octaveFuzzOutput (m, s.fuzzDrive) : 0.0f;

        prepareVoices (s, s.fuzzDrive);

        for (int c = 0; c < n; ++c)
        {
            const float x = in[c];
            const float v = inputStage (c, x, s);

            float low, high;
            splitBands (c, v, useMonoLow, s, low, high);

            const float guitar = guitarVoice (high, s);
            const float bass = bassVoice (c, high);
            const float bassSum = 3.0f * low + bass + 2.0f * s.subOut;
            float guitarSum = (guitar + s.octFuzzOut) * s.fuzzLevel;
            if (useCabIR)
                guitarSum = 1.95f * processCabIR (c, guitarSum);

            float y = guitarSum * s.guitarFactor + bassSum * s.bassFactor;
            y = toneStack (c, y);
            if (gritOn)
                y = grit (y, s);
            if (filterOn)
                y = multimodeFilter (c, y, s);
            if (chorusOn)
                y = chorus (c, y, s);
            if (phaserOn)
                y = phaser (c, y, s);

            float out = outputStage (c, y, x, s);
            if (! std::isfinite (out))
            {
                out = 0.0f;
                overflowed = true;
            }
            channel[c][i] = out;
        }
    }

    flushToneFilters();

    // A finite but enormous input can still overflow a state; start clean rather than stay silent.
    if (overflowed)
        clearRunningState();
}
