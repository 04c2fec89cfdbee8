#pragma once

// Tone stack, per sample: body peak, presence peak, cabinet low-pass.

#include "engine/RigEngine.h"

inline float RigEngine::toneStack (int c, float y) noexcept
{
    return cabFilter[c].processSample (presenceFilter[c].processSample (bodyFilter[c].processSample (y)));
}
