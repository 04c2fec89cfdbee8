#pragma once

// Sub, octave and octave-fuzz generators, all driven by the mono input.

#include "engine/RigEngine.h"

inline float RigEngine::octaveOutput (float m, float sub, float up) noexcept
{
    const float d = octDetectFilter.processSample (m);
    if (d > 0.0f && octLastDetect <= 0.0f)
        octFlip = -octFlip;
    octLastDetect = d;

    octEnvelope += (std::abs (m) - octEnvelope) * octEnvCoeff;
    const float r = 2.0f * std::abs (m);
    octRectMean += (r - octRectMean) * 0.0012f;
    return std::tanh (1.6f * octEnvelope * octFlip) * sub + (r - octRectMean) * up;
}

inline float RigEngine::subOutput (float m) noexcept
{
    const float d = subDetectFilter.processSample (m);
    if (d > 0.0f && subLastDetect <= 0.0f)
        subFlip = -subFlip;
    subLastDetect = d;

    subEnvelope += (std::abs (m) - subEnvelope) * 0.002f;
    return subToneFilter.processSample (std::tanh (2.2f * subEnvelope * subFlip)) * subLevel;
}

inline float RigEngine::octaveFuzzOutput (float m, float drive) noexcept
{
    const float r = 2.0f * std::abs (m);
    octFuzzMean += (r - octFuzzMean) * 0.03f;
    const float k = 0.35f * std::min (drive, 8.0f) + 2.6f;
    return octFuzzFilterB.processSample (octFuzzFilterA.processSample (std::tanh (k * (r - octFuzzMean)))) * octFuzzLevel;
}
