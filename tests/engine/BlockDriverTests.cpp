/*
 * Drives the plug-in processor the way a host would and checks what arrives in the engine.
 * Parameters, a fake play head and audio blocks go in; the parameter record, the pump and filter
 * states and the rendered samples are read back. The fixture chooses the cabinet folder and the
 * bus layout before it prepares the processor, and settings that have to reach the engine need at
 * least one processed block before its state is read. A play head has to be detached before it is
 * destroyed. The last test renders the factory presets and compares them with each other.
 */
#include "engine/ExactCompare.h"
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
// Members are destroyed in reverse order: the head goes first, then the processor, then the
// folder. The folder therefore outlives the engine that was pointed at it, but the processor
// outlives the head, which is why tests that attach the head detach it at their end.
struct ProcessorFixture
{
    TempFolder folder;
    BrakkorProcessor processor;
    FakePlayHead head;

    explicit ProcessorFixture (int channels = 2)
    {
        // The folder is set before preparation because preparing is when the engine builds its
        // cabinet response. With the fixture's own folder, a "cab.wav" elsewhere on the machine
        // has no influence on the results.
        processor.engine.setCabinetFolder (folder.dir);
        setLayout (processor, channels);
        processor.prepareToPlay (48000.0, 512);
    }

    void runBlocks (int blocks, int samples = 512)
    {
        // A JUCE processor works in place, so the buffer needs room for whichever side has more
        // channels.
        const int width = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        auto buffer = makeTestSignal (width, samples, 48000.0);
        juce::MidiBuffer midi;
        // The same buffer goes round again, so from the second block on the input is the previous
        // output. That is good enough for tests that read engine state; tests that judge the sound
        // make their own buffer.
        for (int b = 0; b < blocks; ++b)
            processor.processBlock (buffer, midi);
    }
};

