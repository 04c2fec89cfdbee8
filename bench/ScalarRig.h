/*
 * Turns a stereo or mono buffer into the rig's sound in place, running every stage for one sample
 * before moving to the next. prepare sizes the buffers and designs the fixed filters,
 * setParameters turns a RigParams into targets and plain settings, and process reads both, so they
 * are called in that order; the cabinet folder has to be set before prepare, which is where it is
 * read. Per sample, the shared work (compressor gain, pump, filter coefficients, octave and sub
 * voices) is done once, then each channel runs through its split, distortion, tone, effects and
 * output steps. The stages hand values on through local variables and keep their history in the
 * state record, the filters and the cabinet rings.
 */
#pragma once

// The rig chain written the plain way, one sample at a time with the standard library's
// functions and the framework's IIR filters, as the engine was first built: the yardstick the
// engine's speed is measured against and the result it must reproduce bit for bit. It keeps all
// of its state in one plain record and maps the parameters itself, with the same formulas and the
// same design helpers as the engine; only the cabinet response comes from the engine's builder.

#include "engine/Cabinet.h"
#include "engine/DesignHelpers.h"
#include "engine/RigParams.h"

#include <cmath>
#include <vector>

// Floating-point sums depend on their order, so regrouping a formula, moving a gain across a
// filter or reordering the stages can change the last bits of the output even where the
// mathematics is the same.
class ScalarRig
{
public:
    // Every stage switched on and working: the sound that exercises every path of the chain.
    static RigParams everyEffect()
    {
        // Fields not set here keep the defaults of RigParams, including the song position, so
        // whether the pump locks to the host or runs free depends on that default.
        RigParams p;
        p.pump = 0.8f;
        p.bassGrowl = 0.7f;
        p.guitarOctave = 0.8f;
        p.sub = 0.7f;
        p.gritOn = true;
        p.gritDrive = 0.5f;
        p.filterOn = true;
        p.filterEnv = 0.5f;
        p.filterReso = 0.6f;
        p.octOn = true;
        p.octSub = 0.5f;
        p.octUp = 0.4f;
        p.chorusOn = true;
        p.chorusMix = 0.5f;
        p.phaserOn = true;
        p.phaserMix = 0.4f;
        p.isPlaying = true;
        p.bpm = 128.0;
        return p;
    }

    // Not part of the sound: the folder "cab.wav" is looked for in, as the engine's.
    void setCabinetFolder (const juce::File& folder) { cabinetFolder = folder; }
    // Filled by prepare and empty before it. The reference points into the live state, so a later
    // prepare changes what it shows.
    const std::vector<float>& cabinetResponse() const noexcept { return state.cabIR; }

    // Allocates and rebuilds everything that depends on the sample rate, then clears the history.
    // Parameters already set stay in the state, but the coefficients that setParameters derives
    // from the rate need another call to it after a rate change.
    void prepare (double rate, int /*blockSize*/, int channels)
    {
        using namespace rigdesign;
        auto& e = state;
        // The rate is a divisor in the phase steps and filter formulas, so zero, negative, NaN or
        // infinite rates are replaced by 48000 before anything is derived from them.
        e.sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
        e.numChannels = juce::jlimit (1, 2, channels);
        const double fs = e.sampleRate;
        const float fsf = (float) fs;

        for (auto* s : { &e.fuzzDrive, &e.compThresholdDb, &e.compRatio, &e.pumpDepth, &e.fuzzLevel, &e.outputGain,
                         &e.mix, &e.blend, &e.resonance, &e.filterEnvAmount, &e.gritDrive, &e.gritMix, &e.octSub,
                         &e.octUp, &e.chorusDepth, &e.chorusMix, &e.phaserDepth, &e.phaserMix })
            s->reset (fs, 0.03);
        e.cutoff.reset (fs, 0.02);

        // These depend on the rate alone and are set once here. The sidechain and crossover
        // coefficients also depend on parameters, so setParameters computes them.
        e.dcCoeff = dcCoefficient (fsf);
        e.envAttackCoeff = onePole (fsf, 0.008f);
        e.envReleaseCoeff = onePole (fsf, 0.14f);
        e.octEnvCoeff = onePole (fsf, 0.02f);
        e.filterEnvAttackCoeff = onePole (fsf, 0.002f);
        e.filterEnvReleaseCoeff = onePole (fsf, 0.08f);

        // The reset has to follow the assignment: a JUCE filter sizes its history from the order
        // of the coefficients it holds at that moment.
        const auto use = [] (Filter& f, Coefficients::Ptr c) {
            f.coefficients = c;
            f.reset();
        };
        use (octDetect, lowPass (fs, 180.0f, 0.7f));
        use (subDetect, lowPass (fs, 130.0f, rootHalf()));
        use (subTone, lowPass (fs, 75.0f, rootHalf()));
        use (octFuzzA, highPass (fs, 220.0f));
        use (octFuzzB, lowPass (fs, 3500.0f, rootHalf()));
        for (int c = 0; c < 2; ++c)
        {
            // The three tone filters get a pointer to a member set, not a set of their own, so
            // updateToneFilters can redesign them by writing through that pointer.
            use (body[c], bodyCoefficients);
            use (presence[c], presenceCoefficients);
            use (cabLowPass[c], cabCoefficients);
            use (output[c], lowPass (fs, 4600.0f, rootHalf()));
            use (bassLowPass[c], lowPass (fs, 2800.0f, rootHalf()));
            use (growl[c], bandPass (fs, 780.0f, 0.9f));
        }
        // Impossible last values, so the next process sees a difference and designs the tone
        // filters for the new rate even if no parameter has moved. With bodyDb at 0, for instance,
        // the difference is 999.
        e.lastCabHz = -1.0f;
        e.lastBodyDb = 999.0f;
        e.lastPresenceDb = 999.0f;

        // The longest chorus delay is 11.5 ms, 552 samples at 48000 Hz; the ring there holds 1440
        // + 8 = 1448, so a read cannot reach back past the oldest sample.
        const auto chorusLength = (size_t) (juce::uint64) (fs * 0.03) + 8;
        for (auto& line : e.chorusBuffer)
            line.resize (chorusLength);

        // Has to come before the rings are sized, because each ring must be exactly as long as the
        // response. An empty response leaves empty rings, and cabinet() then passes its input
        // through.
        cabinet::buildResponse (cabinetFolder, fs, e.cabIR);
        for (auto& ring : cabRing)
            ring.assign (state.cabIR.size(), 0.0f);
        // A position kept from a longer response could lie beyond the end of the new ring.
        cabPos[0] = cabPos[1] = 0;

        for (int c = 0; c < 2; ++c)
            for (auto* f : { &cabLowPass[c], &body[c], &presence[c], &output[c], &bassLowPass[c], &growl[c] })
                f->reset();
        // resetRunning leaves the sub and octave fuzz values alone, so they are cleared separately
        // here and in clearRunningState.
        e.subFlip = 1.0f;
        e.subEnvelope = 0.0f;
        e.subLastDetect = 0.0f;
        e.octFuzzMean = 0.0f;
        resetRunning();
    }

