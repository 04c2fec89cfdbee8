/*
 * Delays and phase-shifts the rig's working signal k.y in place, steered by two slow oscillators.
 * Control flows one way through a run: phaseSteps() hands out a stepper that writes both phases
 * sample by sample, keep() stores where it ended, controls() turns the phases into sines and
 * writes the smoothed depths and mixes, and chorus() and phaser() read those arrays. The effects
 * therefore need controls() to have run for the same samples. The delay lines, write positions,
 * allpass memories and phases live in State and carry over from run to run.
 */
#pragma once

// Chorus (modulated short delay, channels half a cycle apart) and four-section allpass phaser.

#include "engine/Biquad.h"
#include "engine/DesignHelpers.h"
#include "engine/FastMath.h"
#include "engine/RigChunk.h"
#include "engine/RigParams.h"

#include <cmath>
#include <type_traits>
#include <vector>

class Modulation
{
public:
    struct State
    {
        rigdesign::Smoothed chorusDepth, chorusMix, phaserDepth, phaserMix;
        float chorusRateHz = 1.0f, phaserRateHz = 0.5f;
        bool chorusOn = false, phaserOn = false;

        // Running (reset() clears them).
        std::vector<float> chorusBuffer[2];
        // One position per channel, because chorus() is called for one channel at a time and each
        // call moves only its own.
        int chorusWritePos[2] = { 0, 0 };
        // In cycles, from 0 up to but not including 1, like phaserPhase.
        float chorusPhase = 0.0f;
        // By channel, then by allpass section; a section needs just one stored value.
        float phaserState[2][4] = { { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } };
        float phaserPhase = 0.0f;
    };

    // Allocates, unlike the noexcept methods below. Follow it with reset(): resize() keeps old
    // samples, and after a change to a lower rate a write position may lie past the end of the
    // shorter line.
    void prepare (double sampleRate)
    {
        rate = sampleRate;
        for (auto* s : { &state.chorusDepth, &state.chorusMix, &state.phaserDepth, &state.phaserMix })
            s->reset (sampleRate, 0.03);

        // Sized here; reset() zeroes them with the rest of the running state.
        const auto chorusLength = (size_t) (juce::uint64) (sampleRate * 0.03) + 8;
        // 30 ms and 8 samples, 1448 at 48 kHz, against a longest delay of 552 there. The surplus
        // is what lets chorus() write a whole run before it reads.
        for (auto& line : state.chorusBuffer)
            line.resize (chorusLength);
    }

    void setParameters (const RigParams& p) noexcept
    {
        using namespace rigdesign;
        state.chorusOn = p.chorusOn;
        setTarget (state.chorusDepth, clamp01 (p.chorusDepth));
        setTarget (state.chorusMix, clamp01 (p.chorusMix));
        // 0.15 to 3 Hz; a control at 0.5 gives 1.575 Hz. The rates need no smoothing, since a new
        // one changes only the phase's step and the phase itself does not jump.
        state.chorusRateHz = 2.85f * clamp01 (p.chorusRate) + 0.15f;
        state.phaserOn = p.phaserOn;
        setTarget (state.phaserDepth, clamp01 (p.phaserDepth));
        setTarget (state.phaserMix, clamp01 (p.phaserMix));
        state.phaserRateHz = 1.9f * clamp01 (p.phaserRate) + 0.1f;
    }

