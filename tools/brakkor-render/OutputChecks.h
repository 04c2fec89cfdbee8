#pragma once

#include "Options.h"

// Refuses, before anything is written, a command line whose OUTPUT or saved state would replace
// one of the files it reads (however the name is spelled), or would put WAV data under another
// format's name. Returns an error message, or "".
juce::String checkOutputFiles (const RenderOptions& options);

// The WAV file that --cabinet reads, or juce::File() for "off", "builtin" or none given.
juce::File cabinetFileOf (const RenderOptions& options);
