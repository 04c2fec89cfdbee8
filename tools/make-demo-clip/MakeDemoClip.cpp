// Synthesises the demo DI track: a plucked electric-bass riff in E, plucked-string synthesis
// (a delay-line loop excited by a pick-shaped burst) heard through a pickup, written as 24-bit
// PCM. Deterministic: the same arguments give the same file, byte for byte.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Options.h"
#include "WavStream.h"

namespace
{
constexpr double tempoBpm = 112.0;
// At 112 bpm an eighth lasts 60 / 112 / 2 = 0.268 s, so the 32 steps of one riff pass take 8.57 s.
constexpr double eighth = 60.0 / tempoBpm / 2.0;
constexpr int barsInRiff = 4;
constexpr double endingSeconds = 1.6; // the last note rings out after the riff

// Eighth-note riff, MIDI note numbers (28 is the open low E string); one row per bar.
constexpr int riff[barsInRiff][8] = {
    { 28, 28, 40, 28, 31, 28, 33, 34 },
    { 28, 28, 40, 28, 38, 36, 35, 33 },
    { 28, 28, 40, 28, 31, 28, 33, 34 },
    { 28, 28, 40, 28, 31, 31, 33, 35 },
};

// Small deterministic generator, so the clip does not depend on any library's random numbers.
struct Lcg
{
    // The multiply and add wrap modulo 2^32, and that wrap is part of the sequence, so this must
    // stay a 32-bit unsigned type.
    juce::uint32 state;
    float next() // in [-1, 1)
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0, and the largest value
        // stays just below 1.
        return (float) (state >> 8) / (float) (1u << 23) - 1.0f;
    }
};

struct Note
{
    double start, length;
    int midi;
    float velocity;
};

// Repeats the riff on an eighth-note grid while it fits, then adds one closing low E. The notes
// come out in rising start order, because the 4 ms jitter is far smaller than a grid step; main
// walks them with a single index and relies on that order.
std::vector<Note> scheduleNotes (double totalSeconds, bool fixedLength)
{
    std::vector<Note> notes;
    Lcg humanise { 20240611u };
    const double riffSeconds = barsInRiff * 8 * eighth;
    const double riffEnd = fixedLength ? juce::jmax (0.0, totalSeconds - endingSeconds) : riffSeconds;

    for (int i = 0;; ++i)
    {
        const double onTime = i * eighth;
        // A step is kept only if its whole eighth fits; the tolerance stops rounding from dropping
        // the last one. For a 3 s clip the riff ends at 1.4 s, so five steps fit (1.339 s) and a
        // sixth (1.607 s) does not.
        if (onTime + eighth > riffEnd + 1.0e-9)
            break;
        const int step = i % (barsInRiff * 8);
        const bool downbeat = step % 4 == 0;
        const bool octave = riff[step / 8][step % 8] >= 40;
        // Braces evaluate left to right, so the timing draw comes before the velocity draw;
        // swapping them would change the clip. The clamp keeps the first note from starting before
        // time zero.
        notes.push_back ({ juce::jmax (0.0, onTime + 0.004 * humanise.next()),
                           eighth * (octave ? 0.55 : 0.85), riff[step / 8][step % 8],
                           (downbeat ? 0.95f : 0.78f) + 0.06f * humanise.next() });
    }

    // Every step added one note, so the count is also the next free grid step. This start has no
    // jitter, and the note is released after 1.3 s, which leaves 0.3 s for the 0.25 s mute.
    notes.push_back ({ notes.size() * eighth, endingSeconds - 0.3, 28, 1.0f });
    return notes;
}

