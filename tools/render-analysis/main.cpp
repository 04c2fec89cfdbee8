// render-analysis: the measurements behind brakkor-render's --oversample.
//   render-analysis aliasing [--plot FILE.png]   the test tone's aliasing through two presets
//   render-analysis bands INPUT.wav [N]          octave bands at N (default 4) against 1, every sound

#include <juce_events/juce_events.h>

#include <cstdio>

#include "Measurements.h"
#include "processor/QualitySettings.h"
#include "SpectrumPlot.h"
#include "WavStream.h"
#include "processor/FactoryPresets.h"

namespace
{
constexpr const char* usage = "usage: render-analysis aliasing [--plot FILE.png] | bands INPUT.wav [1|2|4|8]";

// Returns the exit status as well as printing, so callers can leave with a single return
// statement.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "render-analysis: %s\n", message.toRawUTF8());
    return 2;
}

// Renders the tone at four factors for each sound, prints a table row per render, and collects two
// of the four spectra for the optional plot.
int aliasing (const juce::File& plot)
{
    const char* presets[] = { "Fizz Riot", "The Brakkor" };
    std::vector<analysis::PlotPanel> panels;

    std::printf ("%.0f Hz sine, amplitude %.1f, %.0f Hz: energy away from its harmonics, relative to the total\n",
                 analysis::toneHz, (double) analysis::toneLevel, analysis::toneRate);
    std::printf ("%-12s %3s %10s %11s\n", "sound", "N", "away_dB", "below_N1_dB");
    for (const auto* preset : presets)
    {
        analysis::PlotPanel panel { juce::String (preset) + ": " + juce::String (analysis::toneHz, 0) + " Hz sine", {} };
        double plain = 0.0;
        // Factor 1 must come first, because its result is the reference for the later rows. With
        // -40 dB at factor 1 and -65 dB at factor 4, the last column shows 25.0: a positive number
        // means less aliasing.
        for (int factor : { 1, 2, 4, 8 })
        {
            analysis::AliasingResult result;
            if (auto error = analysis::measureAliasing (preset, factor, result); error.isNotEmpty())
                return fail (error);
            if (factor == 1)
                plain = result.inharmonicDb;
            std::printf ("%-12s %3d %10.1f %11.1f\n", preset, factor, result.inharmonicDb, plain - result.inharmonicDb);
            // Only factors 1 and 4 are drawn, which fits the two legend slots; 4 is added second
            // and so lies on top.
            if (factor == 1)
                panel.curves.push_back ({ result.power, juce::Colour (0xffe0704a), "--oversample 1" });
            if (factor == 4)
                panel.curves.push_back ({ result.power, juce::Colour (0xff1f3f73), "--oversample 4" });
        }
        panels.push_back (std::move (panel));
    }

    // A default-constructed File stands for no plot requested.
    if (plot != juce::File())
        if (auto error = analysis::writeSpectrumPlot (plot, panels, analysis::toneRate); error.isNotEmpty())
            return fail (error);
    return 0;
}

// Renders the input twice per sound, at the given factor and at 1, and prints how far each octave
// band moved. The input is loaded once and shared by all the renders.
int bands (const juce::File& inputFile, int factor)
{
    WavSource source;
    if (auto error = source.open (inputFile, "INPUT"); error.isNotEmpty())
        return fail (error);
    juce::AudioBuffer<float> input (source.getNumChannels(), (int) source.getLengthInSamples());
    source.read (input.getArrayOfWritePointers(), input.getNumChannels(), 0, input.getNumSamples());

    std::printf ("octave bands of --oversample %d minus --oversample 1, dB\n%-16s", factor, "sound");
    juce::StringArray sounds { "" };
    for (const auto& preset : getFactoryPresets())
        sounds.add (preset.name);

    bool header = false;
    for (const auto& sound : sounds)
    {
        RenderOptions options;
        options.oversample = factor;
        // An empty name leaves the preset option untouched, and its row is printed as
        // "(defaults)".
        if (sound.isNotEmpty())
            options.preset = sound;
        analysis::BandComparison comparison;
        if (auto error = analysis::compareOctaveBands (input, source.getSampleRate(), options, comparison);
            error.isNotEmpty())
            return fail (error);

        // The column heads need the band edges, which are known only after the first comparison.
        // They continue the line begun by the "sound" heading, so nothing may be printed in
        // between.
        if (! header)
        {
            for (const auto& band : comparison.plain)
                std::printf (" %7s", (juce::String ((int) band.lowHz) + "-").toRawUTF8());
            std::printf (" %7s\n", "max|d|");
            header = true;
        }
        std::printf ("%-16s", (sound.isEmpty() ? juce::String ("(defaults)") : sound).toRawUTF8());
        double worst = 0.0;
        for (size_t b = 0; b < comparison.plain.size(); ++b)
        {
            // Both lists come from the same band edges, so equal indices mean equal bands.
            // Subtracting decibels also cancels the unnormalised FFT scale; a band silent in both
            // renders gives 0.
            const double d = comparison.oversampled[b].levelDb - comparison.plain[b].levelDb;
            // Keeps the largest change in either direction, so a cut of 0.5 dB outweighs a boost
            // of 0.3 dB.
            worst = std::max (worst, std::abs (d));
            std::printf (" %+7.2f", d);
        }
        std::printf (" %7.2f\n", worst);
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Renders go through the processor's parameter state, which needs the message manager.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // A form that does not match exactly, such as --plot without a file name, falls through both
    // blocks to the usage error at the end.
    if (args.size() >= 1 && args[0] == "aliasing")
    {
        if (args.size() == 1)
            return aliasing ({});
        if (args.size() == 3 && args[1] == "--plot" && args[2].isNotEmpty())
            return aliasing (cwd.getChildFile (args[2]));
    }
    if (args.size() >= 2 && args[0] == "bands" && args[1].isNotEmpty())
    {
        if (args.size() == 2)
            return bands (cwd.getChildFile (args[1]), 4);
        // At least three arguments exist here, since the two-argument form has already returned. A
        // fourth argument, a failed parse or an unsupported factor leads to the usage error.
        const auto factor = parseInteger (args[2]);
        if (args.size() == 3 && factor && quality::isSupportedFactor (*factor))
            return bands (cwd.getChildFile (args[1]), *factor);
    }
    return fail (usage);
}
