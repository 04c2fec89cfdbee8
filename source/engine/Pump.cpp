#include "engine/RigEngine.h"

#include <cmath>

void RigEngine::preparePumpBlock() noexcept
{
    pumpIncrement = bpm / 60.0 / sampleRate * (double) pumpMultiplier;

    // Lock the phase to the host's bar position while it plays; otherwise free-run.
    if (! useExternalSidechain && hostPlaying && ppqPosition >= 0.0 && std::isfinite (ppqPosition))
        pumpPhase = (float) std::fmod (ppqPosition * (double) pumpMultiplier, 1.0);
}
