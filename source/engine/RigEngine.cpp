#include "engine/RigEngine.h"

#include "engine/DesignHelpers.h"

#include <cmath>
#include <limits>

namespace
{
using Coeffs = juce::dsp::IIR::Coefficients<float>;
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : std::min (v, 1.0f); }
float clampTo (float v, float lo, float hi) noexcept { return v < lo ? lo : std::min (v, hi); }

float dbToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

// A new target restarts the ramp only when it really differs from the present one.
void setTarget (RigEngine::Smoothed& value, float newTarget) noexcept
{
    const auto current = value.getTargetValue();
    const auto diff = std::abs (newTarget - current);
    if (diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (newTarget), std::abs (current)))
        return;
    value.setTargetValue (newTarget);
}

// A usable sample rate: anything that is not a positive finite number falls back to 48 kHz.
double usableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0 ? rate : 48000.0; }
} // namespace

RigEngine::RigEngine()
    // Second-order pass-through sets, so that the tone filters never change order later.
    : cabCoefficients (new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)),
      bodyCoefficients (new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)),
      presenceCoefficients (new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f))
{
}

juce::File RigEngine::getCabinetFolder() const
{
    return cabinetFolderOverride != juce::File() ? cabinetFolderOverride : cabinet::userFolder();
}

void RigEngine::buildCabinet()
{
    cabinet::buildResponse (getCabinetFolder(), sampleRate, cabIR);

    for (int c = 0; c < 2; ++c)
    {
        cabHistory[c].assign (cabinet::historyLength (cabIR.size()), 0.0f);
        cabWritePos[c] = 0;
    }
}

void RigEngine::prepare (double newSampleRate, int /*maxBlockSize*/, int outputChannels)
{
    const double fs = usableRate (newSampleRate);
    const float fsf = (float) fs;

    sampleRate = fs;
    numChannels = juce::jlimit (1, 2, outputChannels);

    dcCoeff = rigdesign::dcCoefficient (fsf);
    envAttackCoeff = rigdesign::onePole (fsf, 0.008f);
    envReleaseCoeff = rigdesign::onePole (fsf, 0.14f);

    for (auto* s : { &fuzzDrive, &compThresholdDb, &compRatio, &pumpDepth, &fuzzLevel, &outputGain, &mix, &blend })
        s->reset (fs, 0.03);

    cutoff.reset (fs, 0.02);
    resonance.reset (fs, 0.03);
    filterEnvAmount.reset (fs, 0.03);

    filterEnvAttackCoeff = rigdesign::onePole (fsf, 0.002f);
    filterEnvReleaseCoeff = rigdesign::onePole (fsf, 0.08f);

    for (auto* s : { &gritDrive, &gritMix, &octSub, &octUp, &chorusDepth, &chorusMix, &phaserDepth, &phaserMix })
        s->reset (fs, 0.03);

    using rigdesign::belowNyquist;
    const auto lowPass = [fs] (float hz, float q) { return Coeffs::makeLowPass (fs, belowNyquist (hz, fs), q); };
    const auto highPass = [fs] (float hz) { return Coeffs::makeHighPass (fs, belowNyquist (hz, fs)); };
    const float rootHalf = 1.0f / std::sqrt (2.0f);

    octDetectFilter.reset();
    octDetectFilter.coefficients = lowPass (180.0f, 0.7f);
    octEnvCoeff = rigdesign::onePole (fsf, 0.02f);

    // Sized here; reset() at the end zeroes them with the rest of the running state.
    const auto chorusLength = (size_t) (juce::uint64) (fs * 0.03) + 8;
    for (auto& line : chorusBuffer)
        line.resize (chorusLength);

    for (int c = 0; c < 2; ++c)
    {
        // The tone filters share one coefficient set per filter, rewritten in place later.
        cabFilter[c].coefficients = cabCoefficients;
        bodyFilter[c].coefficients = bodyCoefficients;
        presenceFilter[c].coefficients = presenceCoefficients;
        cabFilter[c].reset();
        bodyFilter[c].reset();
        presenceFilter[c].reset();

        outputFilter[c].coefficients = lowPass (4600.0f, rootHalf);
        bassFilter[c].coefficients = lowPass (2800.0f, rootHalf);
        growlFilter[c].coefficients = Coeffs::makeBandPass (fs, belowNyquist (780.0f, fs), 0.9f);
        outputFilter[c].reset();
        bassFilter[c].reset();
        growlFilter[c].reset();
    }

    subDetectFilter.coefficients = lowPass (130.0f, rootHalf);
    subToneFilter.coefficients = lowPass (75.0f, rootHalf);
    octFuzzFilterA.coefficients = highPass (220.0f);
    octFuzzFilterB.coefficients = lowPass (3500.0f, rootHalf);
    subDetectFilter.reset();
    subToneFilter.reset();
    octFuzzFilterA.reset();
    octFuzzFilterB.reset();
    subFlip = 1.0f;
    subEnvelope = 0.0f;
    subLastDetect = 0.0f;
    octFuzzMean = 0.0f;
    lastCabHz = -1.0f;
    lastBodyDb = 999.0f;
    lastPresenceDb = 999.0f;

    buildCabinet();
    reset();
}