    // Values given to setTarget are stepped per sample by process; the plain ones take effect at
    // once from the next block. The tone filters are merely described here, as a frequency and two
    // gains, and designed at the start of process. The song position is a snapshot, so it needs
    // refreshing before each block for the pump to follow the host.
    void setParameters (const RigParams& p)
    {
        using namespace rigdesign;
        auto& e = state;
        const float fs = (float) e.sampleRate;
        // Dirt scales both drives, so at 0 it silences fuzz and bass drive settings alike. The 0.6
        // power lifts low settings: a product of 0.25 becomes about 0.44.
        const float D = clamp01 (p.dirt);
        const float fuzz = std::pow (clamp01 (p.guitarFuzz) * D, 0.6f), drive = std::pow (clamp01 (p.bassDrive) * D, 0.6f);
        const float comp = clamp01 (p.bassComp), bite = clamp01 (p.bite);

        // With a trim of 1, comp 0 gives a threshold of -4 dB and a ratio of 1.6, comp 1 gives -22
        // dB and 5. A larger trim lowers the threshold and raises the ratio together.
        setTarget (e.compThresholdDb, -4.0f - 18.0f * comp - 3.0f * (p.compTrim - 1.0f));
        setTarget (e.compRatio, (3.4f * comp + 1.6f) * p.compTrim);
        e.crossoverCoeff = onePoleAt (clampTo (p.crossoverHz, 60.0f, 800.0f), fs);
        e.monoLow = p.monoLow;

        // Full pump is a depth of 0.8, so the gain at the bottom of a dip is 0.2 and the sound
        // does not vanish.
        setTarget (e.pumpDepth, 0.8f * clamp01 (p.pump));
        e.sidechainAttackCoeff = onePole (fs, std::max (p.scAttackMs, 0.5f) * 0.001f);
        e.sidechainReleaseCoeff = onePole (fs, std::max (p.scReleaseMs, 5.0f) * 0.001f);
        e.useExternalSidechain = p.externalSidechain;
        e.pumpMultiplier = std::max (p.pumpDivision, 1);
        // Measured in pump cycles, not seconds: a release of 150 ms gives 0.6. The lower bound
        // also keeps the division in the pump's exponential away from zero.
        e.pumpDecay = clampTo (p.scReleaseMs / 250.0f, 0.15f, 0.95f);
        // A NaN tempo fails the first comparison and an infinite one the second, so both end up at
        // 120.
        e.bpm = p.bpm > 1.0 && std::isfinite (p.bpm) ? p.bpm : 120.0;
        e.ppqPosition = p.ppqPosition;
        e.hostPlaying = p.isPlaying;

        e.subLevel = clamp01 (p.sub);
        e.octFuzzLevel = 0.95f * clamp01 (p.guitarOctave);
        e.octaveOn = p.octOn;
        setTarget (e.octSub, clamp01 (p.octSub));
        setTarget (e.octUp, clamp01 (p.octUp));

        setTarget (e.blend, clamp01 (p.blend));
        e.useCabIR = p.useCabinetIR;
        // Runs from 1.5 to 32 at a trim of 1.
        setTarget (e.fuzzDrive, (30.5f * fuzz + 1.5f) * p.driveTrim);
        e.bassDriveGain = 18.0f * drive + 4.0f;
        e.growlAmount = clamp01 (p.bassGrowl);
        // More fuzz is turned down to offset its loudness: 3 dB with no fuzz, -2 dB with full
        // fuzz.
        setTarget (e.fuzzLevel, dbToGain (3.0f - 5.0f * std::pow (fuzz, 0.42f)));

        // From 1700 Hz to 5200 Hz at a trim of 1. The trim can push it further, so
        // updateToneFilters applies the limits just before the design.
        e.cabHz = (3500.0f * bite + 1700.0f) * p.cabTrim;
        e.bodyDb = 7.0f * drive + p.bodyDb;
        // Fuzz darkens and bite brightens; both at full leave +3 dB before the parameter's own
        // offset.
        e.presenceDb = -2.0f * fuzz + 5.0f * bite + p.presenceDb;

        e.filterOn = p.filterOn;
        setTarget (e.cutoff, clampTo (p.filterCutoffHz, 30.0f, 8000.0f));
        setTarget (e.resonance, clamp01 (p.filterReso));
        setTarget (e.filterEnvAmount, clampTo (p.filterEnv, -1.0f, 1.0f));
        // 0 selects the low-pass output, 1 the band-pass and 2 the high-pass.
        e.filterMode = juce::jlimit (0, 2, p.filterMode);
        e.gritOn = p.gritOn;
        setTarget (e.gritDrive, clamp01 (p.gritDrive));
        e.gritChar = clamp01 (p.gritChar);
        setTarget (e.gritMix, clamp01 (p.gritMix));

        e.chorusOn = p.chorusOn;
        setTarget (e.chorusDepth, clamp01 (p.chorusDepth));
        setTarget (e.chorusMix, clamp01 (p.chorusMix));
        // Full scale is 3 Hz and zero is 0.15 Hz, so the sweep does not stop at the lowest
        // setting.
        e.chorusRateHz = 2.85f * clamp01 (p.chorusRate) + 0.15f;
        e.phaserOn = p.phaserOn;
        setTarget (e.phaserDepth, clamp01 (p.phaserDepth));
        setTarget (e.phaserMix, clamp01 (p.phaserMix));
        e.phaserRateHz = 1.9f * clamp01 (p.phaserRate) + 0.1f;

        setTarget (e.mix, clamp01 (p.mix));
        setTarget (e.outputGain, dbToGain (p.outputDb));
    }