// A processor with a second output bus, so that the output is wider than the main bus.
struct ProcessorWithAuxOutput : BrakkorProcessor
{
    // addBus asks canAddBus first. During this constructor the call already reaches the override
    // below, so an output bus is accepted while an input bus would be refused.
    ProcessorWithAuxOutput() { addBus (false); }
    bool canAddBus (bool isInput) const override { return ! isInput; }
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

// Where each parameter goes in the block's record and how its value is converted, written out
// here independently of the processor's own table; each test value differs from the default.
enum class Conversion { percent, asIs, isOn, index, powerOfTwo };

// Turns a member pointer into a plain function, so that fields of different types fit in one
// table. Widening a float, a bool or an int to double loses nothing, which keeps the exact
// comparisons below meaningful.
template <auto member>
double fieldOf (const RigParams& p) { return (double) (p.*member); }

// The value is in the parameter's own units, before conversion: a percent case of 43.2 should
// arrive as about 0.432.
struct FieldCase
{
    const char* id;
    double (*field) (const RigParams&);
    Conversion conversion;
    float value;
};

// The table needs one row per parameter of the processor; the test compares the two counts. Rows
// with the powerOfTwo conversion hold the exponent: "div" at 3 should give 1 << 3 = 8. Percent
// values may be negative, as "fenv" at -37 giving about -0.37.
const FieldCase fieldCases[] = {
    { "mix", fieldOf<&RigParams::mix>, Conversion::percent, 43.2f },
    { "blend", fieldOf<&RigParams::blend>, Conversion::percent, 61.7f },
    { "dirt", fieldOf<&RigParams::dirt>, Conversion::percent, 12.3f },
    { "bassdrv", fieldOf<&RigParams::bassDrive>, Conversion::percent, 41.9f },
    { "sub", fieldOf<&RigParams::sub>, Conversion::percent, 22.2f },
    { "bassgrowl", fieldOf<&RigParams::bassGrowl>, Conversion::percent, 77.7f },
    { "bcomp", fieldOf<&RigParams::bassComp>, Conversion::percent, 12.5f },
    { "gtrfuzz", fieldOf<&RigParams::guitarFuzz>, Conversion::percent, 91.3f },
    { "gtroct", fieldOf<&RigParams::guitarOctave>, Conversion::percent, 27.1f },
    { "bite", fieldOf<&RigParams::bite>, Conversion::percent, 64.9f },
    { "pump", fieldOf<&RigParams::pump>, Conversion::percent, 35.5f },
    { "drive", fieldOf<&RigParams::driveTrim>, Conversion::asIs, 1.7f },
    { "comp", fieldOf<&RigParams::compTrim>, Conversion::asIs, 0.61f },
    { "cross", fieldOf<&RigParams::crossoverHz>, Conversion::asIs, 250.0f },
    { "cab", fieldOf<&RigParams::cabTrim>, Conversion::asIs, 2.2f },
    { "body", fieldOf<&RigParams::bodyDb>, Conversion::asIs, 3.3f },
    { "pres", fieldOf<&RigParams::presenceDb>, Conversion::asIs, -2.7f },
    { "scatk", fieldOf<&RigParams::scAttackMs>, Conversion::asIs, 3.1f },
    { "screl", fieldOf<&RigParams::scReleaseMs>, Conversion::asIs, 99.0f },
    { "out", fieldOf<&RigParams::outputDb>, Conversion::asIs, -3.4f },
    { "gritdrv", fieldOf<&RigParams::gritDrive>, Conversion::percent, 44.4f },
    { "gritchar", fieldOf<&RigParams::gritChar>, Conversion::percent, 71.1f },
    { "gritmix", fieldOf<&RigParams::gritMix>, Conversion::percent, 66.6f },
    { "griton", fieldOf<&RigParams::gritOn>, Conversion::isOn, 1.0f },
    { "octsub", fieldOf<&RigParams::octSub>, Conversion::percent, 31.3f },
    { "octup", fieldOf<&RigParams::octUp>, Conversion::percent, 42.4f },
    { "octon", fieldOf<&RigParams::octOn>, Conversion::isOn, 1.0f },
    { "fcutoff", fieldOf<&RigParams::filterCutoffHz>, Conversion::asIs, 2222.0f },
    { "freso", fieldOf<&RigParams::filterReso>, Conversion::percent, 55.5f },
    { "fenv", fieldOf<&RigParams::filterEnv>, Conversion::percent, -37.0f },
    { "fmode", fieldOf<&RigParams::filterMode>, Conversion::index, 2.0f },
    { "filton", fieldOf<&RigParams::filterOn>, Conversion::isOn, 1.0f },
    { "chordep", fieldOf<&RigParams::chorusDepth>, Conversion::percent, 81.8f },
    { "chorrate", fieldOf<&RigParams::chorusRate>, Conversion::percent, 14.4f },
    { "chormix", fieldOf<&RigParams::chorusMix>, Conversion::percent, 51.5f },
    { "choron", fieldOf<&RigParams::chorusOn>, Conversion::isOn, 1.0f },
    { "phasrate", fieldOf<&RigParams::phaserRate>, Conversion::percent, 63.6f },
    { "phasdep", fieldOf<&RigParams::phaserDepth>, Conversion::percent, 23.2f },
    { "phasmix", fieldOf<&RigParams::phaserMix>, Conversion::percent, 47.4f },
    { "phason", fieldOf<&RigParams::phaserOn>, Conversion::isOn, 1.0f },
    { "scext", fieldOf<&RigParams::externalSidechain>, Conversion::isOn, 1.0f },
    { "div", fieldOf<&RigParams::pumpDivision>, Conversion::powerOfTwo, 3.0f },
    { "monolow", fieldOf<&RigParams::monoLow>, Conversion::isOn, 0.0f },
    { "input", fieldOf<&RigParams::inputDb>, Conversion::asIs, 6.5f },
    { "gatethr", fieldOf<&RigParams::gateThresholdDb>, Conversion::asIs, -42.0f },
    { "gaterel", fieldOf<&RigParams::gateReleaseMs>, Conversion::asIs, 250.0f },
};

double converted (Conversion conversion, float plain)
{
    switch (conversion)
    {
        // The product is formed in float and widened afterwards. Multiplying in double could
        // differ in the last bits, and the test compares without a tolerance.
        case Conversion::percent:    return (double) (plain * 0.01f);
        case Conversion::asIs:       return (double) plain;
        case Conversion::isOn:       return plain > 0.5f ? 1.0 : 0.0;
        case Conversion::index:      return (double) (int) plain;
        case Conversion::powerOfTwo: return (double) (1 << (int) plain);
    }
    // Reached by no listed conversion; it gives the function a result on the path after the
    // switch.
    return 0.0;
}
} // namespace

