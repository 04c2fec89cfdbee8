#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/Biquad.h"
#include "engine/Cabinet.h"
#include "engine/FastMath.h"
#include "engine/Nonblocking.h"
#include "engine/RigParams.h"

// The signal engine: every piece of lasting signal state of the rig, and the per-sample chain.
// One state holder. RigEngine.cpp prepares, sets parameters and resets stage by stage;
// ProcessLoop.cpp runs the chain in its fixed order, a short run of samples at a time: the
// shared values first, then each channel's chain. Each stage's share of all of that lives in
// its own file as member functions: InputDynamics.h, Pump.h, Generators.h, Voices.h,
// ToneStack.h, GritAndFilter.h, Modulation.h, OutputStage.h. The cabinet response and its FIR
// are Cabinet.h, which knows nothing of the engine.
class RigEngine
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Biquad = RigBiquad;
    using BiquadCoefficients = juce::dsp::IIR::Coefficients<float>;

    RigEngine();

    // `oversampling` is how many engine samples make one sample of the material: 1 in a host;
    // an offline render that runs the engine at a multiple of its input's rate passes that
    // multiple, so that the fixed per-sample followers keep their time in seconds.
    void prepare (double newSampleRate, int maxBlockSize, int outputChannels, int oversampling = 1);
    void reset();
    void buildCabinet();
    void setParameters (const RigParams&) BRAKKOR_NONBLOCKING;
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) BRAKKOR_NONBLOCKING;

    // The folder that holds "cab.wav": the user's application-data location, or the override.
    juce::File getCabinetFolder() const;

    //==============================================================================
    double sampleRate = 48000.0;
    int numChannels = 2;
    int samplesPerMaterialSample = 1; // the `oversampling` of the last preparation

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
    float transientFastCoeff = 0.12f; // per sample of the material (see prepare)
    float transientSlowCoeff = 0.008f;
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
    float subEnvCoeff = 0.002f;
    Biquad subDetectFilter;
    Biquad subToneFilter;
    float octFuzzLevel = 0.0f;
    float octFuzzMean = 0.0f;
    float octFuzzMeanCoeff = 0.03f;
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
    float octRectMeanCoeff = 0.0012f;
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

    // Values of the run in progress, one per sample: the shared values, then the channels' signals.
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
        alignas (16) float chorusDelay[chunkSize], chorusRead[chunkSize]; // one channel's delay and delayed signal
        bool fuzzDriveSteady = true;           // fuzzDrive the same for the whole run
    };

    Chunk chunk;

    double pumpIncrement = 0.0;                     // tempo pump phase step, per block
    float lastVoiceDrive = -1.0f, lastLevelNorm = 1.0f; // level compensation of the last drive

    // The coefficient sets that both channels' tone filters share, rewritten in place.
    BiquadCoefficients::Ptr cabCoefficients, bodyCoefficients, presenceCoefficients;

    // The amounts that couple knobs across stages; D = clamp01 (dirt).
    struct KnobAmounts
    {
        float fuzz;  // G = (clamp01 (guitarFuzz) D)^0.6
        float drive; // T = (clamp01 (bassDrive) D)^0.6
        float comp;  // C = clamp01 (bassComp)
        float bite;  // B = clamp01 (bite)
    };

    // The running state has three layers: reset() clears the followers, detectors, delay lines
    // and phases; preparation also clears the IIR filters, the sub generator, the octave fuzz
    // and the cabinet history (clearFilterStates); the output stage's transient followers
    // outlast preparation, and only the overflow recovery clears everything.
    void clearFilterStates() noexcept;
    void restartAfterOverflow() noexcept;

    // The frame of a run (ProcessLoop.cpp): the shared values, then the channel chains, N
    // channels side by side, writing the results to out.
    void sharedPart (float* const* channel, int n, int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept;
    template <int N> void channelChains (int len, bool useMonoLow, float* const* out, bool& overflowed) noexcept;

    // The runs of a block one after another; the second copy is the same code compiled for AVX2
    // in one piece, taken on processors that have it (rigmath::useAvx2).
    void processRuns (float* const* channel, int n, int numSamples, const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept;
    BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN void processRunsAvx2 (float* const* channel, int n, int numSamples,
                                                              const juce::AudioBuffer<float>* sidechain, bool& overflowed) noexcept;

    // Each stage's preparation, parameters and reset beside its per-sample code, in its file.

    // InputDynamics.h
    inline void prepareInputDynamics();
    inline void setInputDynamicsParameters (const RigParams&, const KnobAmounts&) noexcept;
    inline void resetInputDynamics() noexcept;
    inline void compressor (int len) noexcept;
    inline void monoLowBand (int len) noexcept;
    template <int N> inline void inputAndSplit (int len, bool useMonoLow) noexcept;

    // Pump.h
    inline void preparePump();
    inline void setPumpParameters (const RigParams&) noexcept;
    inline void resetPump() noexcept;
    inline void preparePumpBlock() noexcept;
    inline void pumpGains (int offset, int len, const juce::AudioBuffer<float>* sidechain) noexcept;

    // Generators.h
    inline void prepareGenerators();
    inline void setGeneratorParameters (const RigParams&) noexcept;
    inline void resetOctave() noexcept;
    inline void clearSubAndOctaveFuzz() noexcept;
    inline void crossingDetectors (int len, bool octave, bool sub) noexcept;
    inline void octaveGenerator (int len) noexcept;
    inline void subGenerator (int len) noexcept;
    inline void octaveFuzz (int len) noexcept;

    // Voices.h
    inline void prepareVoices();
    inline void setVoiceParameters (const RigParams&, const KnobAmounts&) noexcept;
    inline void clearVoiceFilters() noexcept;
    inline void voiceShaping (int len) noexcept;
    inline void guitarVoice (int c, int len) noexcept;
    template <int N> inline void bassVoices (int len) noexcept;
    static inline void shape (const float* u, float* out, int count) noexcept; // out = S (u)
    static inline float shape (float u) noexcept;

    // ToneStack.h
    inline void prepareToneStack();
    inline void setToneStackParameters (const RigParams&, const KnobAmounts&) noexcept;
    inline void clearToneFilters() noexcept;
    inline void updateToneFilters() noexcept;
    inline void flushToneFilters() noexcept;
    template <int N> inline void toneStack (int len) noexcept;

    // GritAndFilter.h
    inline void prepareGritAndFilter();
    inline void setGritAndFilterParameters (const RigParams&) noexcept;
    inline void resetGritAndFilter() noexcept;
    inline void filterCoefficients (int len) noexcept;
    inline void grit (int c, int len) noexcept;
    template <int N> inline void multimodeFilter (int len) noexcept;

    // Modulation.h
    inline void prepareModulation();
    inline void setModulationParameters (const RigParams&) noexcept;
    inline void resetModulation() noexcept;
    inline void lfos (int len) noexcept;
    inline void chorus (int c, int len) noexcept;
    template <int N> inline void phaser (int len) noexcept;

    // OutputStage.h
    inline void prepareOutputStage();
    inline void setOutputStageParameters (const RigParams&) noexcept;
    inline void clearOutputFilters() noexcept;
    inline void clearTransientFollowers() noexcept;
    template <int N> inline void outputStage (int len, float* const* out, bool& overflowed) noexcept;

    // Parameter mapping: clamp01 (v) is 0 below 0, else the smaller of v and 1.
    static float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : std::min (v, 1.0f); }
    static float clampTo (float v, float lo, float hi) noexcept { return v < lo ? lo : std::min (v, hi); }
    static void setTarget (Smoothed& value, float newTarget) noexcept;

    JUCE_LEAK_DETECTOR (RigEngine)
};

// A new target restarts the ramp only when it really differs from the present one.
inline void RigEngine::setTarget (Smoothed& value, float newTarget) noexcept
{
    const auto current = value.getTargetValue();
    const auto diff = std::abs (newTarget - current);
    if (diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (newTarget), std::abs (current)))
        return;
    value.setTargetValue (newTarget);
}
