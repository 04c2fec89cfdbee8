#pragma once

// Sub, octave and octave-fuzz generators, all driven by the mono input.

#include "engine/Biquad.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <algorithm>
#include <cmath>

class Generators
{
public:
    struct State
    {
        rigdesign::Smoothed octSub, octUp;
        float octEnvCoeff = 0.01f, octRectMeanCoeff = 0.0012f;
        float subEnvCoeff = 0.002f, octFuzzMeanCoeff = 0.03f;
        float subLevel = 0.0f, octFuzzLevel = 0.0f;
        bool octaveOn = false;

        // Running; the octave's answer to reset().
        RigBiquad octDetectFilter;
        float octLastDetect = 0.0f, octFlip = 1.0f, octEnvelope = 0.0f, octRectMean = 0.0f;

        // Running; the sub's and the octave fuzz's answer only to preparation.
        RigBiquad subDetectFilter, subToneFilter, octFuzzFilterA, octFuzzFilterB;
        float subFlip = 1.0f, subEnvelope = 0.0f, subLastDetect = 0.0f, octFuzzMean = 0.0f;
    };

    // oversampling: engine samples per sample of the material (RigEngine::prepare).
    void prepare (double sampleRate, int oversampling)
    {
        using namespace rigdesign;
        const double fs = sampleRate;
        state.octSub.reset (fs, 0.03);
        state.octUp.reset (fs, 0.03);
        state.octDetectFilter.coefficients = lowPass (fs, 180.0f, 0.7f);
        state.octEnvCoeff = onePole ((float) fs, 0.02f);
        state.octRectMeanCoeff = perMaterialSample (0.0012f, oversampling);
        state.subEnvCoeff = perMaterialSample (0.002f, oversampling);
        state.octFuzzMeanCoeff = perMaterialSample (0.03f, oversampling);
        state.subDetectFilter.coefficients = lowPass (fs, 130.0f, rootHalf());
        state.subToneFilter.coefficients = lowPass (fs, 75.0f, rootHalf());
        state.octFuzzFilterA.coefficients = highPass (fs, 220.0f);
        state.octFuzzFilterB.coefficients = lowPass (fs, 3500.0f, rootHalf());
    }

    void setParameters (const RigParams& p) noexcept
    {
        using namespace rigdesign;
        state.subLevel = clamp01 (p.sub);
        state.octFuzzLevel = 0.95f * clamp01 (p.guitarOctave);
        state.octaveOn = p.octOn;
        setTarget (state.octSub, clamp01 (p.octSub));
        setTarget (state.octUp, clamp01 (p.octUp));
    }

    void reset (ClearDepth depth) noexcept
    {
        state.octDetectFilter.reset();
        state.octLastDetect = 0.0f;
        state.octFlip = 1.0f;
        state.octEnvelope = 0.0f;
        state.octRectMean = 0.0f;
        if (depth == ClearDepth::running)
            return;

        for (auto* f : { &state.subDetectFilter, &state.subToneFilter, &state.octFuzzFilterA, &state.octFuzzFilterB })
            f->reset();
        state.subFlip = 1.0f;
        state.subEnvelope = 0.0f;
        state.subLastDetect = 0.0f;
        state.octFuzzMean = 0.0f;
    }

    bool octaveOn() const noexcept { return state.octaveOn; }

