/*
 * Renders stored input files through the whole processor and compares each result with a stored
 * reference, sample by sample. Each GoldenCase names its two files and the preset, settings and
 * tempo to apply before renderLikeHost runs. The order matters: cabinet folder and layout first,
 * then the preset, then the single settings that override it.
 */
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
struct GoldenCase
{
    const char* input;
    const char* reference;
    const char* preset;                                  // nullptr: defaults
    std::vector<std::pair<const char*, float>> settings; // applied after the preset
    double bpm;                                          // 0: no play head
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GoldenCase's namespace;
// failures then show the reference's name instead of raw bytes.
void PrintTo (const GoldenCase& c, std::ostream* os) { *os << c.reference; }

class GoldenRender : public ::testing::TestWithParam<GoldenCase>
{
};

juce::File goldenFile (const char* name) { return juce::File (BRAKKOR_GOLDEN_DIR).getChildFile (name); }
} // namespace

TEST_P (GoldenRender, MatchesReference)
{
    const auto& c = GetParam();
    const auto input = readWav (goldenFile (c.input));
    const auto reference = readWav (goldenFile (c.reference));
    ASSERT_TRUE (input && reference);
    // The output takes the input's size and maxAbsDifference indexes the reference by it, so a
    // smaller reference would be read out of bounds.
    ASSERT_EQ (input->samples.getNumChannels(), reference->samples.getNumChannels());
    ASSERT_EQ (input->samples.getNumSamples(), reference->samples.getNumSamples());

    TempFolder noCabinetFile;
    BrakkorProcessor processor;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    ASSERT_TRUE (setLayout (processor, input->samples.getNumChannels()));

    if (c.preset != nullptr)
    {
        const int index = presetIndex (c.preset);
        // An unknown preset name gives -1 and stops the test here, before it is used as an index.
        ASSERT_GE (index, 0);
        applyFactoryPreset (processor, index);
    }
    for (const auto& [id, value] : c.settings)
        setParameter (processor, id, value);

    FakePlayHead head;
    std::function<void (int)> beforeBlock;
    if (c.bpm > 0.0)
    {
        head.bpm = c.bpm;
        head.playing = true;
        processor.setPlayHead (&head);
        const double rate = input->rate;
        // Quarter notes elapsed at the block's start: at 44100 Hz and 128 bpm, 512 samples are
        // 0.0116 s, or about 0.0248 quarters.
        beforeBlock = [&head, rate, bpm = c.bpm] (int samplesBefore)
        { head.ppq = ((double) samplesBefore / rate) * bpm / 60.0; };
    }

    const auto output = renderLikeHost (processor, input->samples, input->rate, 512, beforeBlock);
    // The head is declared after the processor and so destroyed before it; this keeps the
    // processor from holding a dangling pointer.
    processor.setPlayHead (nullptr);

    const float worst = maxAbsDifference (output, reference->samples);
    RecordProperty ("maxAbsDifference", std::to_string (worst));
    std::cout << c.reference << ": max abs difference " << worst << " (signal peak " << reference->samples.getMagnitude (0, reference->samples.getNumSamples()) << ")\n";
    // The tolerance is absolute, 80 dB below full scale, whatever the signal's peak. A NaN in the
    // output arrives here as infinity and fails.
    EXPECT_LE (worst, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (
    Engine, GoldenRender,
    ::testing::Values (
        GoldenCase { "pluck-stereo-48k.wav", "default.ref.wav", nullptr, {}, 0.0 },
        GoldenCase { "mixed-stereo-48k.wav", "brakkor-mod.ref.wav", "The Brakkor",
                     { { "choron", 1.0f }, { "chormix", 50.0f }, { "phason", 1.0f }, { "phasmix", 40.0f } }, 0.0 },
        GoldenCase { "pluck-mono-44k.wav", "pump-synced.ref.wav", nullptr,
                     { { "pump", 80.0f }, { "div", 3.0f } }, 128.0 }));
