// The processor's tuner: its settings in the saved state, the tap and the mute while tuning.

#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/SavedState.h"
#include "support/ProcessorTestSupport.h"
#include "support/TunerSignals.h"

#include <cmath>

using namespace testsupport;

namespace
{
const char* const fixtureDir = BRAKKOR_SOURCE_DIR "/tests/processor/saved-states/";

juce::ValueTree tunerChild (BrakkorProcessor& p)
{
    const auto block = saved (p);
    return savedstate::readSavedState (block.getData(), (int) block.getSize()).getChildWithName (Tuner::stateType);
}

juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (juce::String (fixtureDir) + name).loadFileAsData (block)) << name;
    return block;
}

// Stereo blocks of a steady note, processed as a host does; returns the output.
juce::AudioBuffer<float> play (BrakkorProcessor& p, int blocks, int blockSize = 256)
{
    const auto note = tunersignals::pluck ({ 110.0, 2.0, 0.0 }, 48000.0);
    juce::AudioBuffer<float> out (2, blocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, note.data() + (size_t) (b * blockSize) % (note.size() - (size_t) blockSize), blockSize);
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    return out;
}

struct StateListener : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { changes += d.nonParameterStateChanged ? 1 : 0; }
};
} // namespace

// At its defaults the tuner adds nothing to the state, so states keep their bytes; changed, it
// is one child that comes back into another processor, and the host hears of the change.
TEST (TunerState, DefaultsAreNotSavedAndChangesComeBack)
{
    BrakkorProcessor source;
    EXPECT_FALSE (tunerChild (source).isValid());
    EXPECT_EQ (source.getTuner().getSettings(), Tuner::Settings {}); // a plug-in passes its sound

    StateListener listener;
    source.addListener (&listener);
    source.getTuner().setReference (432.0);
    source.getTuner().setMute (true);
    source.getTuner().setMute (true); // no change, no news
    source.removeListener (&listener);
    EXPECT_EQ (listener.changes, 2);

    const auto block = saved (source);
    BrakkorProcessor restored;
    restore (restored, block);
    EXPECT_EQ (restored.getTuner().getSettings().reference, 432.0);
    EXPECT_TRUE (restored.getTuner().getSettings().mute);
    EXPECT_EQ (saved (restored), block);

    // A state without the child puts the defaults back.
    restore (restored, saved (*std::make_unique<BrakkorProcessor>()));
    EXPECT_EQ (restored.getTuner().getSettings(), Tuner::Settings {});
}

// Kept files: a state from before the tuner loads with its defaults; one written with A4 at
// 432 Hz and muting on gives exactly those, with its 43 parameters as before.
TEST (TunerState, KeptStatesLoad)
{
    BrakkorProcessor old;
    old.getTuner().setReference (445.0);
    restore (old, fixture ("wah-punk-and-trims.state"));
    EXPECT_EQ (old.getTuner().getSettings(), Tuner::Settings {});

    const auto block = fixture ("tuner-432-muted.state");
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 44);

    BrakkorProcessor p;
    restore (p, block);
    EXPECT_EQ (p.getTuner().getSettings().reference, 432.0);
    EXPECT_TRUE (p.getTuner().getSettings().mute);
    EXPECT_EQ (p.parameters.getRawParameterValue ("dirt")->load(), 72.0f);
    EXPECT_EQ (saved (p), testsupport::withLaterSettingsAtDefaults (block));
}

