#pragma once

#include <functional>

#include "Options.h"

// brakkor-render INPUT --tune: INPUT through a fresh processor whose tuner listens, block by block
// as a host plays it. Each change of the shown reading is one line, then a summary:
//   0.215 s  E1 +3.2 cents 41.28 Hz
//   0.900 s  unstable
//   1.400 s  -
//   summary: E1 +3.21 cents 41.2803 Hz from 0.215 s to 1.395 s
// ("summary: no note" when nothing steady was read). Returns an error message, or "".
juce::String runTuneSession (const RenderOptions& options, const std::function<void (const juce::String&)>& printLine);
