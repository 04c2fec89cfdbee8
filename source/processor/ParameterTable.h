#pragma once

#include "engine/ExactCompare.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/RigParams.h"

#include <array>

// Every parameter in one row: what the host sees (id, name, kind, range, default) and where the
// block driver puts its value in RigParams. The layout, the processor's live value pointers and
// the block snapshot are loops over this table. Host order, ids, names, ranges and defaults are
// fixed for good: saved projects and automation use them.
namespace parametertable
{
enum class Kind
{
    floating,
    toggle,
    choice
};

// A float parameter's range; skewCentre 0 leaves it linear.
struct Range
{
    float start, end, interval, skewCentre;

    juce::NormalisableRange<float> make() const
    {
        juce::NormalisableRange<float> range (start, end, interval);
        if (! exact::equal (skewCentre, 0.0f))
            range.setSkewForCentre (skewCentre);
        return range;
    }
};

constexpr Range rangePercent { 0.0f, 100.0f, 0.1f, 0.0f };
constexpr Range rangeTrim { 0.25f, 4.0f, 0.0f, 1.0f };
constexpr Range rangeDb6 { -6.0f, 6.0f, 0.1f, 0.0f };
constexpr Range rangeCutoff { 30.0f, 8000.0f, 1.0f, 600.0f };

// How the block driver turns a parameter's plain value into its RigParams field.
enum class Scaling
{
    hundredth,  // times 0.01
    asIs,       // unchanged
    isOn,       // true above 0.5
    index,      // truncated toward zero
    powerOfTwo  // 2 to the power of the index, the index taken as 0 to 3
};

struct Destination
{
    Scaling scaling;
    float RigParams::*floatField = nullptr;
    bool RigParams::*boolField = nullptr;
    int RigParams::*intField = nullptr;

    void write (RigParams& p, float value) const noexcept
    {
        switch (scaling)
        {
            case Scaling::hundredth:  p.*floatField = value * 0.01f; break;
            case Scaling::asIs:       p.*floatField = value; break;
            case Scaling::isOn:       p.*boolField = value > 0.5f; break;
            case Scaling::index:      p.*intField = (int) value; break;
            case Scaling::powerOfTwo: p.*intField = 1 << juce::jlimit (0, 3, (int) value); break;
        }
    }
};

constexpr Destination hundredth (float RigParams::*field) { return { Scaling::hundredth, field, nullptr, nullptr }; }
constexpr Destination asIs (float RigParams::*field) { return { Scaling::asIs, field, nullptr, nullptr }; }
constexpr Destination isOn (bool RigParams::*field) { return { Scaling::isOn, nullptr, field, nullptr }; }
constexpr Destination truncated (int RigParams::*field) { return { Scaling::index, nullptr, nullptr, field }; }
constexpr Destination powerOfTwo (int RigParams::*field) { return { Scaling::powerOfTwo, nullptr, nullptr, field }; }

constexpr int maxChoices = 4;

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    Range range;             // floats only
    float defaultValue;      // plain value; 0 or 1 for a toggle, the index for a choice
    std::array<const char*, maxChoices> choices; // choices only; unused entries null
    Destination destination;
};

// A float on rangePercent, scaled by 0.01.
constexpr Row percent (const char* id, const char* name, float def, float RigParams::*field)
{
    return { id, name, Kind::floating, rangePercent, def, {}, hundredth (field) };
}

constexpr Row floating (const char* id, const char* name, Range range, float def, Destination destination)
{
    return { id, name, Kind::floating, range, def, {}, destination };
}

constexpr Row toggle (const char* id, const char* name, bool def, bool RigParams::*field)
{
    return { id, name, Kind::toggle, {}, def ? 1.0f : 0.0f, {}, isOn (field) };
}

constexpr Row choice (const char* id, const char* name, std::array<const char*, maxChoices> texts, int def,
                      Destination destination)
{
    return { id, name, Kind::choice, {}, (float) def, texts, destination };
}

