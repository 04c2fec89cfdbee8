#pragma once

// What the stages share: the chunk of named working arrays through which they hand each other
// their results, one value per sample of the run in progress, and how deep a clear goes.

#include "engine/Cabinet.h"

// Values of the run in progress, one per sample: the shared values, then the channels' signals.
// The engine owns one; each stage reads the arrays it needs and writes its own.
struct RigChunk
{
    // Samples computed per stage pass: long enough to amortise each pass, short enough for the
    // working arrays to stay in the first-level cache; the cabinet FIR takes one run at a time.
    static constexpr int size = cabinet::maxRunLength;

    alignas (16) float in[2][size];   // input, non-finite samples as 0
    alignas (16) float mono[size];    // mono input m
    alignas (16) float peak[size];
    alignas (16) float blend[size];
    alignas (16) float compThresholdDb[size], compRatio[size], pumpDepth[size];
    alignas (16) float cutoff[size], resonance[size], filterEnvAmount[size];
    alignas (16) float octSub[size], octUp[size];
    alignas (16) float fuzzDrive[size], fuzzLevel[size], outputGain[size], mix[size];
    alignas (16) float guitarFactor[size], bassFactor[size], outputLevel[size];
    alignas (16) float compGain[size], pumpGain[size], monoLowBand[size];
    alignas (16) float pumpDuck[size]; // the pump's exponents, then their exps
    alignas (16) float svfA1[size], svfA2[size], svfA3[size], svfK[size];
    alignas (16) float octaveSquare[size], octaveRectified[size], subSquare[size];
    alignas (16) float octFuzzShaped[size];
    alignas (16) float octaveOut[size], subOut[size], octFuzzOut[size];
    alignas (16) float gritDrive[size], gritMix[size];
    alignas (16) float chorusPhases[size], phaserPhases[size]; // LFO phases, 0 to below 1
    alignas (16) float chorusLfo[2][size], chorusDepth[size], chorusMix[size];
    alignas (16) float phaserLfo[size], phaserDepth[size], phaserMix[size];
    alignas (16) float fuzzAmount[size], secondStage[size], levelNorm[size];
    alignas (16) float low[2][size], high[2][size], bass[2][size], y[2][size];

    // Per channel: the fuzz's shaper inputs a high and 1.8 s1 and its stages s1 and s2.
    alignas (16) float fuzzDriven[2][size], fuzzStage1[2][size];
    alignas (16) float fuzzBoosted[2][size], fuzzStage2[2][size];
    // The bass voice's low-passed high band, its shaped drive and its growl band.
    alignas (16) float bassLowPassed[2][size], bassShaped[2][size], growl[2][size];
    alignas (16) float gritDriven[2][size], gritSoft[2][size];
    alignas (16) float wet[2][size]; // the output stage's signal before the dry/wet mix
    alignas (16) float chorusDelay[size], chorusRead[size]; // one channel's delay and delayed signal
    alignas (16) float highPassed[2][size]; // the input after the 28 Hz high-pass
    bool fuzzDriveSteady = true;      // fuzzDrive the same for the whole run
    bool highPassedReady = false;     // highPassed holds this run's values
};

// How far a stage's reset reaches. Every running state answers to one depth: `running` (the
// engine's reset()) clears the followers, detectors, delay lines and phases; `filters`
// (preparation) also the IIR filters, the sub generator, the octave fuzz and the cabinet
// history; `everything` (the recovery from an overflow) also the output stage's transient
// followers, which otherwise outlast preparation.
enum class ClearDepth
{
    running,
    filters,
    everything
};
