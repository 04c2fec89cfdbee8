/*
 * Holds the plug-in's expected parameters as a constant table, one row each, together with its row
 * count and the number of rows that the earliest saved states carry. Test support code walks the
 * rows from that second number to the end to add the later settings to an older state, so a row's
 * position means as much as its contents. New rows therefore belong at the end.
 */
#pragma once

// The parameter set as data, independent of the code that builds it: host order, ids, names,
// ranges and defaults that saved projects and automation depend on.
namespace brakkor::testing
{
// Bool rows run from 0 to 1 and Choice rows from 0 to the last choice's index, both in steps of 1,
// so "div" with a max of 3 has four choices.
enum class Kind { Float, Bool, Choice };

// The id is the key to use: two rows share the name "Octave" ("gtroct" and "octon").
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // In plain units, def included: 70 for "dirt" means 70 on a scale of 0 to 100, not a
    // normalised 0.7.
    float min, max, step, skew, def;
};

// Each skew is the exponent that brings a chosen value's fraction of its range to 0.5. For the
// trims that value is 1: (1 - 0.25) / (4 - 0.25) = 0.2, and 0.2 ^ 0.4306765 = 0.5. The same sum
// puts 600 Hz in the middle for the cutoff and 100 ms for the release.
constexpr float trimSkew = 0.4306765f;   // ln 0.5 / ln 0.2
constexpr float cutoffSkew = 0.2627744f; // ln 0.5 / ln (570 / 7970)
constexpr float releaseSkew = 0.2890648f; // ln 0.5 / ln (90 / 990)

inline constexpr ParameterRow parameterTable[] = {
    { "dirt", "Dirt", Kind::Float, 0, 100, 0.1f, 1, 70 },
    { "blend", "Blend", Kind::Float, 0, 100, 0.1f, 1, 35 },
    { "mix", "Mix", Kind::Float, 0, 100, 0.1f, 1, 100 },
    { "bassdrv", "Bass Drive", Kind::Float, 0, 100, 0.1f, 1, 75 },
    { "sub", "Sub", Kind::Float, 0, 100, 0.1f, 1, 60 },
    { "bassgrowl", "Bass Growl", Kind::Float, 0, 100, 0.1f, 1, 30 },
    { "bcomp", "Bass Comp", Kind::Float, 0, 100, 0.1f, 1, 50 },
    { "gtrfuzz", "Guitar Fuzz", Kind::Float, 0, 100, 0.1f, 1, 60 },
    { "gtroct", "Octave", Kind::Float, 0, 100, 0.1f, 1, 50 },
    { "bite", "Bite", Kind::Float, 0, 100, 0.1f, 1, 50 },
    { "pump", "Pump", Kind::Float, 0, 100, 0.1f, 1, 0 },
    { "drive", "Drive Trim", Kind::Float, 0.25f, 4, 0, trimSkew, 1 },
    { "comp", "Comp Trim", Kind::Float, 0.25f, 4, 0, trimSkew, 1 },
    { "cross", "Crossover Hz", Kind::Float, 60, 500, 1, 1, 420 },
    { "cab", "Cab Trim", Kind::Float, 0.25f, 4, 0, trimSkew, 1 },
    { "body", "Body dB", Kind::Float, -6, 6, 0.1f, 1, 0 },
    { "pres", "Presence dB", Kind::Float, -6, 6, 0.1f, 1, 0 },
    { "scatk", "SC Attack ms", Kind::Float, 0.5f, 50, 0.1f, 1, 8 },
    { "screl", "SC Release ms", Kind::Float, 20, 400, 1, 1, 180 },
    { "out", "Output dB", Kind::Float, -12, 12, 0.1f, 1, 0 },
    { "scext", "External Sidechain", Kind::Bool, 0, 1, 1, 1, 0 },
    { "div", "Pump Rate", Kind::Choice, 0, 3, 1, 1, 2 },
    { "monolow", "Mono Low", Kind::Bool, 0, 1, 1, 1, 1 },
    { "fcutoff", "Filter Cutoff", Kind::Float, 30, 8000, 1, cutoffSkew, 1200 },
    { "freso", "Filter Reso", Kind::Float, 0, 100, 0.1f, 1, 20 },
    { "fenv", "Filter Env", Kind::Float, -100, 100, 1, 1, 0 },
    { "fmode", "Filter Mode", Kind::Choice, 0, 2, 1, 1, 0 },
    { "filton", "Filter", Kind::Bool, 0, 1, 1, 1, 0 },
    { "gritdrv", "Grit Drive", Kind::Float, 0, 100, 0.1f, 1, 0 },
    { "gritchar", "Grit Char", Kind::Float, 0, 100, 0.1f, 1, 50 },
    { "gritmix", "Grit Mix", Kind::Float, 0, 100, 0.1f, 1, 100 },
    { "griton", "Grit", Kind::Bool, 0, 1, 1, 1, 0 },
    { "octsub", "Octave Sub", Kind::Float, 0, 100, 0.1f, 1, 0 },
    { "octup", "Octave Up", Kind::Float, 0, 100, 0.1f, 1, 0 },
    { "octon", "Octave", Kind::Bool, 0, 1, 1, 1, 0 },
    { "chordep", "Chorus Depth", Kind::Float, 0, 100, 0.1f, 1, 50 },
    { "chorrate", "Chorus Rate", Kind::Float, 0, 100, 0.1f, 1, 30 },
    { "chormix", "Chorus Mix", Kind::Float, 0, 100, 0.1f, 1, 0 },
    { "choron", "Chorus", Kind::Bool, 0, 1, 1, 1, 0 },
    { "phasrate", "Phaser Rate", Kind::Float, 0, 100, 0.1f, 1, 30 },
    { "phasdep", "Phaser Depth", Kind::Float, 0, 100, 0.1f, 1, 50 },
    { "phasmix", "Phaser Mix", Kind::Float, 0, 100, 0.1f, 1, 0 },
    { "phason", "Phaser", Kind::Bool, 0, 1, 1, 1, 0 },
    // Added after the first 43.
    { "input", "Input dB", Kind::Float, -24, 24, 0.1f, 1, 0 },
    { "gatethr", "Gate Threshold dB", Kind::Float, -80, -10, 0.1f, 1, -80 },
    { "gaterel", "Gate Release ms", Kind::Float, 10, 1000, 1, releaseSkew, 100 },
};

// Follows the table by itself, 46 rows now; the count below is fixed, which leaves indices 43 to
// 45 as the later settings.
constexpr int numParameters = (int) (sizeof (parameterTable) / sizeof (parameterTable[0]));
// The settings of the first build: every state saved before the later ones carries these.
constexpr int numFirstParameters = 43;
} // namespace brakkor::testing
