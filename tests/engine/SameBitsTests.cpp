// The engine against the chain written one sample at a time with the standard library's
// functions: every code path, on the baseline and on the eight-wide kernels, must give the same
// output bit for bit, because saved projects depend on the exact sound.

#include "EngineTestSupport.h"
#include "ScalarRig.h"
#include "engine/FastMath.h"

using namespace enginetest;

namespace
{
// One render: the signal's format and level, the parameters for each half and the way it is cut
// into blocks. The blocks must not exceed the 512 samples the engines are prepared for.
struct SameBitsCase
{
    const char* name;
    int channels;
    double rate;
    RigParams params;
    RigParams later;                  // parameters from the middle of the render on
    std::vector<int> blocks;          // block sizes, repeated until the signal ends
    int sidechainLength = -1;         // -1: no sidechain; else its length in samples
    float level = 0.5f;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo (const SameBitsCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameters by value, so the change touches a copy and the shared base sets stay as
// they are.
template <typename F>
RigParams with (RigParams p, F change)
{
    change (p);
    return p;
}

// The first parameter set plays in the first half and the second from the middle on, so each case
// also covers a change of settings in mid-render. Sizes such as 37, 127 or 31 are no multiple of
// eight and leave a remainder for the wide kernels.
std::vector<SameBitsCase> cases()
{
    const RigParams defaults;
    const RigParams all = ScalarRig::everyEffect();
    return {
        { "defaults", 2, 48000.0, defaults, with (defaults, [] (RigParams& p) { p.dirt = 1.0f; p.blend = 0.9f; }), { 512 } },
        { "everyEffect", 2, 48000.0, all, with (all, [] (RigParams& p) { p.gritDrive = 0.9f; p.filterEnv = -0.7f; p.chorusDepth = 1.0f; }), { 512 } },
        { "everyEffectMono44k", 1, 44100.0, all, with (all, [] (RigParams& p) { p.filterMode = 2; }), { 256, 37 } },
        { "bandPassOddBlocks", 2, 96000.0, with (all, [] (RigParams& p) { p.filterMode = 1; p.monoLow = false; }),
          with (all, [] (RigParams& p) { p.filterMode = 1; p.monoLow = true; p.filterCutoffHz = 30.0f; }), { 1, 5, 127, 129, 300 } },
        { "hardGritLoud", 2, 48000.0, with (all, [] (RigParams& p) { p.gritChar = 1.0f; p.gritDrive = 1.0f; p.outputDb = 6.0f; }),
          with (all, [] (RigParams& p) { p.gritChar = 0.0f; p.driveTrim = 3.0f; }), { 512 }, -1, 4.0f },
        { "cabinetResponse", 2, 48000.0, with (defaults, [] (RigParams& p) { p.useCabinetIR = true; }),
          with (all, [] (RigParams& p) { p.useCabinetIR = true; }), { 64, 200, 31 } },
        { "externalSidechainShort", 2, 48000.0, with (all, [] (RigParams& p) { p.externalSidechain = true; }),
          with (all, [] (RigParams& p) { p.externalSidechain = true; p.scAttackMs = 0.1f; }), { 512 }, 300 },
        // Each stage in turn the last before the output stage, which takes its samples from it.
        { "filterLast", 2, 48000.0, with (all, [] (RigParams& p) { p.chorusOn = p.phaserOn = false; p.filterMode = 2; }),
          with (all, [] (RigParams& p) { p.chorusOn = p.phaserOn = p.gritOn = false; }), { 512 } },
        { "chorusLast", 2, 48000.0, with (all, [] (RigParams& p) { p.phaserOn = false; }),
          with (all, [] (RigParams& p) { p.phaserOn = p.filterOn = false; }), { 512 } },
        { "gritLast", 2, 48000.0, with (defaults, [] (RigParams& p) { p.gritOn = true; p.gritDrive = 0.7f; }),
          with (all, [] (RigParams& p) { p.chorusOn = p.phaserOn = p.filterOn = false; }), { 512 } },
        { "nothingOnQuiet", 2, 48000.0,
          with (defaults, [] (RigParams& p) { p.sub = 0.0f; p.bassGrowl = 0.0f; p.guitarOctave = 0.0f; p.dirt = 0.0f; }),
          with (defaults, [] (RigParams& p) { p.sub = 0.0005f; p.dirt = 0.3f; p.mix = 0.4f; }), { 512 }, -1, 0.01f },
    };
}

class SameBits : public ::testing::TestWithParam<SameBitsCase>
{
};
} // namespace

TEST_P (SameBits, EngineEqualsThePlainChain)
{
    const auto& c = GetParam();
    TempFolder folder;
    // Holds for the engines and the plain chain alike; with different treatment of denormals their
    // quiet tails could differ in the last bits.
    juce::ScopedNoDenormals noDenormals;

    // The engine on each path the processor offers (the baseline, the AVX2 copy, that copy with
    // the sixteen-wide tanh), and the plain chain.
    struct Path
    {
        bool avx2 = false, avx512 = false;
        RigEngine engine;
        juce::AudioBuffer<float> output;
    };
    // The flags are global and get overwritten below, so the detected values are kept to filter
    // the paths and to be put back.
    const bool wideAvailable = rigmath::useAvx2, widestAvailable = rigmath::useAvx512;
    std::vector<std::unique_ptr<Path>> paths;
    // The baseline runs on every machine. A path that needs an instruction set the processor lacks
    // is left out, so a machine with AVX2 but no AVX-512 compares two paths.
    for (const auto& [avx2, avx512] : { std::pair { false, false }, std::pair { true, false }, std::pair { true, true } })
        if ((! avx2 || wideAvailable) && (! avx512 || widestAvailable))
        {
            // Held by pointer so that an engine stays at its address while the vector grows.
            paths.push_back (std::make_unique<Path>());
            paths.back()->avx2 = avx2;
            paths.back()->avx512 = avx512;
        }
    ScalarRig plain;
    plain.setCabinetFolder (folder.dir);
    plain.prepare (c.rate, 512, c.channels);
    for (auto& path : paths)
    {
        path->engine.setCabinetFolder (folder.dir);
        path->engine.prepare (c.rate, 512, c.channels);
    }

    const int length = (int) (c.rate * 1.5);
    auto signal = makeTestSignal (c.channels, length, c.rate, c.level);
    // A stretch of silence, then a non-finite sample in the music.
    for (int ch = 0; ch < c.channels; ++ch)
    {
        // At 48 kHz the signal has 72000 samples: silence covers 24000 to 31199, and the NaN sits
        // at 36000 in the left channel and 36017 in the right. With blocks of 512 both fall into
        // the block that starts at 35840, which still uses the first parameters.
        signal.clear (ch, length / 3, length / 10);
        signal.setSample (ch, length / 2 + 17 * ch, std::numeric_limits<float>::quiet_NaN());
    }
    auto expected = signal;
    for (auto& path : paths)
        path->output = signal;

    juce::AudioBuffer<float> sidechain;
    if (c.sidechainLength >= 0)
    {
        sidechain = makeTestSignal (2, c.sidechainLength, c.rate, 0.3f);
        // Makes the two sidechain channels differ in level, so a path that read only one of them
        // or mixed them differently would show.
        sidechain.applyGain (1, 0, c.sidechainLength, 0.2f);
    }

    size_t next = 0;
    for (int start = 0; start < length;)
    {
        // Cycles through the listed sizes and cuts the last block to what is left of the signal.
        const int len = std::min (c.blocks[next++ % c.blocks.size()], length - start);
        auto params = start < length / 2 ? c.params : c.later;
        // The position is worked out from the block's start, as a playing host would report it: at
        // 120 bpm and 48 kHz, sample 24000 is beat 1.
        params.ppqPosition = (double) start / c.rate * params.bpm / 60.0;

        // Each block gets the sidechain from its beginning. With 300 samples against a block of
        // 512, the last 212 samples have none.
        const auto* side = c.sidechainLength >= 0 ? &sidechain : nullptr;
        for (auto& path : paths)
        {
            // The view refers to the path's own buffer, so the engine works in place and the
            // result needs no copying back.
            juce::AudioBuffer<float> view (path->output.getArrayOfWritePointers(), c.channels, start, len);
            // The engines take turns within a block, so the global flags must be set anew before
            // each one.
            rigmath::useAvx2 = path->avx2;
            rigmath::useAvx512 = path->avx512;
            path->engine.setParameters (params);
            path->engine.process (view, side);
        }
        // Puts the detected values back after every block, so the tests that follow in this
        // program find them unchanged.
        rigmath::useAvx2 = wideAvailable;
        rigmath::useAvx512 = widestAvailable;
        juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), c.channels, start, len);
        plain.setParameters (params);
        plain.process (view, side);
        start += len;
    }

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path->avx512 ? "avx2 and avx-512" : path->avx2 ? "avx2" : "baseline");
        int differing = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                // Compares bit patterns, not values: == would accept 0.0 for -0.0 and would reject
                // two identical NaNs.
                const float got = path->output.getSample (ch, i), want = expected.getSample (ch, i);
                // The count goes up for every differing sample, but only the first five are
                // printed.
                if (std::memcmp (&got, &want, sizeof (float)) != 0 && differing++ < 5)
                    ADD_FAILURE() << "channel " << ch << " sample " << i << ": " << got << ", plain chain " << want;
            }
        EXPECT_EQ (differing, 0);
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Engine, SameBits, ::testing::ValuesIn (cases()),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
