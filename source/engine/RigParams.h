#pragma once

// The gate threshold's lowest position, at which the gate is off.
inline constexpr float gateOffDb = -80.0f;

// One block's snapshot of every parameter plus the host transport, handed from the block
// driver to the engine. Plain block-rate values; the engine clamps and smooths them.
struct RigParams
{
    float mix = 1.0f;
    float blend = 0.5f;
    float dirt = 0.7f;
    float bassDrive = 0.75f;
    float sub = 0.6f;
    float bassGrowl = 0.3f;
    float bassComp = 0.5f;
    float guitarFuzz = 0.6f;
    float guitarOctave = 0.5f;
    float bite = 0.5f;
    bool useCabinetIR = false;
    float pump = 0.0f;
    float driveTrim = 1.0f;
    float compTrim = 1.0f;
    float crossoverHz = 420.0f;
    float cabTrim = 1.0f;
    float bodyDb = 0.0f;
    float presenceDb = 0.0f;
    float scAttackMs = 8.0f;
    float scReleaseMs = 180.0f;
    float outputDb = 0.0f;
    float gritDrive = 0.0f;
    float gritChar = 0.5f;
    float gritMix = 1.0f;
    bool gritOn = false;
    float octSub = 0.0f;
    float octUp = 0.0f;
    bool octOn = false;
    float filterCutoffHz = 1200.0f;
    float filterReso = 0.2f;
    float filterEnv = 0.0f;
    int filterMode = 0;
    bool filterOn = false;
    float chorusDepth = 0.5f;
    float chorusRate = 0.3f;
    float chorusMix = 0.0f;
    bool chorusOn = false;
    float phaserRate = 0.3f;
    float phaserDepth = 0.5f;
    float phaserMix = 0.0f;
    bool phaserOn = false;
    bool externalSidechain = false;
    int pumpDivision = 4;
    bool monoLow = true;
    float inputDb = 0.0f;
    float gateThresholdDb = gateOffDb; // the gate is off at its lowest position
    float gateReleaseMs = 100.0f;
    double bpm = 120.0;
    double ppqPosition = -1.0;
    bool isPlaying = false;
};

// The amounts that couple knobs across stages, worked out once per block from the snapshot;
// D = clamp01 (dirt).
struct KnobAmounts
{
    float fuzz;  // G = (clamp01 (guitarFuzz) D)^0.6
    float drive; // T = (clamp01 (bassDrive) D)^0.6
    float comp;  // C = clamp01 (bassComp)
    float bite;  // B = clamp01 (bite)
};
