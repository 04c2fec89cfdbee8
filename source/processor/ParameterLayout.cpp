#include "processor/BrakkorProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::ParameterID pid (const char* id) { return { id, 1 }; }

void addFloat (Params& params, const char* id, const char* name, juce::NormalisableRange<float> range, float def)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, def));
}

void addBool (Params& params, const char* id, const char* name, bool def)
{
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (id), name, def));
}

void addChoice (Params& params, const char* id, const char* name, const juce::StringArray& choices, int def)
{
    params.push_back (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def));
}
} // namespace

// Host order, ids, ranges and defaults are fixed for good: saved projects and automation use them.
juce::AudioProcessorValueTreeState::ParameterLayout BrakkorProcessor::createParameterLayout()
{
    const juce::NormalisableRange<float> rangePercent (0.0f, 100.0f, 0.1f, 1.0f);

    juce::NormalisableRange<float> rangeTrim (0.25f, 4.0f);
    rangeTrim.setSkewForCentre (1.0f);

    const juce::NormalisableRange<float> rangeDb6 (-6.0f, 6.0f, 0.1f, 1.0f);

    Params p;
    addFloat (p, "dirt", "Dirt", rangePercent, 70.0f);
    addFloat (p, "blend", "Blend", rangePercent, 35.0f);
    addFloat (p, "mix", "Mix", rangePercent, 100.0f);
    addFloat (p, "bassdrv", "Bass Drive", rangePercent, 75.0f);
    addFloat (p, "sub", "Sub", rangePercent, 60.0f);
    addFloat (p, "bassgrowl", "Bass Growl", rangePercent, 30.0f);
    addFloat (p, "bcomp", "Bass Comp", rangePercent, 50.0f);
    addFloat (p, "gtrfuzz", "Guitar Fuzz", rangePercent, 60.0f);
    addFloat (p, "gtroct", "Octave", rangePercent, 50.0f);
    addFloat (p, "bite", "Bite", rangePercent, 50.0f);
    addFloat (p, "pump", "Pump", rangePercent, 0.0f);
    addFloat (p, "drive", "Drive Trim", rangeTrim, 1.0f);
    addFloat (p, "comp", "Comp Trim", rangeTrim, 1.0f);
    addFloat (p, "cross", "Crossover Hz", { 60.0f, 500.0f, 1.0f }, 420.0f);
    addFloat (p, "cab", "Cab Trim", rangeTrim, 1.0f);
    addFloat (p, "body", "Body dB", rangeDb6, 0.0f);
    addFloat (p, "pres", "Presence dB", rangeDb6, 0.0f);
    addFloat (p, "scatk", "SC Attack ms", { 0.5f, 50.0f, 0.1f }, 8.0f);
    addFloat (p, "screl", "SC Release ms", { 20.0f, 400.0f, 1.0f }, 180.0f);
    addFloat (p, "out", "Output dB", { -12.0f, 12.0f, 0.1f }, 0.0f);
    addBool (p, "scext", "External Sidechain", false);
    addChoice (p, "div", "Pump Rate", { "1/1", "1/2", "1/4", "1/8" }, 2);
    addBool (p, "monolow", "Mono Low", true);

    juce::NormalisableRange<float> rangeCutoff (30.0f, 8000.0f, 1.0f);
    rangeCutoff.setSkewForCentre (600.0f);
    addFloat (p, "fcutoff", "Filter Cutoff", rangeCutoff, 1200.0f);
    addFloat (p, "freso", "Filter Reso", rangePercent, 20.0f);
    addFloat (p, "fenv", "Filter Env", { -100.0f, 100.0f, 1.0f }, 0.0f);
    addChoice (p, "fmode", "Filter Mode", { "LP", "BP", "HP" }, 0);
    addBool (p, "filton", "Filter", false);
    addFloat (p, "gritdrv", "Grit Drive", rangePercent, 0.0f);
    addFloat (p, "gritchar", "Grit Char", rangePercent, 50.0f);
    addFloat (p, "gritmix", "Grit Mix", rangePercent, 100.0f);
    addBool (p, "griton", "Grit", false);
    addFloat (p, "octsub", "Octave Sub", rangePercent, 0.0f);
    addFloat (p, "octup", "Octave Up", rangePercent, 0.0f);
    addBool (p, "octon", "Octave", false);
    addFloat (p, "chordep", "Chorus Depth", rangePercent, 50.0f);
    addFloat (p, "chorrate", "Chorus Rate", rangePercent, 30.0f);
    addFloat (p, "chormix", "Chorus Mix", rangePercent, 0.0f);
    addBool (p, "choron", "Chorus", false);
    addFloat (p, "phasrate", "Phaser Rate", rangePercent, 30.0f);
    addFloat (p, "phasdep", "Phaser Depth", rangePercent, 50.0f);
    addFloat (p, "phasmix", "Phaser Mix", rangePercent, 0.0f);
    addBool (p, "phason", "Phaser", false);

    return Layout (p.begin(), p.end());
}
