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

    // The run's octave controls.
    void controls (RigChunk& k, int len) noexcept
    {
        rigdesign::advanceValues (state.octaveOn, state.octSub, k.octSub, len);
        rigdesign::advanceValues (state.octaveOn, state.octUp, k.octUp, len);
    }

    // The detectors and followers a sample at a time, from k.mono (the engine runs them beside
    // other stages' followers): octave down (flip-flop on the detector's upward crossings) and
    // octave up (rectifier) into k.octaveSquare and k.octaveRectified; the sub's square one
    // octave below the input into k.subSquare; the rectified octave fuzz, driven by the guitar's
    // k.fuzzDrive, into k.octFuzzShaped; all before shaping. Each part only while it runs.
    template <bool Octave, bool Sub, bool Fuzz>
    struct FrontSteps
    {
        BiquadSteps octDetect, subDetect;
        float octFlip, octLast, octEnvelope, octMean, octEnvCoeff, octMeanCoeff;
        float subFlip, subLast, subEnvelope, subEnvCoeff;
        float fuzzMean, fuzzMeanCoeff;

        void operator() (RigChunk& k, int i) noexcept
        {
            const float m = k.mono[i];
            if constexpr (Octave)
            {
                const float d = octDetect (m);
                if (d > 0.0f && octLast <= 0.0f)
                    octFlip = -octFlip;
                octLast = d;
                octEnvelope += (std::abs (m) - octEnvelope) * octEnvCoeff;
                const float r = 2.0f * std::abs (m);
                octMean += (r - octMean) * octMeanCoeff;
                k.octaveSquare[i] = 1.6f * octEnvelope * octFlip;
                k.octaveRectified[i] = r - octMean;
            }
            if constexpr (Sub)
            {
                const float d = subDetect (m);
                if (d > 0.0f && subLast <= 0.0f)
                    subFlip = -subFlip;
                subLast = d;
                subEnvelope += (std::abs (m) - subEnvelope) * subEnvCoeff;
                k.subSquare[i] = 2.2f * subEnvelope * subFlip;
            }
            if constexpr (Fuzz)
            {
                const float r = 2.0f * std::abs (m);
                fuzzMean += (r - fuzzMean) * fuzzMeanCoeff;
                const float drive = 0.35f * std::min (k.fuzzDrive[i], 8.0f) + 2.6f;
                k.octFuzzShaped[i] = drive * (r - fuzzMean);
            }
        }
    };

    // Which parts run: the octave, the sub, the octave fuzz (FrontSteps' arguments).
    bool octaveRuns() const noexcept { return state.octaveOn; }
    bool subRuns() const noexcept { return state.subLevel > 0.001f; }
    bool fuzzRuns() const noexcept { return state.octFuzzLevel > 0.001f; }

    template <bool Octave, bool Sub, bool Fuzz>
    FrontSteps<Octave, Sub, Fuzz> frontSteps() const noexcept
    {
        const auto& s = state;
        return { BiquadSteps (s.octDetectFilter), BiquadSteps (s.subDetectFilter),
                 s.octFlip, s.octLastDetect, s.octEnvelope, s.octRectMean, s.octEnvCoeff, s.octRectMeanCoeff,
                 s.subFlip, s.subLastDetect, s.subEnvelope, s.subEnvCoeff,
                 s.octFuzzMean, s.octFuzzMeanCoeff };
    }

    template <bool Octave, bool Sub, bool Fuzz>
    void keep (const FrontSteps<Octave, Sub, Fuzz>& f) noexcept
    {
        if constexpr (Octave)
        {
            f.octDetect.storeTo (state.octDetectFilter);
            state.octFlip = f.octFlip;
            state.octLastDetect = f.octLast;
            state.octEnvelope = f.octEnvelope;
            state.octRectMean = f.octMean;
        }
        if constexpr (Sub)
        {
            f.subDetect.storeTo (state.subDetectFilter);
            state.subFlip = f.subFlip;
            state.subLastDetect = f.subLast;
            state.subEnvelope = f.subEnvelope;
        }
        if constexpr (Fuzz)
            state.octFuzzMean = f.fuzzMean;
    }

    // After FrontSteps: the shapers, the octave's mix into k.octaveOut (when on), and zeros for
    // the sub's k.subOut and the fuzz's k.octFuzzOut while they do not run (the filters behind
    // the shapers, BackSteps, run with the channels' chains).
    void shape (RigChunk& k, int len) noexcept
    {
        const bool octave = state.octaveOn, subRuns = state.subLevel > 0.001f, fuzzRuns = state.octFuzzLevel > 0.001f;
        if (octave)
        {
            rigmath::tanhInPlace (k.octaveSquare, len);
            for (int i = 0; i < len; ++i)
                k.octaveOut[i] = k.octaveSquare[i] * k.octSub[i] + k.octaveRectified[i] * k.octUp[i];
        }
        if (subRuns)
            rigmath::tanhInPlace (k.subSquare, len);
        if (fuzzRuns)
            rigmath::tanhInPlace (k.octFuzzShaped, len);

        if (! subRuns)
            std::fill (k.subOut, k.subOut + len, 0.0f);
        if (! fuzzRuns)
            std::fill (k.octFuzzOut, k.octFuzzOut + len, 0.0f);
    }

    // The whole stage for a run on its own, its parts one after another (the engine runs them
    // beside other stages' work instead): from k.mono and k.fuzzDrive to k.octaveOut (while the
    // octave is on), k.subOut and k.octFuzzOut.
    void run (RigChunk& k, int len) noexcept
    {
        controls (k, len);
        rigdesign::withFlags ([&] (auto octave, auto sub, auto fuzz) {
            auto front = frontSteps<decltype (octave)::value, decltype (sub)::value, decltype (fuzz)::value>();
            for (int i = 0; i < len; ++i)
                front (k, i);
            keep (front);
        }, octaveRuns(), subRuns(), fuzzRuns());
        shape (k, len);
#if BRAKKOR_CHAIN_PAIR
        if (backRuns() && len > 0)
        {
            auto filters = backSteps();
            filters.start (k);
            for (int i = 1; i < len; ++i)
                filters (k, i);
            filters.finish (k, len);
            keep (filters);
        }
#else
        back (k, len);
#endif
    }

    // Whether the filters behind the shapers run: the sub's or the octave fuzz's.
    bool backRuns() const noexcept { return state.subLevel > 0.001f || state.octFuzzLevel > 0.001f; }