// One parameter of a fresh processor moves away from its default: its own field follows with
// its own conversion, and no other field of the record moves.
TEST (BlockDriver, EachParameterReachesOnlyItsOwnField)
{
    const auto defaults = BrakkorProcessor().snapshotParameters();

    for (const auto& c : fieldCases)
    {
        // A fresh processor for each row keeps an earlier row's change out of the comparison with
        // the defaults.
        SCOPED_TRACE (c.id);
        BrakkorProcessor processor;
        // A parameter added without a row stops the test here instead of going unchecked.
        ASSERT_EQ (std::size (fieldCases), (size_t) processor.getParameters().size());
        setParameter (processor, c.id, c.value);
        // The expected value starts from what the parameter really stores, so rounding on the way
        // in cannot upset the exact comparison.
        const float plain = processor.parameters.getRawParameterValue (c.id)->load();
        const auto record = processor.snapshotParameters();

        EXPECT_EQ (c.field (record), converted (c.conversion, plain));
        // Without this check, a test value that converts to the default would pass even if the
        // parameter were connected to nothing.
        EXPECT_NE (c.field (record), c.field (defaults));
        for (const auto& other : fieldCases)
        {
            if (&other != &c)
            {
                EXPECT_EQ (other.field (record), other.field (defaults)) << other.id << " moved";
            }
        }
        // These four fields have no row in the table. With no play head attached they hold their
        // resting values, where -1 stands for an unknown position.
        EXPECT_FALSE (record.useCabinetIR);
        EXPECT_EQ (record.bpm, 120.0);
        EXPECT_EQ (record.ppqPosition, -1.0);
        EXPECT_FALSE (record.isPlaying);
    }
}

TEST (BlockDriver, HostTransportReachesTheEngine)
{
    struct Case
    {
        const char* what;
        bool attach, hasPosition;
        std::optional<double> bpm, ppq;
        bool playing;
        double wantBpm, wantPpq;
        bool wantPlaying;
    };
    // The fallback works value by value: a position without a tempo gets 120 bpm but keeps its 3.5
    // and its playing flag. A head that has no position at all counts as stopped, even though its
    // playing flag is set.
    const Case cases[] = {
        { "no play head", false, false, {}, {}, false, 120.0, -1.0, false },
        { "play head without a position", true, false, {}, {}, true, 120.0, -1.0, false },
        { "position without tempo", true, true, {}, 3.5, true, 120.0, 3.5, true },
        { "stopped host", true, true, 90.0, 1.25, false, 90.0, 1.25, false },
        { "playing host", true, true, 174.0, 8.0, true, 174.0, 8.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorFixture f;
        f.head.hasPosition = c.hasPosition;
        f.head.bpm = c.bpm;
        f.head.ppq = c.ppq;
        f.head.playing = c.playing;
        if (c.attach)
            f.processor.setPlayHead (&f.head);
        // The transport is read while a block is processed, so one block has to run before the
        // pump shows it.
        f.runBlocks (1);
        EXPECT_EQ (f.processor.engine.getPump().getState().bpm, c.wantBpm);
        EXPECT_EQ (f.processor.engine.getPump().getState().ppqPosition, c.wantPpq);
        EXPECT_EQ (f.processor.engine.getPump().getState().hostPlaying, c.wantPlaying);
        // The head is destroyed before the processor, so the pointer is taken back first.
        f.processor.setPlayHead (nullptr);
    }
}

TEST (BlockDriver, StoppedHostDoesNotResynchroniseThePump)
{
    ProcessorFixture f;
    setParameter (f.processor, "pump", 100.0f);
    f.head.bpm = 120.0;
    f.head.ppq = 0.0;
    f.head.playing = false;
    f.processor.setPlayHead (&f.head);
    // The reported position stays at 0 throughout. If a stopped host were followed, the phase
    // would restart there in each block and be the same after the fifth block as after the fourth.
    f.runBlocks (4);
    const float phase = f.processor.engine.getPump().getState().phase;
    f.runBlocks (1);
    EXPECT_NE (f.processor.engine.getPump().getState().phase, phase); // free-running, not held at position 0

    f.head.playing = true;
    f.runBlocks (1);
    // The phase step per sample: 2 beats per second / 48000 * 4 is about 0.000167, so 512 samples
    // reach about 0.085 and the phase does not wrap.
    const double inc = 120.0 / 60.0 / 48000.0 * 4.0;
    float expected = 0.0f;
    // Adding step by step in float repeats the rounding of a running phase; 512 * inc could miss
    // the exact value.
    for (int i = 0; i < 512; ++i)
        expected += (float) inc;
    EXPECT_EQ (f.processor.engine.getPump().getState().phase, expected); // playing: locked to the position first
    f.processor.setPlayHead (nullptr);
}

TEST (BlockDriver, ExternalSidechainNeedsAnEnabledBus)
{
    for (bool enabled : { false, true })
    {
        SCOPED_TRACE (enabled);
        TempFolder folder;
        BrakkorProcessor processor;
        processor.engine.setCabinetFolder (folder.dir);
        ASSERT_TRUE (setLayout (processor, 2, enabled));
        processor.prepareToPlay (48000.0, 512);
        setParameter (processor, "scext", 1.0f);
        setParameter (processor, "pump", 100.0f);

        // The buffer is as wide as the inputs, so with the bus enabled it also carries the
        // sidechain channels.
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 8; ++b)
        {
            // Processing overwrites the buffer, so silence is put back before each block.
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
        // The switch itself reaches the pump in both cases; whether the bus exists shows in the
        // phase.
        EXPECT_TRUE (processor.engine.getPump().getState().useExternalSidechain);
        // Without the bus the tempo phase runs; with a silent sidechain it stands still.
        EXPECT_EQ (! exact::equal (processor.engine.getPump().getState().phase, 0.0f), ! enabled);
    }
}

TEST (BlockDriver, SurplusOutputChannelsComeOutSilent)
{
    TempFolder folder;
    ProcessorWithAuxOutput processor;
    processor.engine.setCabinetFolder (folder.dir);
    // Two main channels and two of the added bus. The channel numbers 2 and 3 below rely on this.
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 4);
    processor.prepareToPlay (48000.0, 512);

    auto buffer = makeTestSignal (4, 512, 48000.0);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 512), 0.0f);
    // Guards against passing because the whole output is silent.
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
}