void RigEngine::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        dcState[c] = 0.0f;
        crossoverState[c] = 0.0f;
        svfIc1[c] = 0.0f;
        svfIc2[c] = 0.0f;
        std::fill (chorusBuffer[c].begin(), chorusBuffer[c].end(), 0.0f);
        chorusWritePos[c] = 0;
        for (auto& s : phaserState[c])
            s = 0.0f;
    }
    inputEnvelope = 0.0f;
    compGain = 1.0f;
    sidechainEnvelope = 0.0f;
    pumpPhase = 0.0f;
    filterEnvelope = 0.0f;
    octLastDetect = 0.0f;
    octFlip = 1.0f;
    octEnvelope = 0.0f;
    octRectMean = 0.0f;
    octDetectFilter.reset();
    phaserPhase = 0.0f;
    chorusPhase = 0.0f;
}

void RigEngine::setParameters (const RigParams& p)
{
    const float fs = (float) sampleRate;

    const float D = clamp01 (p.dirt);
    const float G = std::pow (clamp01 (p.guitarFuzz) * D, 0.6f);
    const float T = std::pow (clamp01 (p.bassDrive) * D, 0.6f);
    const float C = clamp01 (p.bassComp);
    const float B = clamp01 (p.bite);

    setTarget (blend, clamp01 (p.blend));
    useCabIR = p.useCabinetIR;
    setTarget (fuzzDrive, (30.5f * G + 1.5f) * p.driveTrim);
    setTarget (mix, clamp01 (p.mix));
    subLevel = clamp01 (p.sub);
    octFuzzLevel = 0.95f * clamp01 (p.guitarOctave);
    bassDriveGain = 18.0f * T + 4.0f;
    growlAmount = clamp01 (p.bassGrowl);
    setTarget (compThresholdDb, -4.0f - 18.0f * C - 3.0f * (p.compTrim - 1.0f));
    setTarget (compRatio, (3.4f * C + 1.6f) * p.compTrim);
    setTarget (fuzzLevel, dbToGain (3.0f - 5.0f * std::pow (G, 0.42f)));
    cabHz = (3500.0f * B + 1700.0f) * p.cabTrim;
    bodyDb = 7.0f * T + p.bodyDb;
    presenceDb = -2.0f * G + 5.0f * B + p.presenceDb;
    setTarget (pumpDepth, 0.8f * clamp01 (p.pump));
    setTarget (outputGain, dbToGain (p.outputDb));
    filterOn = p.filterOn;
    setTarget (cutoff, clampTo (p.filterCutoffHz, 30.0f, 8000.0f));
    setTarget (resonance, clamp01 (p.filterReso));
    setTarget (filterEnvAmount, clampTo (p.filterEnv, -1.0f, 1.0f));
    filterMode = juce::jlimit (0, 2, p.filterMode);
    gritOn = p.gritOn;
    setTarget (gritDrive, clamp01 (p.gritDrive));
    gritChar = clamp01 (p.gritChar);
    setTarget (gritMix, clamp01 (p.gritMix));
    octaveOn = p.octOn;
    setTarget (octSub, clamp01 (p.octSub));
    setTarget (octUp, clamp01 (p.octUp));
    chorusOn = p.chorusOn;
    setTarget (chorusDepth, clamp01 (p.chorusDepth));
    setTarget (chorusMix, clamp01 (p.chorusMix));
    chorusRateHz = 2.85f * clamp01 (p.chorusRate) + 0.15f;
    phaserOn = p.phaserOn;
    setTarget (phaserDepth, clamp01 (p.phaserDepth));
    setTarget (phaserMix, clamp01 (p.phaserMix));
    phaserRateHz = 1.9f * clamp01 (p.phaserRate) + 0.1f;
    crossoverCoeff = rigdesign::onePoleAt (clampTo (p.crossoverHz, 60.0f, 800.0f), fs);
    sidechainAttackCoeff = rigdesign::onePole (fs, std::max (p.scAttackMs, 0.5f) * 0.001f);
    sidechainReleaseCoeff = rigdesign::onePole (fs, std::max (p.scReleaseMs, 5.0f) * 0.001f);
    useExternalSidechain = p.externalSidechain;
    pumpMultiplier = std::max (p.pumpDivision, 1);
    monoLow = p.monoLow;
    pumpDecay = clampTo (p.scReleaseMs / 250.0f, 0.15f, 0.95f);
    bpm = p.bpm > 1.0 && std::isfinite (p.bpm) ? p.bpm : 120.0;
    ppqPosition = p.ppqPosition;
    hostPlaying = p.isPlaying;
}

void RigEngine::clearRunningState() noexcept
{
    reset();
    for (int c = 0; c < 2; ++c)
    {
        for (auto* f : { &cabFilter[c], &bodyFilter[c], &presenceFilter[c], &outputFilter[c], &bassFilter[c], &growlFilter[c] })
            f->reset();
        transientFast[c] = 0.0f;
        transientSlow[c] = 0.0f;
        std::fill (cabHistory[c].begin(), cabHistory[c].end(), 0.0f);
        cabWritePos[c] = 0;
    }
    for (auto* f : { &subDetectFilter, &subToneFilter, &octFuzzFilterA, &octFuzzFilterB })
        f->reset();
    subFlip = 1.0f;
    subEnvelope = 0.0f;
    subLastDetect = 0.0f;
    octFuzzMean = 0.0f;
}