    // Works in place on the first two channels and leaves further ones as they came. The sidechain
    // may be null or shorter than the block. An empty buffer returns before any state moves.
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
    {
        auto& e = state;
        const int n = std::min (main.getNumChannels(), 2);
        const int numSamples = main.getNumSamples();
        if (n <= 0 || numSamples <= 0)
            return;

        // Runs once per block, ahead of the loop, so all samples of a block share one tone design.
        updateToneFilters();

        // Pump cycles per sample: at 120 bpm, 48000 Hz and a multiplier of 4 this is 1/6000, one
        // dip every 6000 samples.
        const double inc = e.bpm / 60.0 / e.sampleRate * (double) e.pumpMultiplier;
        // Locks the phase to the song at each block start: position 2.3 with a multiplier of 4
        // gives 9.2, hence phase 0.2. With the host stopped or no valid position the phase carries
        // on from the last block. Should the cast round up to 1, the wrap in the loop brings it
        // back.
        if (! e.useExternalSidechain && e.hostPlaying && e.ppqPosition >= 0.0 && std::isfinite (e.ppqPosition))
            e.pumpPhase = (float) std::fmod (e.ppqPosition * (double) e.pumpMultiplier, 1.0);

        float* channel[2] = { main.getWritePointer (0), n > 1 ? main.getWritePointer (1) : nullptr };
        const bool useMonoLow = e.monoLow && n == 2;
        const float fs = (float) e.sampleRate;
        const float pi = juce::MathConstants<float>::pi, twoPi = juce::MathConstants<float>::twoPi;
        bool overflowed = false;

        for (int i = 0; i < numSamples; ++i)
        {
            // Both inputs are copied before either channel is written, since the output overwrites
            // them. Replacing NaN and infinity with 0 keeps them out of the recursive filters and
            // followers, where they would stay.
            const float in[2] = { finite (channel[0][i]), n > 1 ? finite (channel[1][i]) : 0.0f };

            // Each smoother is stepped exactly once per sample, outside the channel loop and
            // whether or not its stage is on. Skipping one would hold up its ramp, and stepping it
            // per channel would double the speed in stereo.
            const float fuzzDrive = e.fuzzDrive.getNextValue();
            const float thresholdDb = e.compThresholdDb.getNextValue();
            const float ratio = e.compRatio.getNextValue();
            const float fuzzLevel = e.fuzzLevel.getNextValue();
            const float depth = e.pumpDepth.getNextValue();
            const float outputGain = e.outputGain.getNextValue();
            const float mix = e.mix.getNextValue();
            const float b = e.blend.getNextValue();
            // Blend 0 removes the guitar path entirely (factors 0 and 1, level 0.17). Blend 1
            // gives 1.5 and 0.6, with the level lowered to 0.10 to make room for the louder sum.
            const float guitarFactor = 1.5f * b, bassFactor = 1.0f - 0.4f * b, outputLevel = 0.17f - 0.07f * b;

            // The louder channel drives one shared gain, so compression does not shift the stereo
            // balance.
            float peak = std::abs (in[0]);
            if (n > 1)
                peak = std::max (peak, std::abs (in[1]));

            // Input follower and compressor.
            e.inputEnvelope += (peak - e.inputEnvelope) * (peak > e.inputEnvelope ? e.envAttackCoeff : e.envReleaseCoeff);
            float level = -100.0f;
            // The small offset keeps the logarithm finite: silence yields -120 dB, which is then
            // raised to the -100 dB floor.
            if (e.inputEnvelope + 0.000001f > 0.0f)
                level = std::max (20.0f * std::log10 (e.inputEnvelope + 0.000001f), -100.0f);
            float wanted = 1.0f;
            const float overshoot = level - thresholdDb;
            if (overshoot > 0.0f)
            {
                // For example, a level of -2 dB over a threshold of -22 dB at ratio 5 is 20 dB too
                // loud: (0.2 - 1) * 20 = -16 dB, a gain of about 0.16.
                const float changeDb = (1.0f / ratio - 1.0f) * overshoot;
                wanted = changeDb > -100.0f ? std::pow (10.0f, changeDb / 20.0f) : 0.0f;
            }
            // A fifth of the remaining distance per sample: on the way from 1 to 0.5 the gain
            // reads 0.9, then 0.82. This keeps the gain from jumping.
            e.compGain += 0.2f * (wanted - e.compGain);

            // Pump.
            float pumpGain = 1.0f;
            // With the pump practically off, neither the sidechain follower nor the phase advances
            // in this loop.
            if (depth > 0.001f)
            {
                float k;
                // A missing sidechain, or samples past its end, fall through to the tempo pump.
                // Its phase then runs on freely, because the song lock above is skipped in
                // external mode.
                if (e.useExternalSidechain && sidechain != nullptr && i < sidechain->getNumSamples())
                {
                    float s = 0.0f;
                    for (int ch = 0; ch < sidechain->getNumChannels(); ++ch)
                    {
                        const float v = sidechain->getReadPointer (ch)[i];
                        if (std::isfinite (v))
                            s = std::max (s, std::abs (v));
                    }
                    e.sidechainEnvelope += (s - e.sidechainEnvelope) * (s > e.sidechainEnvelope ? e.sidechainAttackCoeff : e.sidechainReleaseCoeff);
                    // A follower level of 0.25 already gives the full dip.
                    k = std::min (4.0f * e.sidechainEnvelope, 1.0f);
                }
                else
                {
                    e.pumpPhase += (float) inc;
                    if (e.pumpPhase >= 1.0f)
                        e.pumpPhase -= 1.0f;
                    // Phase 0 is the full dip, which then recovers exponentially. With a decay of
                    // 0.6, k is about 0.37 at phase 0.6 and 0.19 at the end of the cycle, then
                    // jumps back to 1.
                    k = std::exp (-e.pumpPhase / e.pumpDecay);
                }
                pumpGain = 1.0f - depth * k;
            }

            float monoLowBand = 0.0f;
            if (useMonoLow)
            {
                // One shared low band for both channels, taken from the raw input before the
                // compressor. It uses the first state slot alone.
                e.crossoverState[0] += ((in[0] + in[1]) / 2.0f - e.crossoverState[0]) * e.crossoverCoeff;
                monoLowBand = e.crossoverState[0];
            }

            // Multimode filter coefficients.
            const float cutoffHz = e.cutoff.getNextValue();
            const float reso = e.resonance.getNextValue();
            const float envAmount = e.filterEnvAmount.getNextValue();
            float svfK = 0.0f, svfA1 = 0.0f, svfA2 = 0.0f, svfA3 = 0.0f;
            if (e.filterOn)
            {
                e.filterEnvelope += (peak - e.filterEnvelope) * (peak > e.filterEnvelope ? e.filterEnvAttackCoeff : e.filterEnvReleaseCoeff);
                // Envelope levels from a third upward count as full, worth four octaves at an
                // amount of 1. An amount of 0.5 gives two octaves, so 500 Hz opens to 2000 Hz;
                // negative amounts sweep down.
                const float sweep = std::pow (2.0f, std::min (3.0f * e.filterEnvelope, 1.0f) * 4.0f * envAmount);
                float fc = sweep * cutoffHz;
                // The tangent below runs off to infinity at half the sample rate, so the frequency
                // is held under 0.45 of the rate, 21600 Hz at 48000.
                if (fc < 30.0f)
                    fc = 30.0f;
                else
                    fc = std::min (fc, 0.45f * fs);
                const float g = std::tan (pi * fc / fs);
                // Damping goes from 1.41 down to 0.06 and stays above zero at full resonance,
                // which keeps the filter from ringing without end.
                svfK = 1.41f - 1.35f * reso;
                svfA1 = 1.0f / (1.0f + g * (g + svfK));
                svfA2 = g * svfA1;
                svfA3 = g * svfA2;
            }

            // The octave, sub and octave fuzz voices follow this single mix of the inputs, so both
            // channels receive the same added notes.
            const float m = n > 1 ? (in[1] + in[0]) / 2.0f : in[0];

            // Octave generator.
            const float octSub = e.octSub.getNextValue();
            const float octUp = e.octUp.getNextValue();
            float octaveOut = 0.0f;
            if (e.octaveOn)
            {
                const float d = octDetect.processSample (m);
                // Flipping on upward crossings alone takes two input cycles for one output cycle:
                // a 110 Hz note gives a 55 Hz square, an octave down.
                if (d > 0.0f && e.octLastDetect <= 0.0f)
                    e.octFlip = -e.octFlip;
                e.octLastDetect = d;
                e.octEnvelope += (std::abs (m) - e.octEnvelope) * e.octEnvCoeff;
                // Rectifying doubles the rate of the wave, which makes the upper octave. It also
                // adds a constant offset, so a slow running mean is subtracted.
                const float r = 2.0f * std::abs (m);
                e.octRectMean += (r - e.octRectMean) * 0.0012f;
                octaveOut = std::tanh (1.6f * e.octEnvelope * e.octFlip) * octSub + (r - e.octRectMean) * octUp;
            }

            const float gritDrive = e.gritDrive.getNextValue();
            const float gritMix = e.gritMix.getNextValue();

            // The two phases keep turning while their effects are off, so switching one on joins
            // the sweep wherever it has got to.
            e.chorusPhase += e.chorusRateHz / fs;
            if (e.chorusPhase >= 1.0f)
                e.chorusPhase -= 1.0f;
            e.phaserPhase += e.phaserRateHz / fs;
            if (e.phaserPhase >= 1.0f)
                e.phaserPhase -= 1.0f;

            const float chorusDepth = e.chorusDepth.getNextValue();
            const float chorusMix = e.chorusMix.getNextValue();
            const float phaserDepth = e.phaserDepth.getNextValue();
            const float phaserMix = e.phaserMix.getNextValue();

            // Sub generator.
            float subOut = 0.0f;
            if (e.subLevel > 0.001f)
            {
                const float d = subDetect.processSample (m);
                if (d > 0.0f && e.subLastDetect <= 0.0f)
                    e.subFlip = -e.subFlip;
                e.subLastDetect = d;
                e.subEnvelope += (std::abs (m) - e.subEnvelope) * 0.002f;
                // The flip sets the sign and the envelope the size, giving a square wave that
                // fades with the note; the low-pass then rounds it. A level near zero skips this
                // stage and freezes its filters.
                subOut = subTone.processSample (std::tanh (2.2f * e.subEnvelope * e.subFlip)) * e.subLevel;
            }

            // Octave fuzz.
            float octFuzzOut = 0.0f;
            if (e.octFuzzLevel > 0.001f)
            {
                const float r = 2.0f * std::abs (m);
                e.octFuzzMean += (r - e.octFuzzMean) * 0.03f;
                // Drive counts up to 8 here, so the gain into the saturation lies between 2.6 and
                // 5.4 for drives from 0 upward.
                const float k = 0.35f * std::min (fuzzDrive, 8.0f) + 2.6f;
                octFuzzOut = octFuzzB.processSample (octFuzzA.processSample (std::tanh (k * (r - e.octFuzzMean)))) * e.octFuzzLevel;
            }

            const float a = std::max (fuzzDrive, 1.0f);
            // The second distortion stage fades in with drive: absent up to 3, half at 9, complete
            // from 15.
            const float secondStage = juce::jlimit (0.0f, 1.0f, (a - 3.0f) / 12.0f);
            // Estimates how much the first stage lifts a signal of 0.3 and divides part of that
            // out, so drive adds more grit than loudness. The divisor is about 1.17 at drive 1 and
            // levels off near 1.40.
            const float levelNorm = std::pow (std::max (shape (0.3f * a) / 0.3f, 1.0f), 0.28f);

            for (int c = 0; c < n; ++c)
            {
                const float x = in[c];
                // Follows the slowly varying offset of the input, which the next line subtracts
                // before the gain. Asymmetric shaping would otherwise react to it.
                e.dcState[c] += (x - e.dcState[c]) * e.dcCoeff;
                float v = (x - e.dcState[c]) * e.compGain;
                if (e.octaveOn)
                    v += octaveOut;

                float low;
                if (useMonoLow)
                {
                    low = monoLowBand;
                }
                else
                {
                    e.crossoverState[c] += (v - e.crossoverState[c]) * e.crossoverCoeff;
                    low = e.crossoverState[c];
                }
                // Taking the remainder, not a separate high-pass, makes low and high add up to v
                // again, whichever low band was used.
                const float high = v - low;

                const float s1 = shape (a * high);
                const float s2 = shape (1.8f * s1);
                const float guitar = (secondStage * s2 + (1.0f - secondStage) * s1) / levelNorm;

                const float f = bassLowPass[c].processSample (high);
                float bass = 1.7f * std::tanh (f * e.bassDriveGain);
                if (e.growlAmount > 0.001f)
                {
                    // Fed from the bass path's filtered signal before its drive, so the growl has
                    // its own distortion and does not distort the distorted bass again.
                    const float g = growl[c].processSample (f);
                    bass += 1.5f * e.growlAmount * std::tanh ((11.0f * e.growlAmount + 2.0f) * g);
                }

                const float bassSum = 3.0f * low + bass + 2.0f * subOut;
                float guitarSum = (guitar + octFuzzOut) * fuzzLevel;
                // Affects the guitar side alone; the bass and sub join afterwards. The 1.95 factor
                // applies even when the response is empty.
                if (e.useCabIR)
                    guitarSum = 1.95f * cabinet (c, guitarSum);

                float y = guitarSum * guitarFactor + bassSum * bassFactor;
                // Each call advances that channel's filter history, so these may run just once per
                // sample and channel.
                y = cabLowPass[c].processSample (presence[c].processSample (body[c].processSample (y)));

                if (e.gritOn)
                {
                    const float u = (9.0f * gritDrive + 1.0f) * y;
                    // The squared term makes the curve lopsided: u = 1 enters the tangent as 1.12
                    // and u = -1 as -0.88, which adds even harmonics.
                    const float soft = std::tanh (0.12f * u * u + u);
                    const float hard = juce::jlimit (-1.0f, 1.0f, 0.8f * u);
                    // Dividing by up to 3.2 offsets the drive gain of up to 10.
                    const float shaped = ((1.0f - e.gritChar) * soft + e.gritChar * hard) / (2.2f * gritDrive + 1.0f);
                    y = shaped * gritMix + (1.0f - gritMix) * y;
                }

                if (e.filterOn)
                {
                    // A trapezoidal state-variable filter: both outputs are formed from the old
                    // integrator values before those are updated. The high-pass is what remains of
                    // the input, so y must still hold the input when the mode is chosen.
                    const float ein = y - e.svfIc2[c];
                    const float bp = svfA1 * e.svfIc1[c] + svfA2 * ein;
                    const float lp = e.svfIc2[c] + svfA2 * e.svfIc1[c] + svfA3 * ein;
                    e.svfIc1[c] = 2.0f * bp - e.svfIc1[c];
                    e.svfIc2[c] = 2.0f * lp - e.svfIc2[c];
                    y = e.filterMode == 0 ? lp : (e.filterMode == 1 ? bp : y - svfK * bp - lp);
                }

                if (e.chorusOn && ! e.chorusBuffer[c].empty())
                {
                    auto& ring = e.chorusBuffer[c];
                    const int length = (int) ring.size();
                    // The second channel sweeps half a cycle behind the first, so one delay
                    // lengthens while the other shortens, widening the sound.
                    const float lfo = std::sin (twoPi * (e.chorusPhase + 0.5f * (float) c));
                    const int writePos = e.chorusWritePos[c];
                    ring[(size_t) writePos] = y;
                    // Between 0.5 ms and 11.5 ms. The lower end keeps the read behind the sample
                    // just written.
                    const float delay = ((0.5f * lfo + 0.5f) * (9.0f * chorusDepth + 2.0f) + 0.5f) * 0.001f * fs;
                    float r = (float) writePos - delay;
                    while (r < 0.0f)
                        r += (float) length;
                    const int index = (int) r;
                    const float frac = r - (float) index;
                    // Needed for index itself too: a tiny negative r plus the length can round to
                    // exactly the length, and the remainder turns that into 0.
                    const int ia = index % length;
                    const float ra = ring[(size_t) ia];
                    const float rb = ring[(size_t) ((ia + 1) % length)];
                    e.chorusWritePos[c] = writePos + 1 >= length ? 0 : writePos + 1;
                    // The direct signal drops to half at full mix and is not removed, since the
                    // chorus comes from the two beating together. The phaser mixes the same way.
                    y = (1.0f - 0.5f * chorusMix) * y + chorusMix * (ra + (rb - ra) * frac);
                }

                if (e.phaserOn)
                {
                    const float lfo = std::sin (twoPi * e.phaserPhase);
                    // Between 0.1 and 0.95 at full depth. Staying below 1 keeps the all-pass
                    // sections stable.
                    const float g = (0.5f * lfo + 0.5f) * 0.85f * phaserDepth + 0.1f;
                    float u = y;
                    // Four all-pass sections in series, each with one stored value. They shift
                    // phase without changing level; the notches appear when the result is mixed
                    // with y.
                    for (auto& s : e.phaserState[c])
                    {
                        const float out = s - g * u;
                        s = u + g * out;
                        u = out;
                    }
                    y = (1.0f - 0.5f * phaserMix) * y + phaserMix * u;
                }

                const float env = std::abs (y);
                // On an attack the fast follower runs ahead of the slow one, and that lead raises
                // the level. A lead of 1/7 or more gives the full 1.45; a falling level gives no
                // cut.
                e.transientFast[c] += (env - e.transientFast[c]) * 0.12f;
                e.transientSlow[c] += (env - e.transientSlow[c]) * 0.008f;
                const float t = std::min (7.0f * std::max (e.transientFast[c] - e.transientSlow[c], 0.0f), 1.0f);
                float z = output[c].processSample ((1.0f + 0.45f * t) * y);
                z = z * pumpGain * outputLevel;
                const float mag = std::abs (z);
                // Rounds the processed signal off above 0.9: 1.1 becomes about 0.954, and 1.0 is
                // the ceiling. The dry mix and output gain come later, so the final sample can
                // still exceed it.
                if (mag >= 0.9f)
                    z = (z < 0.0f ? -1.0f : 1.0f) * (0.9f + 0.1f * std::tanh (3.0f * (mag - 0.9f)));

                // The dry part is the input before any stage, so neither pump nor compressor
                // touches it.
                float out = (z * mix + (1.0f - mix) * x) * outputGain;
                // Silences the sample at once but clears the state after the block, so the block's
                // later samples may be silenced as well.
                if (! std::isfinite (out))
                {
                    out = 0.0f;
                    overflowed = true;
                }
                channel[c][i] = out;
            }
        }

        // Sample-by-sample calls leave vanishingly small values in the filter history, which
        // JUCE's block processing would flush. They can slow the processor down badly, so they are
        // set to zero here.
        for (int c = 0; c < 2; ++c)
            for (auto* f : { &body[c], &presence[c], &cabLowPass[c] })
                f->snapToZero();

        if (overflowed)
            clearRunningState();
    }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Smoothed = rigdesign::Smoothed;