// One plucked string from pick to mute.
class PluckVoice
{
public:
    PluckVoice (const Note& note, double sampleRate, juce::uint32 seed)
        : startSample ((juce::int64) std::lround (note.start * sampleRate)),
          releaseSample (startSample + (juce::int64) std::lround (note.length * sampleRate)),
          muteSamples ((juce::int64) (0.25 * sampleRate))
    {
        const double frequency = 440.0 * std::pow (2.0, (note.midi - 69) / 12.0);
        brightness = 0.22f + 0.3f * note.velocity;
        // The loop low-pass delays by about (1 - c) / c samples; take that off the line length.
        period = sampleRate / frequency - (1.0 - brightness) / brightness;
        // At 48 kHz the low E (41.2 Hz) needs a loop of about 1164 samples. The spare slots keep
        // the interpolated read one full period back clear of the slot written next.
        line.assign ((size_t) std::ceil (period) + 4, 0.0f);
        // A sample meets this gain once per period, so the exponent spreads a 60 dB loss over 3.5
        // s while the note is held, and over 0.07 s once it is released. The low-pass makes high
        // partials die sooner.
        sustainGain = (float) std::pow (10.0, -3.0 / (3.5 * frequency));
        releaseGain = (float) std::pow (10.0, -3.0 / (0.07 * frequency));
        pickup = 0.22 * period;
        clickDecay = (float) std::exp (-1.0 / (0.0006 * sampleRate));

        // Pick shape: a displacement peaking near the bridge plus some filtered noise, no DC.
        Lcg noise { seed };
        const auto length = (int) period;
        float lowpassed = 0.0f, mean = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            const float x = (float) i / (float) length;
            const float shape = x < 0.15f ? x / 0.15f : (1.0f - x) / 0.85f;
            lowpassed += (noise.next() - lowpassed) * brightness;
            line[(size_t) i] = note.velocity * (0.8f * shape + 0.35f * lowpassed);
            mean += line[(size_t) i];
        }
        mean /= (float) length;
        // The loop low-pass lets DC through unchanged, so an offset left here would fade only at
        // the slow rate of sustainGain.
        for (int i = 0; i < length; ++i)
            line[(size_t) i] -= mean;
        // The burst fills slots 0 to length - 1 and the rest are zero, so the first read, one
        // period back, lands at the start of the burst.
        writeIndex = length;
        click = 0.12f * note.velocity;
        clickNoise = Lcg { seed ^ 0x5bd1e995u };
    }

    juce::int64 getStartSample() const { return startSample; }
    bool isFinished (juce::int64 sample) const { return sample > releaseSample + muteSamples; }

    // The string at the bridge-side pickup (channel 0) and nearer the neck (channel 1).
    void next (juce::int64 sample, float& bridge, float& neck)
    {
        // Call this once per sample without gaps: each call advances the line by one slot, while
        // the sample number only decides whether the note is released.
        const bool released = sample >= releaseSample;
        const float string = readBack (period);
        const float coeff = released ? 0.08f : brightness;
        loopState += (string - loopState) * coeff;
        line[(size_t) writeIndex] = loopState * (released ? releaseGain : sustainGain);
        writeIndex = (writeIndex + 1) % (int) line.size();

        const float pick = click * clickNoise.next();
        click *= clickDecay;
        // Mixing in a second, delayed tap cancels some partials, as a pickup's position does. The
        // longest tap, 2.2 * 0.22 = 0.484 of a period, still lies well inside the line.
        bridge = string - 0.7f * readBack (pickup) + pick;
        neck = string - 0.4f * readBack (2.2 * pickup) + 0.5f * pick;
    }

private:
    // Members initialise in declaration order and releaseSample is computed from startSample, so
    // startSample must stay ahead of it.
    juce::int64 startSample, releaseSample, muteSamples; // a muted string is inaudible after 0.25 s
    std::vector<float> line;
    int writeIndex = 0;
    double period = 0.0, pickup = 0.0;
    float brightness = 0.5f, sustainGain = 1.0f, releaseGain = 1.0f, loopState = 0.0f;
    float click = 0.0f, clickDecay = 0.0f;
    Lcg clickNoise { 1u };

    float readBack (double delay) const
    {
        const auto size = (double) line.size();
        auto position = (double) writeIndex - delay;
        // One wrap is enough because no delay exceeds the line. With writeIndex 10, delay 12.25
        // and 100 slots, position is 97.75: a quarter of slot 97 plus three quarters of slot 98.
        if (position < 0.0)
            position += size;
        const auto i0 = (int) position;
        const auto frac = (float) (position - i0);
        const auto i1 = (i0 + 1) % (int) line.size();
        return line[(size_t) i0] + frac * (line[(size_t) i1] - line[(size_t) i0]);
    }
};