#if BRAKKOR_CHAIN_PAIR
    // The sub's tone filter into k.subOut and the octave fuzz's two filters into k.octFuzzOut,
    // both levelled, from the shaped signals, a step at a time (the engine runs them beside the
    // bass voice's filters): start (), the steps 1 to len - 1, then finish (). Lanes: the tone
    // filter, the fuzz's first filter and its second, which takes the first one's output of one
    // step before (at step i, sample i - 1). A part that does not run passes zeros through its
    // lanes and writes zeros.
    struct BackSteps
    {
        RigBiquad* const filters[4];
        BiquadLanes lanes;
        const __m128 levels, running;
        __m128 y = _mm_setzero_ps();

        __m128 input (const RigChunk& k, int i) const noexcept
        {
            return _mm_and_ps (running, _mm_unpacklo_ps (_mm_load_ss (k.subSquare + i), _mm_load_ss (k.octFuzzShaped + i)));
        }
        void write (RigChunk& k, int i) const noexcept
        {
            const __m128 out = _mm_mul_ps (y, levels);
            _mm_store_ss (k.subOut + i, out);
            if (i > 0)
                _mm_store_ss (k.octFuzzOut + i - 1, _mm_movehl_ps (out, out));
        }
        void start (RigChunk& k) noexcept
        {
            y = lanes (input (k, 0), BiquadLanes::lanes (true, true, false, false));
            write (k, 0);
        }
        void operator() (RigChunk& k, int i) noexcept
        {
            y = lanes (_mm_shuffle_ps (input (k, i), y, _MM_SHUFFLE (1, 1, 1, 0)));
            write (k, i);
        }
        void finish (RigChunk& k, int len) noexcept
        {
            y = lanes (_mm_shuffle_ps (_mm_setzero_ps(), y, _MM_SHUFFLE (1, 1, 1, 0)), BiquadLanes::lanes (false, false, true, false));
            const __m128 out = _mm_mul_ps (y, levels);
            _mm_store_ss (k.octFuzzOut + len - 1, _mm_movehl_ps (out, out));
        }
    };

    BackSteps backSteps() noexcept
    {
        const bool sub = state.subLevel > 0.001f, fuzz = state.octFuzzLevel > 0.001f;
        return { { sub ? &state.subToneFilter : nullptr, fuzz ? &state.octFuzzFilterA : nullptr,
                   fuzz ? &state.octFuzzFilterB : nullptr, nullptr },
                 BiquadLanes ({ sub ? &state.subToneFilter : nullptr, fuzz ? &state.octFuzzFilterA : nullptr,
                                fuzz ? &state.octFuzzFilterB : nullptr, nullptr }),
                 _mm_setr_ps (state.subLevel, 0.0f, state.octFuzzLevel, 0.0f),
                 BiquadLanes::lanes (sub, fuzz, false, false) };
    }
    void keep (const BackSteps& steps) noexcept { steps.lanes.storeTo (steps.filters); }
#else
    // The filters behind the shapers, for a build without vector lanes.
    void back (RigChunk& k, int len) noexcept
    {
        const bool subRuns = state.subLevel > 0.001f, fuzzRuns = state.octFuzzLevel > 0.001f;
        if (subRuns && fuzzRuns)
            back<true, true> (k, len);
        else if (subRuns)
            back<true, false> (k, len);
        else if (fuzzRuns)
            back<false, true> (k, len);
    }
#endif

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    State state;

    // The sub's tone filter into k.subOut and the octave fuzz's two filters into k.octFuzzOut,
    // both levelled, from the shaped signals.
    template <bool Sub, bool Fuzz>
    void back (RigChunk& k, int len) noexcept
    {
        BiquadSteps tone (state.subToneFilter), fuzzA (state.octFuzzFilterA), fuzzB (state.octFuzzFilterB);
        const float subLevel = state.subLevel, fuzzLevel = state.octFuzzLevel;
        for (int i = 0; i < len; ++i)
        {
            if constexpr (Sub)
                k.subOut[i] = tone (k.subSquare[i]) * subLevel;
            if constexpr (Fuzz)
                k.octFuzzOut[i] = fuzzB (fuzzA (k.octFuzzShaped[i])) * fuzzLevel;
        }
        if constexpr (Sub)
            tone.storeTo (state.subToneFilter);
        if constexpr (Fuzz)
        {
            fuzzA.storeTo (state.octFuzzFilterA);
            fuzzB.storeTo (state.octFuzzFilterB);
        }
    }
};