    // Every value the chain keeps, under the engine's names.
    struct State
    {
        double sampleRate = 48000.0;
        int numChannels = 2;
        Smoothed fuzzDrive, compThresholdDb, compRatio, pumpDepth, fuzzLevel, outputGain, mix, blend;
        Smoothed cutoff, resonance, filterEnvAmount, gritDrive, gritMix, octSub, octUp;
        Smoothed chorusDepth, chorusMix, phaserDepth, phaserMix;

        // Arrays of two are indexed by channel; single values serve both channels.
        float dcState[2] = { 0.0f, 0.0f }, dcCoeff = 0.01f;
        float crossoverCoeff = 0.02f, crossoverState[2] = { 0.0f, 0.0f };
        float inputEnvelope = 0.0f, compGain = 1.0f, envAttackCoeff = 0.003f, envReleaseCoeff = 0.001f;
        float transientFast[2] = { 0.0f, 0.0f }, transientSlow[2] = { 0.0f, 0.0f };
        float sidechainEnvelope = 0.0f, sidechainAttackCoeff = 0.02f, sidechainReleaseCoeff = 0.002f;
        float pumpPhase = 0.0f, pumpDecay = 0.6f;
        bool useExternalSidechain = false;
        int pumpMultiplier = 4;
        // A negative position stands for none, since process locks the pump phase at 0 or above.
        double bpm = 120.0, ppqPosition = -1.0;
        bool hostPlaying = false, monoLow = true;

