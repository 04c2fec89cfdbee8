#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#include "engine/Nonblocking.h"
#include "engine/RigParams.h"

// The signal engine: every piece of lasting signal state of the rig, and the per-sample chain.
// One state holder; each stage's arithmetic lives in its own file as member functions
// (InputDynamics, Pump, Generators, Voices, ToneStack, GritAndFilter, Modulation, OutputStage,
// CabinetResponse).
class RigEngine
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Biquad = juce::dsp::IIR::Filter<float>;
    using BiquadCoefficients = juce::dsp::IIR::Coefficients<float>;

    RigEngine();

    void prepare (double newSampleRate, int maxBlockSize, int outputChannels);
    void reset();
    void buildCabinet();
    void setParameters (const RigParams&) BRAKKOR_NONBLOCKING;
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) BRAKKOR_NONBLOCKING;

    // The folder that holds "cab.wav": the user's application-data location, or the override.
    juce::File getCabinetFolder() const;

    //==============================================================================
    double sampleRate = 48000.0;
    int numChannels = 2;

    Smoothed fuzzDrive, compThresholdDb, compRatio, pumpDepth, fuzzLevel, outputGain, mix, blend;

    float dcState[2] = { 0.0f, 0.0f };
    float dcCoeff = 0.01f;
    float crossoverCoeff = 0.02f;
    float crossoverState[2] = { 0.0f, 0.0f };
    float inputEnvelope = 0.0f;
    float compGain = 1.0f;
    float envAttackCoeff = 0.003f;
    float envReleaseCoeff = 0.001f;
    float transientFast[2] = { 0.0f, 0.0f };
    float transientSlow[2] = { 0.0f, 0.0f };
    float sidechainEnvelope = 0.0f;
    float sidechainAttackCoeff = 0.02f;
    float sidechainReleaseCoeff = 0.002f;
    float pumpPhase = 0.0f;
    float pumpDecay = 0.6f;
    bool useExternalSidechain = false;
    int pumpMultiplier = 4;
    double bpm = 120.0;
    double ppqPosition = -1.0;
    bool hostPlaying = false;
    bool monoLow = true;

    float subFlip = 1.0f;
    float subEnvelope = 0.0f;
    float subLastDetect = 0.0f;
    float subLevel = 0.0f;
    Biquad subDetectFilter;
    Biquad subToneFilter;
    float octFuzzLevel = 0.0f;
    float octFuzzMean = 0.0f;
    float bassDriveGain = 1.5f;
    Biquad octFuzzFilterA;
    Biquad octFuzzFilterB;

    Biquad cabFilter[2];
    Biquad bodyFilter[2];
    Biquad presenceFilter[2];
    Biquad outputFilter[2];
    Biquad bassFilter[2];
    Biquad growlFilter[2];
    float growlAmount = 0.3f;

    std::vector<float> cabIR;
    std::vector<float> cabHistory[2];
    int cabWritePos[2] = { 0, 0 };
    bool useCabIR = true;

    float lastCabHz = -1.0f;
    float lastBodyDb = 999.0f;
    float lastPresenceDb = 999.0f;
    float cabHz = 18000.0f;
    float bodyDb = 0.0f;
    float presenceDb = 0.0f;

    Smoothed cutoff, resonance, filterEnvAmount;
    float svfIc1[2] = { 0.0f, 0.0f };
    float svfIc2[2] = { 0.0f, 0.0f };
    float filterEnvelope = 0.0f;
    float filterEnvAttackCoeff = 0.5f;
    float filterEnvReleaseCoeff = 0.01f;
    int filterMode = 0;
    bool filterOn = false;

    Smoothed gritDrive, gritMix;
    float gritChar = 0.5f;
    bool gritOn = false;

    Smoothed octSub, octUp;
    Biquad octDetectFilter;
    float octLastDetect = 0.0f;
    float octFlip = 1.0f;
    float octEnvelope = 0.0f;
    float octEnvCoeff = 0.01f;
    float octRectMean = 0.0f;
    bool octaveOn = false;

    std::vector<float> chorusBuffer[2];
    int chorusWritePos[2] = { 0, 0 };
    float chorusPhase = 0.0f;
    float chorusRateHz = 1.0f;
    Smoothed chorusDepth, chorusMix;
    bool chorusOn = false;

    float phaserState[2][4] = { { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } };
    float phaserPhase = 0.0f;
    float phaserRateHz = 0.5f;
    Smoothed phaserDepth, phaserMix;
    bool phaserOn = false;

    //==============================================================================
    // Not part of the sound: when set, "cab.wav" is looked for in this folder instead of the
    // user's application-data location (tests point it at folders of their own).
    juce::File cabinetFolderOverride;

    // Design frequency kept below Nyquist: unchanged unless it would reach half the rate.
    static float belowNyquist (float hz, double rate) noexcept;