    // Clears the same state whatever depth is asked for. The line lengths, settings and smoothed
    // controls stay as they are.
    void reset (ClearDepth) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            std::fill (state.chorusBuffer[c].begin(), state.chorusBuffer[c].end(), 0.0f);
            state.chorusWritePos[c] = 0;
            for (auto& s : state.phaserState[c])
                s = 0.0f;
        }
        state.chorusPhase = 0.0f;
        state.phaserPhase = 0.0f;
    }

    // chorus() and phaser() do not test these switches, so the caller has to: with an effect off,
    // controls() leaves its sines unwritten.
    bool chorusOn() const noexcept { return state.chorusOn; }
    bool phaserOn() const noexcept { return state.phaserOn; }

    // Both LFO phases advance every sample, a sample at a time into k.chorusPhases and
    // k.phaserPhases (the engine runs them beside other stages' followers).
    struct PhaseSteps
    {
        float chorusP, phaserP, chorusStep, phaserStep;

        void operator() (RigChunk& k, int i) noexcept
        {
            chorusP += chorusStep;
            // One subtraction is enough because a step is far below a cycle: 3 Hz at 48 kHz is
            // 0.0000625.
            if (chorusP >= 1.0f)
                chorusP -= 1.0f;
            phaserP += phaserStep;
            if (phaserP >= 1.0f)
                phaserP -= 1.0f;
            k.chorusPhases[i] = chorusP;
            k.phaserPhases[i] = phaserP;
        }
    };

    // A copy to step through the run. Without keep() afterwards the next run would start from the
    // same phases again.
    PhaseSteps phaseSteps() const noexcept
    {
        const float fs = (float) rate;
        return { state.chorusPhase, state.phaserPhase, state.chorusRateHz / fs, state.phaserRateHz / fs };
    }

    void keep (const PhaseSteps& steps) noexcept
    {
        state.chorusPhase = steps.chorusP;
        state.phaserPhase = steps.phaserP;
    }

    // From the run's phases: their sines, and the smoothed controls written out, only for the
    // effects that run.
    void controls (RigChunk& k, int len) noexcept
    {
        const float twoPi = juce::MathConstants<float>::twoPi;

        // The arguments, then their sines a run at a time (four at a time in the AVX2 copy).
        const bool ownForms = rigmath::useOwnForms();
        // The choice of sine is read once per run, so both chorus channels and the phaser use the
        // same form throughout.
        const auto sines = [ownForms] (float* v, int count) {
#if BRAKKOR_AVX2
            if (ownForms)
            {
                rigmath::sinInPlaceAvx2 (v, count);
                return;
            }
#endif
            juce::ignoreUnused (ownForms);
            for (int i = 0; i < count; ++i)
                v[i] = std::sin (v[i]);
        };
        if (state.chorusOn)
        {
            for (int i = 0; i < len; ++i)
            {
                const float p = k.chorusPhases[i];
                // At phase 0.25 the sines are 1 and -1, so at full depth channel 0 is at its
                // longest delay, 11.5 ms, while channel 1 is at its shortest, 0.5 ms. The sum p +
                // 0.5 may pass 1; the sine repeats, so it needs no wrap.
                k.chorusLfo[0][i] = twoPi * p;
                k.chorusLfo[1][i] = twoPi * (p + 0.5f); // half a cycle behind
            }
            sines (k.chorusLfo[0], len);
            sines (k.chorusLfo[1], len);
        }

        if (state.phaserOn)
        {
            for (int i = 0; i < len; ++i)
                k.phaserLfo[i] = twoPi * k.phaserPhases[i];
            sines (k.phaserLfo, len);
        }

        using rigdesign::advanceValues;
        advanceValues (state.chorusOn, state.chorusDepth, k.chorusDepth, len);
        advanceValues (state.chorusOn, state.chorusMix, k.chorusMix, len);
        advanceValues (state.phaserOn, state.phaserDepth, k.phaserDepth, len);
        advanceValues (state.phaserOn, state.phaserMix, k.phaserMix, len);
    }

    // One channel per call. k.chorusDelay and k.chorusRead are scratch space that the next
    // channel's call overwrites.
    void chorus (RigChunk& k, int c, int len) noexcept
    {
        float* data = k.y[c];
        auto& ring = state.chorusBuffer[c];
        const int length = (int) ring.size();
        if (length == 0)
            return;

        float* buffer = ring.data();
        const float fs = (float) rate;
        const float* lfo = k.chorusLfo[c];
        // In samples. The sweep starts at 0.5 ms and reaches 2.5 ms at depth 0 or 11.5 ms at depth
        // 1, which is 24 to 552 samples at 48 kHz. The 0.5 ms floor keeps both samples of the
        // interpolation behind the one being written.
        float* delay = k.chorusDelay;
        float* read = k.chorusRead;
        int writePos = state.chorusWritePos[c];

        // The delays and the final mix are lane-wise; only the ring's writes and reads go in order.
        for (int i = 0; i < len; ++i)
            delay[i] = ((0.5f * lfo[i] + 0.5f) * (9.0f * k.chorusDepth[i] + 2.0f) + 0.5f) * 0.001f * fs;

        // Where the line outlasts the longest delay (11.5 ms) by more than a run, the run's
        // samples go in first: no read reaches a position a later sample of the run overwrites,
        // and the reads, now free of the ring's order, run as a loop of their own.
        if ((float) (length - len) > 0.0116f * fs + 2.0f)
        {
            // Split at the end of the ring: with length 1448, writePos 1400 and len 64, 48 samples
            // go to 1400 to 1447 and 16 to the start, and writePos ends at 16. A run that fits
            // leaves the second copy empty.
            const int first = std::min (len, length - writePos);
            std::copy (data, data + first, buffer + writePos);
            std::copy (data + first, data + len, buffer);
            const float lengthF = (float) length;
            int i = 0;
#if BRAKKOR_SSE2
            // Four reads at a time, each lane with the steps of the loop below.
            const __m128i lengthI = _mm_set1_epi32 (length), lastI = _mm_set1_epi32 (length - 1);
            const __m128 lengths = _mm_set1_ps (lengthF), zero = _mm_setzero_ps();
            __m128i positions = _mm_add_epi32 (_mm_set1_epi32 (writePos), _mm_setr_epi32 (0, 1, 2, 3));
            for (; i + 4 <= len; i += 4)
            {
                // The comparison's mask takes the length off only in lanes past the end. Once is
                // enough, as a run here is shorter than the line.
                const __m128i wrapped = _mm_sub_epi32 (positions, _mm_and_si128 (_mm_cmpgt_epi32 (positions, lastI), lengthI));
                __m128 r = _mm_sub_ps (_mm_cvtepi32_ps (wrapped), _mm_loadu_ps (delay + i));
                const __m128 negative = _mm_cmplt_ps (r, zero);
                r = _mm_or_ps (_mm_and_ps (negative, _mm_add_ps (r, lengths)), _mm_andnot_ps (negative, r));
                const __m128i index = _mm_cvttps_epi32 (r);
                const __m128 frac = _mm_sub_ps (r, _mm_cvtepi32_ps (index));
                // A tiny negative r, such as -0.00003, rounds to exactly the length when the
                // length is added, so the index may be one past the end and has to go back to 0.
                const __m128i ia = _mm_sub_epi32 (index, _mm_and_si128 (_mm_cmpgt_epi32 (index, lastI), lengthI));
                const __m128i next = _mm_add_epi32 (ia, _mm_set1_epi32 (1));
                const __m128i ib = _mm_and_si128 (_mm_cmplt_epi32 (next, lengthI), next);
                alignas (16) int at[2][4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (at[0]), ia);
                _mm_store_si128 (reinterpret_cast<__m128i*> (at[1]), ib);
                const __m128 a = _mm_setr_ps (buffer[at[0][0]], buffer[at[0][1]], buffer[at[0][2]], buffer[at[0][3]]);
                const __m128 b = _mm_setr_ps (buffer[at[1][0]], buffer[at[1][1]], buffer[at[1][2]], buffer[at[1][3]]);
                _mm_storeu_ps (read + i, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), frac)));
                positions = _mm_add_epi32 (positions, _mm_set1_epi32 (4));
            }