        float subFlip = 1.0f, subEnvelope = 0.0f, subLastDetect = 0.0f, subLevel = 0.0f;
        float octFuzzLevel = 0.0f, octFuzzMean = 0.0f, bassDriveGain = 1.5f, growlAmount = 0.3f;

        std::vector<float> cabIR;
        bool useCabIR = true;
        float lastCabHz = -1.0f, lastBodyDb = 999.0f, lastPresenceDb = 999.0f;
        float cabHz = 18000.0f, bodyDb = 0.0f, presenceDb = 0.0f;

        float svfIc1[2] = { 0.0f, 0.0f }, svfIc2[2] = { 0.0f, 0.0f };
        float filterEnvelope = 0.0f, filterEnvAttackCoeff = 0.5f, filterEnvReleaseCoeff = 0.01f;
        int filterMode = 0;
        bool filterOn = false;
        float gritChar = 0.5f;
        bool gritOn = false;

        float octLastDetect = 0.0f, octFlip = 1.0f, octEnvelope = 0.0f, octEnvCoeff = 0.01f, octRectMean = 0.0f;
        bool octaveOn = false;

        // Empty until prepare sizes them, which is why the chorus tests for that before indexing.
        std::vector<float> chorusBuffer[2];
        int chorusWritePos[2] = { 0, 0 };
        float chorusPhase = 0.0f, chorusRateHz = 1.0f;
        bool chorusOn = false;
        float phaserState[2][4] = {};
        float phaserPhase = 0.0f, phaserRateHz = 0.5f;
        bool phaserOn = false;
    };

