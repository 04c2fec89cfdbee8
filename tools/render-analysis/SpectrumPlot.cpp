/*
 * Draws power spectra as stacked panels and saves them as one PNG. writeSpectrumPlot() makes an
 * image tall enough for all panels and gives each its own strip; drawPanel() then lays down the
 * grid, the curves and the legend in that order. Frequency and level are both linear on the axes,
 * with levels in decibels below the panel's own peak, so heights compare within a panel but not
 * between panels.
 */
#include "SpectrumPlot.h"

#include "editor/EditorFonts.h"

#include <cmath>

namespace analysis
{
namespace
{
constexpr double floorDb = -140.0;

const juce::Colour background (0xfff7f5f0), gridColour (0xffd8d4cc), textColour (0xff2a2622);

void drawPanel (juce::Graphics& g, const PlotPanel& panel, juce::Rectangle<int> area, double sampleRate)
{
    // The margins hold the dB labels, half of the last kHz label, the title row and the kHz row. A
    // 1200 by 380 panel leaves a plot of 1100 by 306.
    const auto plot = area.withTrimmedLeft (64).withTrimmedRight (36).withTrimmedTop (34).withTrimmedBottom (40);
    const double nyquist = sampleRate / 2.0;
    const auto xFor = [&] (double hz) { return (float) (plot.getX() + plot.getWidth() * hz / nyquist); };
    // Dividing by the negative floor puts 0 dB at the top and -140 at the bottom, with -70
    // halfway; levels beyond either end are held at the edge.
    const auto yFor = [&] (double db)
    { return (float) (plot.getY() + plot.getHeight() * juce::jlimit (0.0, 1.0, db / floorDb)); };

    g.setFont (makeFont (13.0f));
    for (double db = 0.0; db >= floorDb; db -= 20.0)
    {
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) yFor (db), (float) plot.getX(), (float) plot.getRight());
        g.setColour (textColour);
        g.drawText (juce::String ((int) db) + " dB", area.getX(), (int) yFor (db) - 8, 58, 16, juce::Justification::centredRight);
    }
    for (double hz = 0.0; hz <= nyquist + 1.0; hz += 2000.0)
    {
        g.setColour (gridColour);
        g.drawVerticalLine ((int) xFor (hz), (float) plot.getY(), (float) plot.getBottom());
        g.setColour (textColour);
        if ((int) hz % 4000 == 0)
            g.drawText (juce::String ((int) hz / 1000) + " kHz", (int) xFor (hz) - 30, plot.getBottom() + 6, 60, 16,
                        juce::Justification::centred);
    }

    // One peak for all curves of the panel; scaling each to its own would hide differences in
    // level between them.
    double peak = 0.0;
    for (const auto& curve : panel.curves)
        for (auto p : curve.power)
            peak = std::max (peak, p);

    g.saveState();
    g.reduceClipRegion (plot);
    for (const auto& curve : panel.curves)
    {
        // Each pixel column shows the strongest bin that falls in it.
        const int bins = (int) curve.power.size();
        juce::Path path;
        for (int x = 0; x < plot.getWidth(); ++x)
        {
            // With 16385 bins over 1100 columns, column 0 takes bins 0 to 13 and column 1 takes 14
            // to 28, so no bin falls between columns. If there are fewer bins than columns, jmax
            // still leaves each column one bin.
            const int first = (int) ((double) x / plot.getWidth() * (bins - 1));
            const int last = juce::jmax (first, (int) ((double) (x + 1) / plot.getWidth() * (bins - 1)) - 1);
            double strongest = 0.0;
            for (int b = first; b <= last && b < bins; ++b)
                strongest = std::max (strongest, curve.power[(size_t) b]);
            const double db = strongest > 0.0 && peak > 0.0 ? 10.0 * std::log10 (strongest / peak) : floorDb;
            const auto point = juce::Point<float> ((float) (plot.getX() + x) + 0.5f, yFor (db));
            if (x == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        g.setColour (curve.colour);
        g.strokePath (path, juce::PathStrokeType (1.2f));
    }
    g.restoreState();

    g.setColour (textColour);
    g.drawRect (plot);
    g.setFont (makeFont (16.0f));
    g.drawText (panel.title, plot.getX(), area.getY() + 6, plot.getWidth() / 2, 22, juce::Justification::centredLeft);

    g.setFont (makeFont (13.0f));
    auto legend = juce::Rectangle<int> (plot.getRight() - 360, area.getY() + 8, 360, 18);
    // Slots are taken from the right, so walking the curves backwards makes the legend read left
    // to right in drawing order. The strip has room for two entries.
    for (auto it = panel.curves.rbegin(); it != panel.curves.rend(); ++it)
    {
        auto slot = legend.removeFromRight (180);
        g.setColour (it->colour);
        g.fillRect (slot.removeFromLeft (22).withSizeKeepingCentre (22, 4));
        g.setColour (textColour);
        g.drawText (it->label, slot.withTrimmedLeft (6), juce::Justification::centredLeft);
    }
}
} // namespace

juce::String writeSpectrumPlot (const juce::File& png, const std::vector<PlotPanel>& panels, double sampleRate,
                                int width, int panelHeight)
{
    juce::Image image (juce::Image::RGB, width, panelHeight * (int) panels.size(), true);
    {
        // The inner scope destroys the graphics context before the image is encoded, so all
        // drawing has reached the image by then.
        juce::Graphics g (image);
        g.fillAll (background);
        for (size_t i = 0; i < panels.size(); ++i)
            drawPanel (g, panels[i], { 0, (int) i * panelHeight, width, panelHeight }, sampleRate);
    }

    // FileOutputStream appends to an existing file, so an old plot must go first.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    if (out.failedToOpen() || ! format.writeImageToStream (image, out))
        return "cannot write '" + png.getFullPathName() + "'";
    // Output is buffered, so a full disk may show only at this flush; the status is therefore
    // checked after it.
    out.flush();
    return out.getStatus().wasOk() ? juce::String() : "cannot write '" + png.getFullPathName() + "'";
}
} // namespace analysis