#endif
            for (; i < len; ++i)
            {
                const int position = writePos + i >= length ? writePos + i - length : writePos + i;
                // Position 100 with a delay of 240.25 gives -140.25, then 1307.75 in a line of
                // 1448: a quarter of sample 1307 and three quarters of sample 1308.
                float r = (float) position - delay[i];
                if (r < 0.0f) // once is enough: the delay is shorter than the line
                    r += lengthF;
                const int index = (int) r;
                const float frac = r - (float) index;
                const int ia = index >= length ? index - length : index;
                const float a = buffer[ia];
                const float b = buffer[ia + 1 < length ? ia + 1 : 0];
                read[i] = a + (b - a) * frac;
            }
            writePos = writePos + len >= length ? writePos + len - length : writePos + len;
        }
        else
        {
            // A run too long for the block write would overwrite samples it has still to read, so
            // here each sample is written and read in turn.
            for (int i = 0; i < len; ++i)
            {
                buffer[writePos] = data[i];

                float r = (float) writePos - delay[i];
                while (r < 0.0f)
                    r += (float) length;

                const int index = (int) r;
                const float frac = r - (float) index;
                const int ia = index >= length ? index - length : index; // index is 0 to length
                const float a = buffer[ia];
                const float b = buffer[ia + 1 < length ? ia + 1 : 0];

                writePos = writePos + 1 >= length ? 0 : writePos + 1;
                read[i] = a + (b - a) * frac;
            }
        }

        // The dry part falls only to half while the delayed part rises to full: a mix of 0.4 gives
        // 0.8 dry and 0.4 delayed. The ring took its samples before this step, so the chorus has
        // no feedback.
        int i = 0;
#if BRAKKOR_SSE2
        for (; i + 4 <= len; i += 4)
        {
            const __m128 w = _mm_loadu_ps (k.chorusMix + i);
            const __m128 dry = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.5f), w));
            _mm_storeu_ps (data + i, _mm_add_ps (_mm_mul_ps (dry, _mm_loadu_ps (data + i)), _mm_mul_ps (w, _mm_loadu_ps (read + i))));
        }