private:
    // Values computed once per sample and shared by the channel chain.
    struct SharedSample
    {
        float peak = 0.0f;
        float pumpGain = 1.0f;
        float monoLowBand = 0.0f;
        float octaveOut = 0.0f;
        float subOut = 0.0f;
        float octFuzzOut = 0.0f;
        float fuzzAmount = 1.0f;    // a: drive of the guitar voice, at least 1
        float secondStage = 0.0f;   // w: weight of the second fuzz stage
        float levelNorm = 1.0f;     // N: level compensation of the guitar voice
        float fuzzLevel = 0.0f;
        float fuzzDrive = 0.0f;
        float guitarFactor = 0.0f, bassFactor = 1.0f, outputLevel = 0.17f;
        float mix = 0.0f, outputGain = 0.0f;
        float svfA1 = 0.0f, svfA2 = 0.0f, svfA3 = 0.0f, svfK = 0.0f;
        float gritDrive = 0.0f, gritMix = 0.0f;
        float chorusDepth = 0.0f, chorusMix = 0.0f, phaserDepth = 0.0f, phaserMix = 0.0f;
    };

    // Block-rate tempo pump state.
    double pumpIncrement = 0.0;

    // The coefficient sets that both channels' tone filters share, rewritten in place.
    BiquadCoefficients::Ptr cabCoefficients, bodyCoefficients, presenceCoefficients;

    // Stages (each in its own file).
    void updateToneFilters() noexcept;
    void flushToneFilters() noexcept;
    void preparePumpBlock() noexcept;
    void clearRunningState() noexcept;

    inline void followInput (float peak) noexcept;
    inline float compressorTarget (float thresholdDb, float ratio) const noexcept;
    inline float monoLowBandFrom (float in0, float in1) noexcept;
    inline float pumpGainAt (float depth, int index, const juce::AudioBuffer<float>* sidechain) noexcept;
    inline void updateFilterCoefficients (float peak, float cutoffHz, float reso, float envAmount, SharedSample&) noexcept;
    inline float octaveOutput (float m, float sub, float up) noexcept;
    inline float subOutput (float m) noexcept;
    inline float octaveFuzzOutput (float m, float drive) noexcept;
    inline void advanceLfos() noexcept;

    inline float inputStage (int c, float x, const SharedSample&) noexcept;
    inline void splitBands (int c, float v, bool useMonoLow, const SharedSample&, float& low, float& high) noexcept;
    inline void prepareVoices (SharedSample&, float drive) noexcept;
    inline float guitarVoice (float high, const SharedSample&) const noexcept;
    inline float bassVoice (int c, float high) noexcept;
    inline float processCabIR (int c, float v) noexcept;
    inline float toneStack (int c, float y) noexcept;
    inline float grit (float y, const SharedSample&) const noexcept;
    inline float multimodeFilter (int c, float y, const SharedSample&) noexcept;
    inline float chorus (int c, float y, const SharedSample&) noexcept;
    inline float phaser (int c, float y, const SharedSample&) noexcept;
    inline float outputStage (int c, float y, float x, const SharedSample&) noexcept;

    static inline float shape (float u) noexcept;

    JUCE_LEAK_DETECTOR (RigEngine)
};
