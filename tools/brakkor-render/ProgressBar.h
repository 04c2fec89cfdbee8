#pragma once

#include <juce_core/juce_core.h>

// A one-line progress bar on stderr for renders that take a while; silent for short ones, and
// silent altogether when stderr is not a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled);
    ~ProgressBar();

    void update (juce::int64 done, juce::int64 total);

private:
    bool enabled;
    bool shown = false;
    double startMs, lastDrawMs = 0.0;

    void clear();
};
