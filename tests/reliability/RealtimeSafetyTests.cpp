#include "engine/ExactCompare.h"
#include <gtest/gtest.h>

#include "ReliabilitySupport.h"

#include "processor/MidiStream.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// The audio path must not allocate. This program counts every operator new made while a block
// is processed on the counting thread; in the real-time sanitizer build the same blocks run with
// processBlock, RigEngine::process and setParameters marked nonblocking, so that any allocation,
// lock or blocking system call underneath them stops the program.
namespace
{
thread_local bool counting = false;
std::atomic<int> allocationsWhileCounting { 0 };

struct CountAllocations
{
    CountAllocations() { counting = true; }
    ~CountAllocations() { counting = false; }
};
} // namespace

// Kept out of line, both sides: with one of them inlined GCC sees malloc's pointer reach
// operator delete, or operator new's reach free(), and warns of a mismatch that is not there.
#if defined (__GNUC__)
 #define BRAKKOR_ALLOC_NOINLINE __attribute__ ((noinline))
#else
 #define BRAKKOR_ALLOC_NOINLINE
#endif
BRAKKOR_ALLOC_NOINLINE void* operator new (std::size_t size)
{
    if (counting)
        allocationsWhileCounting.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
BRAKKOR_ALLOC_NOINLINE void* operator new[] (std::size_t size) { return operator new (size); }
BRAKKOR_ALLOC_NOINLINE void operator delete (void* p) noexcept { std::free (p); }
BRAKKOR_ALLOC_NOINLINE void operator delete[] (void* p) noexcept { std::free (p); }
BRAKKOR_ALLOC_NOINLINE void operator delete (void* p, std::size_t) noexcept { std::free (p); }
BRAKKOR_ALLOC_NOINLINE void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace reliability;

namespace
{
struct Setting
{
    const char* id;
    float value;
};

struct EffectCase
{
    const char* name;
    std::vector<Setting> settings;
    bool sidechain = false;
    quality::Settings quality {}; // the host goes offline half way
};

void PrintTo (const EffectCase& c, std::ostream* os) { *os << c.name; }

class RealtimePath : public ::testing::TestWithParam<EffectCase>
{
};
} // namespace

// The counter itself: an allocation inside the scope is seen, so a zero below means something.
TEST (RealtimePathGuard, CountsAnAllocationInsideTheScope)
{
    const auto before = allocationsWhileCounting.load();
    {
        CountAllocations scope;
        auto* p = new std::vector<int> (3);
        delete p;
    }
    EXPECT_GE (allocationsWhileCounting.load() - before, 1);
}

#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
// In the real-time sanitizer build: the checker is really watching the marked functions, so the
// silence of the tests below is a finding and not a build without the checker.
TEST (RealtimePathGuard, SanitizerStopsAnAllocationInAMarkedFunction)
{
    const auto allocate = []() BRAKKOR_NONBLOCKING { delete new std::vector<float> (16); };
    EXPECT_DEATH (allocate(), "RealtimeSanitizer");
}
 #endif
#endif

// Every effect alone and all of them, while the host automates every parameter on every block
// (body, presence and cabinet trim among them, so the tone filters are redesigned) and switches
// the bypass now and then: no block allocates, and the output stays finite.
TEST_P (RealtimePath, BlocksAllocateNothingWhileControlsMove)
{
    const auto& c = GetParam();
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    ASSERT_TRUE (setLayout (processor, 2, c.sidechain));
    processor.setQualitySettings (c.quality);
    // A host whose transport plays and moves on every block.
    FakePlayHead head;
    head.bpm = 133.0;
    head.ppq = 0.0;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 512);
    for (const auto& s : c.settings)
        setParameter (processor, s.id, s.value);

    juce::AudioBuffer<float> block (c.sidechain ? 4 : 2, 512);
    juce::MidiBuffer midi;
    SignalSource signal (21, true);
    Random rng (5);
    const auto before = allocationsWhileCounting.load();

    for (int k = 0; k < 200; ++k)
    {
        const int n = k % 3 == 0 ? 512 : 1 + rng.below (512);
        block.setSize (block.getNumChannels(), n, false, false, true);
        signal.fill (block, block.getNumChannels(), n, 48000.0);
        if (k % 2 == 1)
        {
            automate (processor, rng);
            for (const auto& s : c.settings) // keep the case's switches on
                if (exact::equal (s.value, 1.0f))
                    setParameter (processor, s.id, 1.0f);
        }
        for (const char* id : { "body", "pres", "cab" })
            setParameter (processor, id, rng.between (-6.0f, 6.0f));
        *head.ppq += n / 48000.0 * 133.0 / 60.0;
        processor.setNonRealtime (k >= 100);
        if (k % 9 == 4) // the bypass switched, its crossfade running over the next blocks
        {
            auto* bypass = processor.getBypassParameter();
            bypass->setValueNotifyingHost (bypass->get() ? 0.0f : 1.0f);
        }
        {
            CountAllocations scope;
            processor.processBlock (block, midi);
        }
        ASSERT_TRUE (allFinite (block, 2, n)) << "block " << k;
    }
    processor.setPlayHead (nullptr);
    EXPECT_EQ (allocationsWhileCounting.load() - before, 0) << "allocations inside processBlock";
}

