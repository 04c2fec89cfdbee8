#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#include "engine/Biquad.h"
#include "engine/Cabinet.h"
#include "engine/Nonblocking.h"
#include "engine/RigParams.h"

// The signal engine: every piece of lasting signal state of the rig, and the per-sample chain.
// One state holder; each stage's arithmetic lives in its own file as member functions
// (InputDynamics, Pump, Generators, Voices, ToneStack, GritAndFilter, Modulation, OutputStage,
// CabinetResponse). The chain runs sample by sample in its fixed order, computed a short run of
// samples at a time stage by stage: the shared values first, then each channel's chain.
class RigEngine
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Biquad = RigBiquad;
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
    std::vector<float> cabHistory[2]; // the last taps - 1 inputs, then room for one run (Cabinet.h)
    int cabWritePos[2] = { 0, 0 };    // stays 0: the history is kept in order, not as a ring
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

private:
    // Samples computed per stage pass: long enough to amortise each pass, short enough for the
    // working arrays to stay in the first-level cache; the cabinet FIR takes one run at a time.
    static constexpr int chunkSize = cabinet::maxRunLength;

    // Values of the run in progress, one per sample: the shared part, then one channel's work.
    struct Chunk
    {
        alignas (16) float in[2][chunkSize];   // input, non-finite samples as 0
        alignas (16) float mono[chunkSize];    // mono input m
        alignas (16) float peak[chunkSize];
        alignas (16) float blend[chunkSize];
        alignas (16) float compThresholdDb[chunkSize], compRatio[chunkSize], pumpDepth[chunkSize];
        alignas (16) float cutoff[chunkSize], resonance[chunkSize], filterEnvAmount[chunkSize];
        alignas (16) float octSub[chunkSize], octUp[chunkSize];
        alignas (16) float fuzzDrive[chunkSize], fuzzLevel[chunkSize], outputGain[chunkSize], mix[chunkSize];
        alignas (16) float guitarFactor[chunkSize], bassFactor[chunkSize], outputLevel[chunkSize];
        alignas (16) float compGain[chunkSize], pumpGain[chunkSize], monoLowBand[chunkSize];
        alignas (16) float svfA1[chunkSize], svfA2[chunkSize], svfA3[chunkSize], svfK[chunkSize];
        alignas (16) float octaveDetect[chunkSize], subDetect[chunkSize];      // detectors' low-passed input
        alignas (16) float octaveSquare[chunkSize], octaveRectified[chunkSize], subSquare[chunkSize];
        alignas (16) float octFuzzShaped[chunkSize];
        alignas (16) float octaveOut[chunkSize], subOut[chunkSize], octFuzzOut[chunkSize];
        alignas (16) float gritDrive[chunkSize], gritMix[chunkSize];
        alignas (16) float chorusPhases[chunkSize], phaserPhases[chunkSize]; // LFO phases, 0 to below 1
        alignas (16) float chorusLfo[2][chunkSize], chorusDepth[chunkSize], chorusMix[chunkSize];
        alignas (16) float phaserLfo[chunkSize], phaserDepth[chunkSize], phaserMix[chunkSize];
        alignas (16) float fuzzAmount[chunkSize], secondStage[chunkSize], levelNorm[chunkSize];
        alignas (16) float low[2][chunkSize], high[2][chunkSize], bass[2][chunkSize], y[2][chunkSize];

        // Per channel: the fuzz's shaper inputs a high and 1.8 s1 and its stages s1 and s2.
        alignas (16) float fuzzDriven[2][chunkSize], fuzzStage1[2][chunkSize];
        alignas (16) float fuzzBoosted[2][chunkSize], fuzzStage2[2][chunkSize];
        // The bass voice's low-passed high band, its shaped drive and its growl band.
        alignas (16) float bassLowPassed[2][chunkSize], bassShaped[2][chunkSize], growl[2][chunkSize];
        alignas (16) float gritDriven[2][chunkSize], gritSoft[2][chunkSize];
        alignas (16) float wet[2][chunkSize]; // the output stage's signal before the dry/wet mix
        bool fuzzDriveSteady = true;           // fuzzDrive the same for the whole run
    };

    Chunk chunk;

    double pumpIncrement = 0.0;                     // tempo pump phase step, per block
    float lastVoiceDrive = -1.0f, lastLevelNorm = 1.0f; // level compensation of the last drive

    // The coefficient sets that both channels' tone filters share, rewritten in place.
    BiquadCoefficients::Ptr cabCoefficients, bodyCoefficients, presenceCoefficients;

    // Block rate (ToneStack.cpp, Pump.cpp, RigEngine.cpp).
    void updateToneFilters() noexcept;
    void flushToneFilters() noexcept;
    void preparePumpBlock() noexcept;
    void clearRunningState() noexcept;

    // The shared part of a run (ProcessLoop.cpp and the stage files).
    void sharedPart (float* const* channel, int n, int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept;
    inline void compressor (int len) noexcept;
    inline void monoLowBand (int len) noexcept;
    inline void pumpGains (int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept;
    inline void filterCoefficients (int len) noexcept;
    inline void crossingDetectors (int len, bool octave, bool sub) noexcept;
    inline void octaveGenerator (int len) noexcept;
    inline void subGenerator (int len) noexcept;
    inline void octaveFuzz (int len) noexcept;
    inline void lfos (int len) noexcept;
    inline void voiceShaping (int len) noexcept;

    // The channel chains over a run, N channels side by side; writes the results to out.
    template <int N> void channelChains (int len, bool useMonoLow, float* const* out, bool& overflowed) noexcept;
    template <int N> inline void inputAndSplit (int len, bool useMonoLow) noexcept;
    inline void guitarVoice (int c, int len) noexcept;
    template <int N> inline void bassVoices (int len) noexcept;
    template <int N> inline void toneStack (int len) noexcept;
    inline void grit (int c, int len) noexcept;
    template <int N> inline void multimodeFilter (int len) noexcept;
    inline void chorus (int c, int len) noexcept;
    template <int N> inline void phaser (int len) noexcept;
    template <int N> inline void outputStage (int len, float* const* out, bool& overflowed) noexcept;

    // S(u) of the voices for count values: out = S (u).
    static inline void shape (const float* u, float* out, int count) noexcept;
    static inline float shape (float u) noexcept;

    JUCE_LEAK_DETECTOR (RigEngine)
};
