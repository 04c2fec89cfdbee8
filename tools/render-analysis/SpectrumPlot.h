#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace analysis
{
struct PlotCurve
{
    std::vector<double> power; // bins 0..size/2
    juce::Colour colour;
    juce::String label;
};

struct PlotPanel
{
    juce::String title;
    std::vector<PlotCurve> curves; // drawn in order, the last on top
};

// Draws the panels one above the other, 0 Hz to half the rate, each curve in dB relative to its
// panel's strongest bin, and writes them as a PNG. Returns an error message or "".
juce::String writeSpectrumPlot (const juce::File& png, const std::vector<PlotPanel>& panels, double sampleRate,
                                int width = 1200, int panelHeight = 380);
} // namespace analysis