INSTANTIATE_TEST_SUITE_P (
    Reliability, RealtimePath,
    ::testing::Values (
        EffectCase { "defaults", {} },
        EffectCase { "grit", { { "griton", 1.0f }, { "gritdrv", 90.0f } } },
        EffectCase { "filterLowPass", { { "filton", 1.0f }, { "fmode", 0.0f }, { "fenv", 80.0f } } },
        EffectCase { "filterBandPass", { { "filton", 1.0f }, { "fmode", 1.0f }, { "freso", 95.0f } } },
        EffectCase { "filterHighPass", { { "filton", 1.0f }, { "fmode", 2.0f }, { "fenv", -80.0f } } },
        EffectCase { "octave", { { "octon", 1.0f }, { "octsub", 80.0f }, { "octup", 80.0f } } },
        EffectCase { "chorus", { { "choron", 1.0f }, { "chormix", 90.0f } } },
        EffectCase { "phaser", { { "phason", 1.0f }, { "phasmix", 90.0f } } },
        EffectCase { "inputTrimAndGate", { { "input", 18.0f }, { "gatethr", -30.0f }, { "gaterel", 40.0f } } },
        EffectCase { "tempoPump", { { "pump", 90.0f }, { "div", 3.0f } } },
        EffectCase { "sidechainPump", { { "pump", 90.0f }, { "scext", 1.0f } }, true },
        EffectCase { "everything", { { "griton", 1.0f }, { "filton", 1.0f }, { "octon", 1.0f }, { "choron", 1.0f },
                                     { "phason", 1.0f }, { "pump", 50.0f }, { "monolow", 1.0f } } },
        EffectCase { "oversampledLowLatency", { { "griton", 1.0f }, { "pump", 90.0f }, { "scext", 1.0f } }, true,
                     { 2, 4, quality::Filters::lowLatency } },
        EffectCase { "oversampledLinearPhase", { { "octon", 1.0f }, { "choron", 1.0f } }, false,
                     { 8, 1, quality::Filters::linearPhase } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Each factory sound, applied between blocks as the preset menu does.
TEST (RealtimePathPresets, FactoryPresetsAllocateNothing)
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    SignalSource signal (8);
    const auto before = allocationsWhileCounting.load();

    for (int preset = 0; preset < (int) getFactoryPresets().size(); ++preset)
    {
        applyFactoryPreset (processor, preset);
        for (int k = 0; k < 20; ++k)
        {
            signal.fill (block, 2, 256, 44100.0);
            {
                CountAllocations scope;
                processor.processBlock (block, midi);
            }
            ASSERT_TRUE (allFinite (block, 2, 256)) << getFactoryPresets()[(size_t) preset].name;
        }
    }
    EXPECT_EQ (allocationsWhileCounting.load() - before, 0);
}

// The standalone program's JACK MIDI callback only queues each event's bytes, on the JACK
// process thread, while the message thread reads them: no allocation there, every event whole
// and in order.
TEST (RealtimePathMidi, QueueingMidiEventsAllocatesNothing)
{
    constexpr int numEvents = 20000;
    MidiByteQueue queue;
    int allocations = -1;
    std::thread audioThread ([&] {
        const auto before = allocationsWhileCounting.load();
        for (int i = 0; i < numEvents; ++i)
        {
            const std::uint8_t event[] = { 0xb0, (std::uint8_t) (i % 120), (std::uint8_t) (i % 128) };
            CountAllocations scope;
            while (! queue.push (event, 3))
                std::this_thread::yield(); // full: the reader catches up, as a JACK client would drop
        }
        allocations = allocationsWhileCounting.load() - before;
    });

    int received = 0, broken = 0;
    std::uint8_t bytes[MidiByteQueue::maxEventSize];
    while (received < numEvents)
    {
        const int n = queue.pop (bytes);
        if (n == 0)
        {
            std::this_thread::yield();
            continue;
        }
        if (n != 3 || bytes[0] != 0xb0 || bytes[1] != received % 120 || bytes[2] != received % 128)
            ++broken;
        ++received;
    }
    audioThread.join();
    EXPECT_EQ (broken, 0);
    EXPECT_EQ (allocations, 0);
}

// The cabinet FIR driven through the engine directly, with a response read from a file at
// another rate, mono and stereo.
TEST (RealtimePathCabinet, CabinetStageAllocatesNothing)
{
    TempFolder folder;
    juce::AudioBuffer<float> ir (1, 3000);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, std::exp (-0.003f * (float) i) * (i % 2 == 0 ? 1.0f : -0.5f));
    {
        auto stream = std::make_unique<juce::FileOutputStream> (folder.dir.getChildFile ("cab.wav"));
        ASSERT_TRUE (stream->openedOk());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 96000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

    RigEngine engine;
    engine.setCabinetFolder (folder.dir);
    engine.prepare (48000.0, 512, 2);
    ASSERT_EQ (engine.getCabinetFir().getState().response.size(), 1024u);

    RigParams params;
    params.useCabinetIR = true;
    juce::AudioBuffer<float> block (2, 512);
    SignalSource signal (3);
    Random rng (4);
    const auto before = allocationsWhileCounting.load();
    for (int k = 0; k < 60; ++k)
    {
        const int channels = k % 2 == 0 ? 2 : 1;
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, 512);
        signal.fill (view, channels, 512, 48000.0);
        params.cabTrim = rng.between (0.25f, 4.0f);
        {
            CountAllocations scope;
            juce::ScopedNoDenormals noDenormals;
            engine.setParameters (params);
            engine.process (view, nullptr);
        }
        ASSERT_TRUE (allFinite (view, channels, 512));
    }
    EXPECT_EQ (allocationsWhileCounting.load() - before, 0);
}

// Cabinet choices changed between blocks, during fades and after them: the blocks that take each
// new response over neither allocate nor (under the real-time sanitizer) free or lock.
TEST (RealtimePathCabinet, ChangesOfTheChoiceAllocateNothing)
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    processor.prepareToPlay (48000.0, 256);
    cabinet::FileResponse response;
    response.sampleRate = 96000.0;
    for (int i = 0; i < 2231; ++i)
        response.samples.push_back (std::exp (-0.003f * (float) i) * (i % 2 == 0 ? 1.0f : -0.5f));
    const CabinetChoice choices[] = { CabinetChoice::builtIn(), { CabinetChoice::Kind::file, "a.wav", response }, {} };

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    SignalSource signal (6);
    const auto before = allocationsWhileCounting.load();
    for (int k = 0; k < 90; ++k)
    {
        if (k % (k < 45 ? 2 : 6) == 0)
            processor.getCabinetSetting().set (choices[(k / 2) % 3]);
        signal.fill (block, 2, 256, 48000.0);
        {
            CountAllocations scope;
            processor.processBlock (block, midi);
        }
        ASSERT_TRUE (allFinite (block, 2, 256));
    }
    EXPECT_EQ (allocationsWhileCounting.load() - before, 0);
}