#endif
        for (; i < len; ++i)
        {
            const float w = k.chorusMix[i];
            data[i] = (1.0f - 0.5f * w) * data[i] + w * read[i];
        }

        state.chorusWritePos[c] = writePos;
    }

    template <int N>
    void phaser (RigChunk& k, int len) noexcept
    {
#if BRAKKOR_CHAIN_PAIR
        // With BRAKKOR_CHAIN_PAIR the first overload ends here as a mere forwarder and the rest is
        // the body of the second. Without it, the scalar code at the end is the first overload's
        // own body.
        phaser<N> (k, len, NoHandOver {});
    }

    // The same, with both channels of each finished sample handed to then (i, y) (Biquad.h).
    template <int N, typename Then>
    void phaser (RigChunk& k, int len, Then&& then) noexcept
    {
        // The scalar code never calls then, so a real hand-over with one channel would be silently
        // dropped; this refuses it at compile time.
        static_assert (N == 2 || std::is_same_v<std::decay_t<Then>, NoHandOver>);
        auto& phaserState = state.phaserState;
        // Both channels side by side in two vector lanes, the same arithmetic in each.
        if constexpr (N == 2)
        {
            __m128 s[4];
            for (int j = 0; j < 4; ++j)
                s[j] = _mm_setr_ps (phaserState[0][j], phaserState[1][j], 0.0f, 0.0f);
            float* const y0 = k.y[0];
            float* const y1 = k.y[1];
            // The sections' gain and the dry weight of each sample first, four at a time.
            alignas (16) float gains[RigChunk::size], dryWeights[RigChunk::size];
            int n = 0;
            for (; n + 4 <= len; n += 4)
            {
                const __m128 lfo = _mm_loadu_ps (k.phaserLfo + n), depth = _mm_loadu_ps (k.phaserDepth + n);
                const __m128 half = _mm_set1_ps (0.5f);
                // From 0.1 up to 0.95 at full depth; depth 0.5 with the sine at 0 gives 0.3125.
                // Staying below 1 keeps the recursive sections stable. The scalar forms below must
                // stay in step with this one.
                _mm_store_ps (gains + n, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (half, lfo), half), _mm_set1_ps (0.85f)), depth),
                                                     _mm_set1_ps (0.1f)));
                _mm_store_ps (dryWeights + n, _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (half, _mm_loadu_ps (k.phaserMix + n))));
            }
            for (; n < len; ++n)
            {
                gains[n] = (0.5f * k.phaserLfo[n] + 0.5f) * 0.85f * k.phaserDepth[n] + 0.1f;
                dryWeights[n] = 1.0f - 0.5f * k.phaserMix[n];
            }
            for (int i = 0; i < len; ++i)
            {
                const __m128 g = _mm_set1_ps (gains[i]);
                const __m128 w = _mm_set1_ps (k.phaserMix[i]);
                const __m128 y = _mm_unpacklo_ps (_mm_load_ss (y0 + i), _mm_load_ss (y1 + i));
                __m128 u = y;
                for (auto& section : s)
                {
                    // A first-order allpass: it turns the phase and leaves the level of every
                    // frequency alone. With g at 0.5, an input of 1 then 0 from a cleared section
                    // gives -0.5, then 0.75.
                    const __m128 out = _mm_sub_ps (section, _mm_mul_ps (g, u));
                    section = _mm_add_ps (u, _mm_mul_ps (g, out));
                    u = out;
                }
                // Notches form where the shifted signal opposes the dry one. They are deepest at a
                // mix of 2/3, where both weights are equal.
                const __m128 result = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (dryWeights[i]), y), _mm_mul_ps (w, u));
                _mm_store_ss (y0 + i, result);
                _mm_store_ss (y1 + i, _mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));
                // Called after both channels are stored, so k.y already holds sample i when the
                // next stage takes it.
                then (i, result);
            }
            for (int j = 0; j < 4; ++j)
            {
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, s[j]);
                phaserState[0][j] = lanes[0];
                phaserState[1][j] = lanes[1];
            }
            return;
        }
#else
        auto& phaserState = state.phaserState;
#endif

        // Worked on in local copies, since writes through k.y could otherwise make the compiler
        // reload the state for each sample.
        float s[(size_t) N][4];
        for (int c = 0; c < N; ++c)
            for (int j = 0; j < 4; ++j)
                s[c][j] = phaserState[c][j];

        for (int i = 0; i < len; ++i)
        {
            const float g = (0.5f * k.phaserLfo[i] + 0.5f) * 0.85f * k.phaserDepth[i] + 0.1f;
            const float w = k.phaserMix[i];
            for (int c = 0; c < N; ++c)
            {
                const float y = k.y[c][i];
                float u = y;
                for (int j = 0; j < 4; ++j)
                {
                    const float out = s[c][j] - g * u;
                    s[c][j] = u + g * out;
                    u = out;
                }
                k.y[c][i] = (1.0f - 0.5f * w) * y + w * u;
            }
        }

        // With N at 1 only channel 0 is written back; channel 1 keeps its old memory.
        for (int c = 0; c < N; ++c)
            for (int j = 0; j < 4; ++j)
                phaserState[c][j] = s[c][j];
    }

    // Read-only, for tests.
    const State& getState() const noexcept { return state; }

private:
    // Turns rates and delay times into samples; a new value takes effect through prepare(),
    // together with the line lengths.
    double rate = 48000.0;
    State state;
};