TEST (TunerState, BadValuesAreClampedOrIgnored)
{
    struct Case
    {
        const char* reference;
        const char* mute;
        double wantReference;
        bool wantMute;
    };
    const Case cases[] {
        { "1000", "on", 450.0, true },  { "12", "off", 430.0, false }, { "441.26", "yes", 441.3, false },
        { "nan", "on", 440.0, true },   { "inf", "", 440.0, false },   { "-435", "ON", 440.0, false },
        { "", "off", 440.0, false },    { "4e2", "on", 440.0, true },
    };
    for (const auto& c : cases)
    {
        BrakkorProcessor p;
        auto tree = savedstate::readSavedState (saved (p).getData(), (int) saved (p).getSize());
        juce::ValueTree child (Tuner::stateType);
        child.setProperty ("reference", c.reference, nullptr);
        child.setProperty ("mute", c.mute, nullptr);
        tree.appendChild (child, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        restore (p, block);
        EXPECT_EQ (p.getTuner().getSettings().reference, c.wantReference) << c.reference;
        EXPECT_EQ (p.getTuner().getSettings().mute, c.wantMute) << c.mute;
    }

    BrakkorProcessor p;
    p.getTuner().setReference (std::nan (""));
    p.getTuner().setReference (470.0);
    EXPECT_EQ (p.getTuner().getSettings().reference, 450.0);
}

// The standalone program mutes while tuning unless the switch is off; the plug-ins pass.
TEST (TunerMute, TheStandaloneMutesByDefault)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    BrakkorProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    BrakkorProcessor plugIn;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_TRUE (standalone.getTuner().getSettings().mute);
    EXPECT_FALSE (plugIn.getTuner().getSettings().mute);
    EXPECT_FALSE (tunerChild (standalone).isValid()) << "its default is not saved either";

    EXPECT_TRUE (Tuner (true).getSettings().mute);
    EXPECT_FALSE (Tuner (false).getSettings().mute);
    EXPECT_FALSE (Tuner (true).toTree().isValid());
    EXPECT_TRUE (Tuner (false).getDefaults() != Tuner (true).getDefaults());
}

// Muting fades the output out within 20 ms and back in when tuning ends, without a step; with
// the tuner closed, or open with muting off, the output is that of a processor never tuned.
TEST (TunerMute, FadesWithoutAClickAndLeavesTheSoundAloneOtherwise)
{
    const auto prepared = [] (BrakkorProcessor& p) {
        setLayout (p, 2);
        p.prepareToPlay (48000.0, 256);
    };
    BrakkorProcessor reference, passing, muted;
    for (auto* p : { &reference, &passing, &muted })
        prepared (*p);

    passing.getTuner().startListening(); // muting off: a plug-in's default
    muted.getTuner().setMute (true);
    const auto before = play (reference, 20);
    EXPECT_TRUE (sameSamples (play (passing, 20), before));
    EXPECT_TRUE (sameSamples (play (muted, 20), before)) << "the switch alone mutes nothing";

    muted.getTuner().startListening();
    const auto fading = play (muted, 20);
    const auto plain = play (reference, 20);
    const int fade = 960; // 20 ms
    float worstStep = 0.0f;
    for (int i = 1; i < fading.getNumSamples(); ++i)
    {
        const float gain = std::abs (plain.getSample (0, i)) > 1.0e-3f ? fading.getSample (0, i) / plain.getSample (0, i) : -1.0f;
        const float previous = std::abs (plain.getSample (0, i - 1)) > 1.0e-3f ? fading.getSample (0, i - 1) / plain.getSample (0, i - 1) : -1.0f;
        if (gain >= 0.0f && previous >= 0.0f)
            worstStep = std::max (worstStep, std::abs (gain - previous));
        if (i >= fade)
        {
            ASSERT_EQ (fading.getSample (0, i), 0.0f) << "sample " << i;
        }
    }
    EXPECT_LT (worstStep, 3.0f / fade) << "the gain steps by a fade's share per sample";

    muted.getTuner().stopListening();
    const auto back = play (muted, 20);
    const auto plainAgain = play (reference, 20);
    EXPECT_EQ (back.getSample (0, 0), plainAgain.getSample (0, 0) * (1.0f / fade));
    for (int i = fade; i < back.getNumSamples(); ++i)
        ASSERT_EQ (back.getSample (0, i), plainAgain.getSample (0, i)) << "sample " << i;
}

// The tap carries the input before the rig: the tuner reads the note, not the distortion, and
// reads nothing while nobody listens.
TEST (TunerTap, ReadsTheDryInputOnlyWhileListening)
{
    BrakkorProcessor p;
    setLayout (p, 2);
    setParameter (p, "dirt", 100.0f);
    p.prepareToPlay (48000.0, 256);
    auto& tuner = p.getTuner();

    play (p, 100);
    tuner.update();
    EXPECT_EQ (tuner.getReading().state, tuner::Reading::State::none);

    tuner.startListening();
    play (p, 100);
    int readings = 0;
    tuner.update ([&] (const tuner::Reading&, double) { ++readings; });
    EXPECT_GT (readings, 90);
    ASSERT_EQ (tuner.getReading().state, tuner::Reading::State::pitched);
    EXPECT_NEAR (1200.0 * std::log2 (tuner.getReading().frequency / 110.0), 0.0, 0.5);
    tuner.stopListening();
}