    State state;
    juce::File cabinetFolder;

    // Second-order pass-through sets, so that the tone filters never change order later.
    Coefficients::Ptr cabCoefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    Coefficients::Ptr bodyCoefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    Coefficients::Ptr presenceCoefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    // The engine's reset(): followers, detectors, delay lines and phases.
    void resetRunning()
    {
        // Coefficients, parameter targets and smoothers are left alone, and the buffers are filled
        // in place without resizing.
        auto& e = state;
        for (int c = 0; c < 2; ++c)
        {
            e.dcState[c] = e.crossoverState[c] = 0.0f;
            e.svfIc1[c] = e.svfIc2[c] = 0.0f;
            std::fill (e.chorusBuffer[c].begin(), e.chorusBuffer[c].end(), 0.0f);
            e.chorusWritePos[c] = 0;
            for (auto& s : e.phaserState[c])
                s = 0.0f;
        }
        e.inputEnvelope = 0.0f;
        e.compGain = 1.0f;
        e.sidechainEnvelope = 0.0f;
        e.pumpPhase = 0.0f;
        // The detector and its last output belong together: clearing one alone could produce a
        // false crossing and flip the octave.
        octDetect.reset();
        e.octLastDetect = 0.0f;
        e.octFlip = 1.0f;
        e.octEnvelope = 0.0f;
        e.octRectMean = 0.0f;
        e.filterEnvelope = 0.0f;
        e.chorusPhase = 0.0f;
        e.phaserPhase = 0.0f;
    }
    Filter octDetect, subDetect, subTone, octFuzzA, octFuzzB;
    Filter body[2], presence[2], cabLowPass[2], output[2], bassLowPass[2], growl[2];
    std::vector<float> cabRing[2];
    int cabPos[2] = { 0, 0 };