// In host order.
inline constexpr Row rows[] = {
    percent ("dirt", "Dirt", 70.0f, &RigParams::dirt),
    percent ("blend", "Blend", 35.0f, &RigParams::blend),
    percent ("mix", "Mix", 100.0f, &RigParams::mix),
    percent ("bassdrv", "Bass Drive", 75.0f, &RigParams::bassDrive),
    percent ("sub", "Sub", 60.0f, &RigParams::sub),
    percent ("bassgrowl", "Bass Growl", 30.0f, &RigParams::bassGrowl),
    percent ("bcomp", "Bass Comp", 50.0f, &RigParams::bassComp),
    percent ("gtrfuzz", "Guitar Fuzz", 60.0f, &RigParams::guitarFuzz),
    percent ("gtroct", "Octave", 50.0f, &RigParams::guitarOctave),
    percent ("bite", "Bite", 50.0f, &RigParams::bite),
    percent ("pump", "Pump", 0.0f, &RigParams::pump),
    floating ("drive", "Drive Trim", rangeTrim, 1.0f, asIs (&RigParams::driveTrim)),
    floating ("comp", "Comp Trim", rangeTrim, 1.0f, asIs (&RigParams::compTrim)),
    floating ("cross", "Crossover Hz", { 60.0f, 500.0f, 1.0f, 0.0f }, 420.0f, asIs (&RigParams::crossoverHz)),
    floating ("cab", "Cab Trim", rangeTrim, 1.0f, asIs (&RigParams::cabTrim)),
    floating ("body", "Body dB", rangeDb6, 0.0f, asIs (&RigParams::bodyDb)),
    floating ("pres", "Presence dB", rangeDb6, 0.0f, asIs (&RigParams::presenceDb)),
    floating ("scatk", "SC Attack ms", { 0.5f, 50.0f, 0.1f, 0.0f }, 8.0f, asIs (&RigParams::scAttackMs)),
    floating ("screl", "SC Release ms", { 20.0f, 400.0f, 1.0f, 0.0f }, 180.0f, asIs (&RigParams::scReleaseMs)),
    floating ("out", "Output dB", { -12.0f, 12.0f, 0.1f, 0.0f }, 0.0f, asIs (&RigParams::outputDb)),
    toggle ("scext", "External Sidechain", false, &RigParams::externalSidechain),
    choice ("div", "Pump Rate", { "1/1", "1/2", "1/4", "1/8" }, 2, powerOfTwo (&RigParams::pumpDivision)),
    toggle ("monolow", "Mono Low", true, &RigParams::monoLow),
    floating ("fcutoff", "Filter Cutoff", rangeCutoff, 1200.0f, asIs (&RigParams::filterCutoffHz)),
    percent ("freso", "Filter Reso", 20.0f, &RigParams::filterReso),
    floating ("fenv", "Filter Env", { -100.0f, 100.0f, 1.0f, 0.0f }, 0.0f, hundredth (&RigParams::filterEnv)),
    choice ("fmode", "Filter Mode", { "LP", "BP", "HP" }, 0, truncated (&RigParams::filterMode)),
    toggle ("filton", "Filter", false, &RigParams::filterOn),
    percent ("gritdrv", "Grit Drive", 0.0f, &RigParams::gritDrive),
    percent ("gritchar", "Grit Char", 50.0f, &RigParams::gritChar),
    percent ("gritmix", "Grit Mix", 100.0f, &RigParams::gritMix),
    toggle ("griton", "Grit", false, &RigParams::gritOn),
    percent ("octsub", "Octave Sub", 0.0f, &RigParams::octSub),
    percent ("octup", "Octave Up", 0.0f, &RigParams::octUp),
    toggle ("octon", "Octave", false, &RigParams::octOn),
    percent ("chordep", "Chorus Depth", 50.0f, &RigParams::chorusDepth),
    percent ("chorrate", "Chorus Rate", 30.0f, &RigParams::chorusRate),
    percent ("chormix", "Chorus Mix", 0.0f, &RigParams::chorusMix),
    toggle ("choron", "Chorus", false, &RigParams::chorusOn),
    percent ("phasrate", "Phaser Rate", 30.0f, &RigParams::phaserRate),
    percent ("phasdep", "Phaser Depth", 50.0f, &RigParams::phaserDepth),
    percent ("phasmix", "Phaser Mix", 0.0f, &RigParams::phaserMix),
    toggle ("phason", "Phaser", false, &RigParams::phaserOn),
    // Added after the first 43: a state saved before them lacks them and takes their defaults.
    floating ("input", "Input dB", { -24.0f, 24.0f, 0.1f, 0.0f }, 0.0f, asIs (&RigParams::inputDb)),
    floating ("gatethr", "Gate Threshold dB", { gateOffDb, -10.0f, 0.1f, 0.0f }, gateOffDb, asIs (&RigParams::gateThresholdDb)),
    floating ("gaterel", "Gate Release ms", { 10.0f, 1000.0f, 1.0f, 100.0f }, 100.0f, asIs (&RigParams::gateReleaseMs)),
};

inline constexpr int numParameters = (int) std::size (rows);
// The settings of the first build; those after them came later.
inline constexpr int numFirstParameters = 43;
} // namespace parametertable