    // The octave (k.octaveOut, when on), the sub (k.subOut) and the octave fuzz (k.octFuzzOut)
    // from k.mono; the fuzz follows the guitar's drive, k.fuzzDrive.
    void run (RigChunk& k, int len) noexcept
    {
        const bool octave = state.octaveOn, subRuns = state.subLevel > 0.001f;
        crossingDetectors (k, len, octave, subRuns);

        rigdesign::advanceValues (octave, state.octSub, k.octSub, len);
        rigdesign::advanceValues (octave, state.octUp, k.octUp, len);
        if (octave)
            octaveGenerator (k, len);

        if (subRuns)
            subGenerator (k, len);
        else
            std::fill (k.subOut, k.subOut + len, 0.0f);

        if (state.octFuzzLevel > 0.001f)
            octaveFuzz (k, len);
        else
            std::fill (k.octFuzzOut, k.octFuzzOut + len, 0.0f);
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    State state;

    // The crossing detectors of the octave and the sub, each low-passing the mono input; the two
    // run side by side when both generators are on.
    void crossingDetectors (RigChunk& k, int len, bool octave, bool sub) noexcept
    {
        float* octaveDetect = k.octaveDetect;
        float* subDetect = k.subDetect;
        if (octave && sub)
        {
            std::copy (k.mono, k.mono + len, octaveDetect);
            std::copy (k.mono, k.mono + len, subDetect);
            RigBiquad* const filters[2][1] = { { &state.octDetectFilter }, { &state.subDetectFilter } };
            float* const data[2] = { octaveDetect, subDetect };
            processChains (filters, data, len);
            return;
        }
        if (octave)
            state.octDetectFilter.process (k.mono, octaveDetect, len);
        if (sub)
            state.subDetectFilter.process (k.mono, subDetect, len);
    }

    // Octave down (flip-flop on the detector's upward crossings) plus octave up (rectifier).
    void octaveGenerator (RigChunk& k, int len) noexcept
    {
        const float* detect = k.octaveDetect;
        float* square = k.octaveSquare;
        float* rectified = k.octaveRectified;

        float flip = state.octFlip, last = state.octLastDetect, envelope = state.octEnvelope, mean = state.octRectMean;
        const float meanCoeff = state.octRectMeanCoeff;
        for (int i = 0; i < len; ++i)
        {
            const float m = k.mono[i];
            if (detect[i] > 0.0f && last <= 0.0f)
                flip = -flip;
            last = detect[i];
            envelope += (std::abs (m) - envelope) * state.octEnvCoeff;
            const float r = 2.0f * std::abs (m);
            mean += (r - mean) * meanCoeff;
            square[i] = 1.6f * envelope * flip;
            rectified[i] = r - mean;
        }
        state.octFlip = flip;
        state.octLastDetect = last;
        state.octEnvelope = envelope;
        state.octRectMean = mean;

        rigmath::tanhInPlace (square, len);
        for (int i = 0; i < len; ++i)
            k.octaveOut[i] = square[i] * k.octSub[i] + rectified[i] * k.octUp[i];
    }

    // A square one octave below the input, shaped and darkened.
    void subGenerator (RigChunk& k, int len) noexcept
    {
        const float* detect = k.subDetect;
        float* square = k.subSquare;

        float flip = state.subFlip, last = state.subLastDetect, envelope = state.subEnvelope;
        const float envCoeff = state.subEnvCoeff;
        for (int i = 0; i < len; ++i)
        {
            if (detect[i] > 0.0f && last <= 0.0f)
                flip = -flip;
            last = detect[i];
            envelope += (std::abs (k.mono[i]) - envelope) * envCoeff;
            square[i] = 2.2f * envelope * flip;
        }
        state.subFlip = flip;
        state.subLastDetect = last;
        state.subEnvelope = envelope;

        rigmath::tanhInPlace (square, len);
        state.subToneFilter.process (square, k.subOut, len);
        for (int i = 0; i < len; ++i)
            k.subOut[i] *= state.subLevel;
    }

    // Rectifier octave-up fuzz for the guitar voice.
    void octaveFuzz (RigChunk& k, int len) noexcept
    {
        float* shaped = k.octFuzzShaped;
        float mean = state.octFuzzMean;
        const float meanCoeff = state.octFuzzMeanCoeff;
        for (int i = 0; i < len; ++i)
        {
            const float r = 2.0f * std::abs (k.mono[i]);
            mean += (r - mean) * meanCoeff;
            const float drive = 0.35f * std::min (k.fuzzDrive[i], 8.0f) + 2.6f;
            shaped[i] = drive * (r - mean);
        }
        state.octFuzzMean = mean;

        rigmath::tanhInPlace (shaped, len);
        RigBiquad* const chain[1][2] = { { &state.octFuzzFilterA, &state.octFuzzFilterB } };
        float* const data[1] = { shaped };
        processChains (chain, data, len);
        for (int i = 0; i < len; ++i)
            k.octFuzzOut[i] = shaped[i] * state.octFuzzLevel;
    }
};
