#pragma once

// Sub, octave and octave-fuzz generators, all driven by the mono input.

#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigEngine.h"

inline void RigEngine::prepareGenerators()
{
    using namespace rigdesign;
    const double fs = sampleRate;
    octSub.reset (fs, 0.03);
    octUp.reset (fs, 0.03);
    octDetectFilter.coefficients = lowPass (fs, 180.0f, 0.7f);
    octEnvCoeff = onePole ((float) fs, 0.02f);
    octRectMeanCoeff = perMaterialSample (0.0012f, samplesPerMaterialSample);
    subEnvCoeff = perMaterialSample (0.002f, samplesPerMaterialSample);
    octFuzzMeanCoeff = perMaterialSample (0.03f, samplesPerMaterialSample);
    subDetectFilter.coefficients = lowPass (fs, 130.0f, rootHalf());
    subToneFilter.coefficients = lowPass (fs, 75.0f, rootHalf());
    octFuzzFilterA.coefficients = highPass (fs, 220.0f);
    octFuzzFilterB.coefficients = lowPass (fs, 3500.0f, rootHalf());
}

inline void RigEngine::setGeneratorParameters (const RigParams& p) noexcept
{
    subLevel = clamp01 (p.sub);
    octFuzzLevel = 0.95f * clamp01 (p.guitarOctave);
    octaveOn = p.octOn;
    setTarget (octSub, clamp01 (p.octSub));
    setTarget (octUp, clamp01 (p.octUp));
}

inline void RigEngine::resetOctave() noexcept
{
    octDetectFilter.reset();
    octLastDetect = 0.0f;
    octFlip = 1.0f;
    octEnvelope = 0.0f;
    octRectMean = 0.0f;
}

inline void RigEngine::clearSubAndOctaveFuzz() noexcept
{
    for (auto* f : { &subDetectFilter, &subToneFilter, &octFuzzFilterA, &octFuzzFilterB })
        f->reset();
    subFlip = 1.0f;
    subEnvelope = 0.0f;
    subLastDetect = 0.0f;
    octFuzzMean = 0.0f;
}

// The crossing detectors of the octave and the sub, each low-passing the mono input; the two run
// side by side when both generators are on.
inline void RigEngine::crossingDetectors (int len, bool octave, bool sub) noexcept
{
    float* octaveDetect = chunk.octaveDetect;
    float* subDetect = chunk.subDetect;
    if (octave && sub)
    {
        std::copy (chunk.mono, chunk.mono + len, octaveDetect);
        std::copy (chunk.mono, chunk.mono + len, subDetect);
        RigBiquad* const filters[2][1] = { { &octDetectFilter }, { &subDetectFilter } };
        float* const data[2] = { octaveDetect, subDetect };
        processChains (filters, data, len);
        return;
    }
    if (octave)
        octDetectFilter.process (chunk.mono, octaveDetect, len);
    if (sub)
        subDetectFilter.process (chunk.mono, subDetect, len);
}

// Octave down (flip-flop on the detector's upward crossings) plus octave up (rectifier).
inline void RigEngine::octaveGenerator (int len) noexcept
{
    const float* detect = chunk.octaveDetect;
    float* square = chunk.octaveSquare;
    float* rectified = chunk.octaveRectified;

    float flip = octFlip, last = octLastDetect, envelope = octEnvelope, mean = octRectMean;
    const float meanCoeff = octRectMeanCoeff;
    for (int i = 0; i < len; ++i)
    {
        const float m = chunk.mono[i];
        if (detect[i] > 0.0f && last <= 0.0f)
            flip = -flip;
        last = detect[i];
        envelope += (std::abs (m) - envelope) * octEnvCoeff;
        const float r = 2.0f * std::abs (m);
        mean += (r - mean) * meanCoeff;
        square[i] = 1.6f * envelope * flip;
        rectified[i] = r - mean;
    }
    octFlip = flip;
    octLastDetect = last;
    octEnvelope = envelope;
    octRectMean = mean;

    rigmath::tanhInPlace (square, len);
    for (int i = 0; i < len; ++i)
        chunk.octaveOut[i] = square[i] * chunk.octSub[i] + rectified[i] * chunk.octUp[i];
}

// A square one octave below the input, shaped and darkened.
inline void RigEngine::subGenerator (int len) noexcept
{
    const float* detect = chunk.subDetect;
    float* square = chunk.subSquare;

    float flip = subFlip, last = subLastDetect, envelope = subEnvelope;
    const float envCoeff = subEnvCoeff;
    for (int i = 0; i < len; ++i)
    {
        if (detect[i] > 0.0f && last <= 0.0f)
            flip = -flip;
        last = detect[i];
        envelope += (std::abs (chunk.mono[i]) - envelope) * envCoeff;
        square[i] = 2.2f * envelope * flip;
    }
    subFlip = flip;
    subLastDetect = last;
    subEnvelope = envelope;

    rigmath::tanhInPlace (square, len);
    subToneFilter.process (square, chunk.subOut, len);
    for (int i = 0; i < len; ++i)
        chunk.subOut[i] *= subLevel;
}

// Rectifier octave-up fuzz for the guitar voice.
inline void RigEngine::octaveFuzz (int len) noexcept
{
    float* shaped = chunk.octFuzzShaped;
    float mean = octFuzzMean;
    const float meanCoeff = octFuzzMeanCoeff;
    for (int i = 0; i < len; ++i)
    {
        const float r = 2.0f * std::abs (chunk.mono[i]);
        mean += (r - mean) * meanCoeff;
        const float k = 0.35f * std::min (chunk.fuzzDrive[i], 8.0f) + 2.6f;
        shaped[i] = k * (r - mean);
    }
    octFuzzMean = mean;

    rigmath::tanhInPlace (shaped, len);
    RigBiquad* const chain[1][2] = { { &octFuzzFilterA, &octFuzzFilterB } };
    float* const data[1] = { shaped };
    processChains (chain, data, len);
    for (int i = 0; i < len; ++i)
        chunk.octFuzzOut[i] = shaped[i] * octFuzzLevel;
}
