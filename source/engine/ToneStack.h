#pragma once

// Tone stack over a run: body peak, presence peak, cabinet low-pass, in that order.

#include "engine/RigEngine.h"

inline void RigEngine::toneStack (int c, float* data, int len) noexcept
{
    bodyFilter[c].process (data, len);
    presenceFilter[c].process (data, len);
    cabFilter[c].process (data, len);
}