    static float finite (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    static float shape (float u) noexcept
    {
        // The squared term again bends the halves differently. Small signals see a gain of about
        // 1.84 (0.68 * 2 + 0.32 * 1.5), and the two weights sum to 1, so the magnitude cannot
        // exceed 1.
        return 0.68f * std::tanh (0.22f * u * u + 2.0f * u) + 0.32f * juce::jlimit (-1.0f, 1.0f, 1.5f * u);
    }

    static float peakGain (float db) noexcept
    {
        const float gain = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
        // The peak filter design divides by a root of the gain, so zero must not reach it.
        return std::max (gain, 1.0e-15f);
    }

    // Both channels' tone filters share one coefficient set each: a new design reaches both.
    void updateToneFilters()
    {
        using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
        auto& e = state;
        const double rate = e.sampleRate;
        // Any change at all triggers a new design, and an unchanged value costs one comparison.
        // Assigning through the pointer keeps the filters' history, so a moving control does not
        // restart them.
        if (std::abs (e.cabHz - e.lastCabHz) > 0.0f)
        {
            e.lastCabHz = e.cabHz;
            const float hz = rigdesign::belowNyquist (juce::jlimit (1500.0f, 19000.0f, e.cabHz), rate);
            *cabCoefficients = Designs::makeLowPass (rate, hz, 0.9f);
        }
        if (std::abs (e.bodyDb - e.lastBodyDb) > 0.0f)
        {
            e.lastBodyDb = e.bodyDb;
            *bodyCoefficients = Designs::makePeakFilter (rate, rigdesign::belowNyquist (95.0f, rate), 0.8f, peakGain (e.bodyDb));
        }
        if (std::abs (e.presenceDb - e.lastPresenceDb) > 0.0f)
        {
            e.lastPresenceDb = e.presenceDb;
            *presenceCoefficients = Designs::makePeakFilter (rate, rigdesign::belowNyquist (900.0f, rate), 0.7f, peakGain (e.presenceDb));
        }
    }

    // Direct-form FIR on a ring of past inputs.
    float cabinet (int c, float v)
    {
        // The newest input overwrites the oldest, and tap k is multiplied by the input from k
        // samples ago. With four taps and position 1, the slots are read as 1, 0, 3, 2.
        const int taps = (int) state.cabIR.size();
        if (taps == 0)
            return v;
        auto& ring = cabRing[c];
        const int pos = cabPos[c];
        ring[(size_t) pos] = v;
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k)
        {
            // k stays below the ring length, so one correction is enough.
            int idx = pos - k;
            if (idx < 0)
                idx += taps;
            sum += state.cabIR[(size_t) k] * ring[(size_t) idx];
        }
        cabPos[c] = pos + 1 >= taps ? 0 : pos + 1;
        return sum;
    }

    void clearRunningState()
    {
        // Recovers from an overflow by wiping all signal history, including what resetRunning
        // leaves: tone and generator filters, transient followers and cabinet rings. Settings and
        // coefficients survive, so the next block plays on without a new prepare.
        auto& e = state;
        resetRunning();
        for (int c = 0; c < 2; ++c)
        {
            for (auto* f : { &cabLowPass[c], &body[c], &presence[c], &output[c], &bassLowPass[c], &growl[c] })
                f->reset();
            e.transientFast[c] = e.transientSlow[c] = 0.0f;
            std::fill (cabRing[c].begin(), cabRing[c].end(), 0.0f);
            cabPos[c] = 0;
        }
        for (auto* f : { &octDetect, &subDetect, &subTone, &octFuzzA, &octFuzzB })
            f->reset();
        e.subFlip = 1.0f;
        e.subEnvelope = 0.0f;
        e.subLastDetect = 0.0f;
        e.octFuzzMean = 0.0f;
    }
};
