#pragma once

#include <juce_core/juce_core.h>

// A one-line progress bar on stderr for renders that take a while; silent for short ones, and
// silent altogether when stderr is not a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled);
    ~ProgressBar();

    // `label` leads the line ("rendering", or a batch's "3/30 files").
    void update (juce::int64 done, juce::int64 total, const juce::String& label = "rendering");

    // Takes the line away, so that a message can be printed; the next update draws it again.
    void hide();

private:
    bool enabled;
    bool shown = false;
    double startMs, lastDrawMs = 0.0;
};