// Follows a choice past the parameter record into the engine: "div" at 0 becomes a multiplier of 1
// << 0 = 1 and at 3 one of 8, while "fmode" arrives as its plain index.
TEST (BlockDriver, ChoiceParametersBecomeEngineValues)
{
    struct Case
    {
        const char* id;
        float value;
        std::function<int (const RigEngine&)> read;
        int want;
    };
    const Case cases[] = {
        { "div", 0.0f, [] (const RigEngine& e) { return e.getPump().getState().multiplier; }, 1 },
        { "div", 3.0f, [] (const RigEngine& e) { return e.getPump().getState().multiplier; }, 8 },
        { "fmode", 2.0f, [] (const RigEngine& e) { return e.getGritAndFilter().getState().filterMode; }, 2 },
        { "fmode", 1.0f, [] (const RigEngine& e) { return e.getGritAndFilter().getState().filterMode; }, 1 },
    };
    for (const auto& c : cases)
    {
        ProcessorFixture f;
        setParameter (f.processor, c.id, c.value);
        f.runBlocks (1);
        EXPECT_EQ (c.read (f.processor.engine), c.want) << c.id << " " << c.value;
    }
}

TEST (BlockDriver, MonoBusProcessesItsOneChannel)
{
    ProcessorFixture f (1);
    EXPECT_EQ (f.processor.engine.getNumChannels(), 1);
    auto buffer = makeTestSignal (1, 512, 48000.0);
    // Processing happens in place, so the input is copied first; the last check uses it to show
    // that the single channel was really changed.
    const auto input = buffer;
    juce::MidiBuffer midi;
    f.processor.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_FALSE (sameSamples (buffer, input));
}

TEST (FactoryPresets, RenderFiniteBoundedAndDistinct)
{
    const auto& presets = getFactoryPresets();
    const auto input = makeTestSignal (2, 24000, 48000.0);
    std::vector<juce::AudioBuffer<float>> renders;

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        SCOPED_TRACE (presets[(size_t) index].name);
        TempFolder folder;
        BrakkorProcessor processor;
        processor.engine.setCabinetFolder (folder.dir);
        setLayout (processor, 2);
        applyFactoryPreset (processor, index);
        // Read after the preset is applied, because the limit below follows the preset's own
        // output gain: 0 dB allows a peak of 1.0, -6 dB about 0.5.
        const float outDb = processor.parameters.getRawParameterValue ("out")->load();
        auto output = renderLikeHost (processor, input, 48000.0);

        EXPECT_TRUE (allFinite (output));
        // Past the first ramps only the wet signal is left: below the clipper's ceiling times the gain.
        EXPECT_LE (output.getMagnitude (2048, 24000 - 2048), std::pow (10.0f, outDb / 20.0f));
        // An RMS of 0.001 is -60 dB, so a preset that is practically mute fails.
        EXPECT_GT (output.getRMSLevel (0, 0, 24000), 0.001f);
        renders.push_back (std::move (output));
    }

    // Each pair is compared once. Two presets count as distinct when at least one sample differs
    // by more than 0.001.
    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
            EXPECT_GT (maxAbsDifference (renders[a], renders[b]), 1.0e-3f) << presets[a].name << " / " << presets[b].name;
}
