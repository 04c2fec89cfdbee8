/*
 * Keeps one line on stderr up to date by overwriting it in place. update() decides from the clock
 * whether a redraw is due, and hide(), which the destructor also calls, erases the line only if
 * one was drawn.
 */
#include "ProgressBar.h"

#include <cstdio>

namespace
{
constexpr double showAfterMs = 700.0;
constexpr double redrawEveryMs = 100.0;
constexpr int barWidth = 30;
} // namespace

ProgressBar::ProgressBar (bool shouldShow)
    : enabled (shouldShow), startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar() { hide(); }

void ProgressBar::update (juce::int64 done, juce::int64 total, const juce::String& label)
{
    if (! enabled || total <= 0)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = now - startMs;
    // The last update passes the redraw limit, so the bar can reach 100%; a run shorter than the
    // start delay draws nothing.
    if (elapsed < showAfterMs || (now - lastDrawMs < redrawEveryMs && done < total))
        return;
    lastDrawMs = now;

    const auto fraction = juce::jlimit (0.0, 1.0, (double) done / (double) total);
    const auto filled = (int) (fraction * barWidth);
    // 40 s spent at a fraction of 0.25 give 40 x 0.75 / 0.25 = 120 s, shown as 2:00.
    const auto remaining = (int) (elapsed / 1000.0 * (1.0 - fraction) / juce::jmax (fraction, 1.0e-6));

    char bar[barWidth + 1];
    for (int i = 0; i < barWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = 0;

    std::fprintf (stderr, "\r%s [%s] %3d%%  %d:%02d left ", label.toRawUTF8(), bar, (int) (fraction * 100.0),
                  remaining / 60, remaining % 60);
    std::fflush (stderr);
    shown = true;
}

void ProgressBar::hide()
{
    if (shown)
        std::fprintf (stderr, "\r\033[K");
    shown = false;
    lastDrawMs = 0.0;
}