int fail (const juce::String& message)
{
    std::fprintf (stderr, "make-demo-clip: %s\n", message.toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    double seconds = 0.0; // 0: one pass of the riff and its ending
    int numChannels = 1;
    double sampleRate = 48000.0;
    juce::String outputPath;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option given last, without its value, fails its own test and falls to the usage error
        // through its leading dash.
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
        {
            const auto value = parseNumber (argv[++i]);
            if (! value || *value < 3.0 || *value > 24.0 * 3600.0)
                return fail ("--seconds needs a length from 3 to 86400");
            seconds = *value;
        }
        else if (arg == "--channels" && hasValue)
        {
            const auto value = parseInteger (argv[++i]);
            if (! value || *value < 1 || *value > 2)
                return fail ("--channels needs 1 or 2");
            numChannels = *value;
        }
        else if (arg == "--rate" && hasValue)
        {
            const auto value = parseInteger (argv[++i]);
            if (! value || *value < 8000 || *value > 384000)
                return fail ("--rate needs a sample rate from 8000 to 384000");
            sampleRate = *value;
        }
        else if (arg.startsWith ("-") || outputPath.isNotEmpty())
        {
            return fail ("usage: make-demo-clip [--seconds S] [--channels 1|2] [--rate HZ] OUTPUT.wav");
        }
        else
        {
            outputPath = arg;
        }
    }
    if (outputPath.isEmpty())
        return fail ("usage: make-demo-clip [--seconds S] [--channels 1|2] [--rate HZ] OUTPUT.wav");

    const bool fixedLength = seconds > 0.0;
    const auto notes = scheduleNotes (seconds, fixedLength);
    // The last entry is the closing note, so the default clip lasts 8.571 + 1.6 = 10.171 s, or
    // 488229 samples at 48 kHz.
    if (! fixedLength)
        seconds = notes.back().start + endingSeconds;
    const auto totalSamples = (juce::int64) std::llround (seconds * sampleRate);

    WavSink sink;
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    if (auto error = sink.open (target, sampleRate, numChannels, 24); error.isNotEmpty())
        return fail (error);

    // Rendered block by block with only the sounding strings alive, so any length streams.
    constexpr int blockSize = 4096;
    std::vector<float> left (blockSize), right (blockSize);
    std::vector<PluckVoice> voices;
    size_t nextNote = 0;
    // Filter memory for both channels lives outside the block loop; resetting it per block would
    // put a jump at every block edge.
    float dcIn = 0.0f, dcOut = 0.0f, tone = 0.0f, dcInR = 0.0f, dcOutR = 0.0f, toneR = 0.0f;
    const auto toneCoeff = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 5000.0 / sampleRate));
    const auto fadeSamples = (juce::int64) (0.01 * sampleRate);

    for (juce::int64 blockStart = 0; blockStart < totalSamples; blockStart += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, totalSamples - blockStart);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = blockStart + i;
            // Uses the same rounding as PluckVoice's startSample, so a string begins on its exact
            // sample, not at a block edge. The seed depends only on the note's index, which keeps
            // its noise repeatable.
            while (nextNote < notes.size() && (juce::int64) std::lround (notes[nextNote].start * sampleRate) <= sample)
            {
                voices.emplace_back (notes[nextNote], sampleRate, 977u * (juce::uint32) nextNote + 11u);
                ++nextNote;
            }

            float bridge = 0.0f, neck = 0.0f;
            for (auto& voice : voices)
            {
                float b = 0.0f, n = 0.0f;
                voice.next (sample, b, n);
                bridge += b;
                neck += n;
            }

            // Pickup and cable: no DC, a soft top end, a level like a DI box's.
            dcOut = bridge - dcIn + 0.9995f * dcOut;
            // Updated after dcOut, which needs the previous input. The 0.9995 feedback puts the
            // corner near 3.8 Hz at 48 kHz.
            dcIn = bridge;
            tone += (dcOut - tone) * toneCoeff;
            dcOutR = neck - dcInR + 0.9995f * dcOutR;
            dcInR = neck;
            toneR += (dcOutR - toneR) * toneCoeff;

            // Stays at 1 until the last 10 ms, then falls in a line: at 48 kHz the final sample
            // gets 1/480.
            const auto fade = (float) juce::jlimit ((juce::int64) 0, fadeSamples, totalSamples - sample) / (float) fadeSamples;
            // tanh bounds the sum of overlapping strings to -1..1, so the PCM cannot clip.
            left[(size_t) i] = fade * std::tanh (0.65f * tone);
            right[(size_t) i] = fade * std::tanh (0.65f * toneR);
        }

        // Tested against the first sample of the next block, so a string is dropped only when its
        // mute has fully passed.
        voices.erase (std::remove_if (voices.begin(), voices.end(),
                                      [&] (const PluckVoice& v) { return v.isFinished (blockStart + numSamples); }),
                      voices.end());

        const float* channels[] = { left.data(), right.data() };
        if (auto error = sink.write (channels, numSamples); error.isNotEmpty())
            return fail (error);
    }

    // Reached only after every block was written; any earlier error returns without committing.
    if (auto error = sink.commit(); error.isNotEmpty())
        return fail (error);
    return 0;
}