#if BRAKKOR_TEST_LV2_SHELL
 #include "Lv2Shell.h"

 #include <lv2/buf-size/buf-size.h>
 #include <lv2/options/options.h>

 #include <map>
 #include <string>


// The LV2 plug-in applies the host's control values on the audio thread, in its run: that too
// must not allocate, whatever the host moves.
TEST (RealtimePathLv2, RunAllocatesNothingWhileTheHostMovesControls)
{
    using namespace lv2shell;
    static std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { nullptr, [] (LV2_URID_Map_Handle, const char* uri) -> LV2_URID {
                          return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second; } };
    int32_t maxBlock = 512;
    LV2_Options_Option options[] = { { LV2_OPTIONS_INSTANCE, 0, map.map (nullptr, LV2_BUF_SIZE__maxBlockLength),
                                       sizeof (int32_t), map.map (nullptr, LV2_ATOM__Int), &maxBlock },
                                     { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, nullptr };
    const auto* d = lv2_descriptor (0);
    LV2_Handle plugin = d->instantiate (d, 48000.0, "", features);
    ASSERT_NE (plugin, nullptr);

    std::vector<std::vector<float>> audio (6, std::vector<float> (1024, 0.0f));
    for (uint32_t p = audioIn1; p <= audioOut2; ++p)
        d->connect_port (plugin, p, audio[p].data());
    std::array<float, parametertable::numParameters> controls {};
    for (int i = 0; i < parametertable::numParameters; ++i)
    {
        controls[(size_t) i] = parametertable::rows[i].defaultValue;
        d->connect_port (plugin, firstParameterPort + (uint32_t) i, &controls[(size_t) i]);
    }
    for (int i = 0; i < parametertable::numParameters; ++i)
        if (std::string (parametertable::rows[i].id) == "scext")
            controls[(size_t) i] = 1.0f; // the sidechain is fed below
    std::vector<uint64_t> events (512, 0);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (events.data());
    d->connect_port (plugin, eventsIn, events.data());
    d->activate (plugin);

    Random rng (9);
    const auto before = allocationsWhileCounting.load();
    for (int k = 0; k < 200; ++k)
    {
        const uint32_t n = k % 3 == 0 ? 1024 : 1 + (uint32_t) rng.below (1024); // longer than announced too
        for (uint32_t p = audioIn1; p <= sidechainIn2; ++p)
            for (uint32_t i = 0; i < n; ++i)
                audio[p][i] = rng.between (-1.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
        {
            const auto i = (size_t) rng.below (parametertable::numParameters);
            controls[i] = rng.between (-200.0f, 9000.0f);
        }
        seq->atom.type = map.map (nullptr, LV2_ATOM__Sequence);
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        {
            CountAllocations scope;
            d->run (plugin, n);
        }
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE (std::isfinite (audio[audioOut1][i]) && std::isfinite (audio[audioOut2][i])) << "block " << k;
    }
    EXPECT_EQ (allocationsWhileCounting.load() - before, 0) << "allocations inside run";
    d->cleanup (plugin);
}
#endif
