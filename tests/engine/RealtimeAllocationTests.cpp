// Its own program: replaces the global allocation functions to count allocations made while the
// audio path runs.

#include "EngineTestSupport.h"
#include "processor/CabinetChoice.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Only the thread that runs the audio path counts: the framework's timer thread starts when it
// likes and allocates as it starts, which a shared flag counted against the block.
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> frees { 0 };

void release (void* p) noexcept
{
    if (counting && p != nullptr)
        frees.fetch_add (1);
    std::free (p);
}

void* allocate (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (counting)
        allocations.fetch_add (1);
    const auto a = std::max ((std::size_t) align, sizeof (void*));
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

using namespace enginetest;

namespace
{
struct Layout
{
    const char* what;
    int channels;
    bool sidechain;
};
} // namespace

// Blocks in which body, presence, cab trim and bite move (so the tone filters are redesigned),
// with every effect, the pump and the transport running, oversampled or not, with the host going
// offline half way (which moves to the offline factor's path): not one allocation on the audio
// path.
TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    // The counter itself sees allocations.
    allocations = 0;
    counting = true;
    auto* probe = new std::vector<float> (16);
    counting = false;
    delete probe;
    ASSERT_GE (allocations.load(), 1);

    const Layout layouts[] = { { "stereo", 2, false }, { "mono", 1, false }, { "stereo with sidechain", 2, true } };
    const quality::Settings qualities[] = { {},
                                            { 2, 0, quality::Filters::lowLatency },
                                            { 4, 8, quality::Filters::linearPhase },
                                            { 8, 1, quality::Filters::lowLatency } };
    for (const auto& l : layouts)
    for (const auto& q : qualities)
    {
        SCOPED_TRACE (testing::Message() << l.what << ", " << q.playing << "x then " << q.offlineFactor() << "x offline, "
                                         << quality::filtersName (q.filters));
        TempFolder folder;
        BrakkorProcessor processor;
        processor.engine.setCabinetFolder (folder.dir);
        ASSERT_TRUE (setLayout (processor, l.channels, l.sidechain));
        processor.setQualitySettings (q);

        for (const auto* id : { "filton", "griton", "octon", "choron", "phason", "scext" })
            setParameter (processor, id, 1.0f);
        setParameter (processor, "pump", 70.0f);
        setParameter (processor, "octup", 50.0f);

        FakePlayHead head;
        head.bpm = 128.0;
        head.playing = true;
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, 512);

        const int width = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        const auto signal = makeTestSignal (width, 512, 48000.0);
        juce::AudioBuffer<float> buffer (width, 512);
        juce::MidiBuffer midi;

        int total = 0;
        for (int block = 0; block < 64; ++block)
        {
            // Parameter changes happen outside the audio path.
            setParameter (processor, "body", -6.0f + (float) (block % 13));
            setParameter (processor, "pres", 6.0f - (float) (block % 11));
            setParameter (processor, "cab", 0.25f + 0.06f * (float) block);
            setParameter (processor, "bite", (float) ((block * 7) % 100));
            head.ppq = block * 512 / 48000.0 * 128.0 / 60.0;
            processor.setNonRealtime (block >= 32);
            buffer.makeCopyOf (signal, true);
            const int size = block % 3 == 0 ? 512 : 100 + block;
            buffer.setSize (width, size, true, false, true);

            allocations = 0;
            counting = true;
            processor.processBlock (buffer, midi);
            counting = false;
            total += allocations.load();
        }
        EXPECT_EQ (total, 0);
        // The tone filters really were redesigned along the way.
        EXPECT_NE (processor.engine.getToneStack().getState().lastBodyDb, 999.0f);
        processor.setPlayHead (nullptr);
    }
}

// Cabinet changes between blocks (on, another response, off, during a fade and after it) are
// prepared on the changing thread: the blocks that take them over neither allocate nor free.
TEST (RealtimeSafety, CabinetChangesNeitherAllocateNorFree)
{
    TempFolder folder;
    juce::AudioBuffer<float> ir (1, 3000);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, std::exp (-0.002f * (float) i) * (i % 2 == 0 ? 1.0f : -0.4f));
    ASSERT_TRUE (writeWav (folder.file ("a.wav"), ir, 96000.0));
    ASSERT_TRUE (writeWav (folder.file ("b.wav"), ir, 44100.0));
    const CabinetChoice choices[] = { CabinetChoice::builtIn(), CabinetChoice::fromFile (folder.file ("a.wav")).choice,
                                      CabinetChoice::fromFile (folder.file ("b.wav")).choice, CabinetChoice() };
    ASSERT_EQ (choices[1].kind, CabinetChoice::Kind::file);
    ASSERT_EQ (choices[2].kind, CabinetChoice::Kind::file);

    BrakkorProcessor processor;
    processor.engine.setCabinetFolder (folder.dir);
    processor.prepareToPlay (48000.0, 256);
    const auto signal = makeTestSignal (2, 256, 48000.0);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int allocated = 0, freed = 0;
    for (int block = 0; block < 200; ++block)
    {
        // Every second block during a fade (20 ms is nearly four blocks), else after one.
        if (block % (block < 100 ? 2 : 7) == 0)
            processor.getCabinetSetting().set (choices[(block / 2) % 4]);
        buffer.makeCopyOf (signal, true);
        allocations = 0;
        frees = 0;
        counting = true;
        processor.processBlock (buffer, midi);
        counting = false;
        allocated += allocations.load();
        freed += frees.load();
        ASSERT_TRUE (allFinite (buffer));
    }
    EXPECT_EQ (allocated, 0);
    EXPECT_EQ (freed, 0);
}

// While the tuner listens the audio thread copies every block into the tap and fades the
// output in and out as muting goes on and off, in plain and in bypassed blocks, with the
// detector draining the tap on another thread at the same time: nothing allocates or frees.
TEST (RealtimeSafety, TunerTapAndMuteNeitherAllocateNorFree)
{
    for (const int channels : { 1, 2 })
    {
        BrakkorProcessor processor;
        TempFolder folder;
        processor.engine.setCabinetFolder (folder.dir);
        ASSERT_TRUE (setLayout (processor, channels));
        processor.prepareToPlay (48000.0, 256);
        auto& tuner = processor.getTuner();
        tuner.startListening();

        std::atomic<bool> done { false };
        std::atomic<int> readings { 0 };
        std::thread detecting ([&] {
            while (! done.load())
            {
                tuner.update ([&] (const tuner::Reading&, double) { readings.fetch_add (1); });
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        const auto signal = makeTestSignal (channels, 256, 48000.0);
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        int allocated = 0, freed = 0;
        for (int block = 0; block < 400; ++block)
        {
            if (block % 37 == 0)
                tuner.setMute (! tuner.getSettings().mute);
            buffer.makeCopyOf (signal, true);
            allocations = 0;
            frees = 0;
            counting = true;
            if (block % 5 == 4)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            counting = false;
            allocated += allocations.load();
            freed += frees.load();
            ASSERT_TRUE (allFinite (buffer));
            if (block % 8 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
        detecting.join();
        tuner.stopListening();
        EXPECT_EQ (allocated, 0);
        EXPECT_EQ (freed, 0);
        EXPECT_GT (readings.load(), 0) << "the detector ran meanwhile";
    }
}

// The in-place designs are the framework's designs, bit for bit.
TEST (RealtimeSafety, InPlaceToneDesignsMatchTheFramework)
{
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    TempFolder folder;
    RigEngine engine;
    engine.setCabinetFolder (folder.dir);
    const auto& tone = engine.getToneStack().getState();

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        engine.prepare (rate, 512, 2);
        for (float bite : { 0.0f, 0.37f, 1.0f })
            for (float trim : { 0.25f, 1.0f, 4.0f })
            {
                RigParams p;
                p.bite = bite;
                p.cabTrim = trim;
                p.bodyDb = -6.0f + 12.0f * bite;
                p.presenceDb = 3.0f * trim - 6.0f;
                engine.setParameters (p);
                juce::AudioBuffer<float> one (2, 1);
                one.clear();
                engine.process (one, nullptr);

                const auto cab = Coeffs::makeLowPass (rate, juce::jlimit (1500.0f, 19000.0f, tone.cabHz), 0.9f);
                const auto body = Coeffs::makePeakFilter (rate, 95.0f, 0.8f, std::pow (10.0f, tone.bodyDb / 20.0f));
                const auto pres = Coeffs::makePeakFilter (rate, 900.0f, 0.7f, std::pow (10.0f, tone.presenceDb / 20.0f));
                EXPECT_EQ (tone.cabFilter[1].coefficients->coefficients, cab->coefficients) << rate << " " << bite << " " << trim;
                EXPECT_EQ (tone.bodyFilter[1].coefficients->coefficients, body->coefficients);
                EXPECT_EQ (tone.presenceFilter[0].coefficients->coefficients, pres->coefficients);
                EXPECT_EQ (tone.lastCabHz, tone.cabHz); // unclamped, even when the design is clamped
            }
    }
}

TEST (RealtimeSafety, EveryMoveOfAToneControlIsBuilt)
{
    // A design that waited for moves to add up would stay short of a control that stops.
    TempFolder folder;
    RigEngine engine;
    engine.setCabinetFolder (folder.dir);
    const auto& tone = engine.getToneStack().getState();
    engine.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> one (2, 1);

    const auto step = [&] (float body, float cabTrim) {
        RigParams p;
        p.dirt = 0.0f; // no drive law on the body
        p.bodyDb = body;
        p.cabTrim = cabTrim;
        engine.setParameters (p);
        one.clear();
        engine.process (one, nullptr);
    };
    step (1.0f, 1.0f);
    ASSERT_EQ (tone.lastBodyDb, 1.0f);
    const auto bodyBefore = tone.bodyFilter[0].coefficients->coefficients;
    step (1.04f, 1.0f + 0.9f / 3450.0f); // 0.04 dB and 0.9 Hz
    EXPECT_EQ (tone.lastBodyDb, 1.04f);
    EXPECT_EQ (tone.lastCabHz, tone.cabHz);
    EXPECT_NE (tone.bodyFilter[0].coefficients->coefficients, bodyBefore);
    const auto body = juce::dsp::IIR::Coefficients<float>::makePeakFilter (48000.0, 95.0f, 0.8f, std::pow (10.0f, 1.04f / 20.0f));
    EXPECT_EQ (tone.bodyFilter[1].coefficients->coefficients, body->coefficients);
    const auto cab = juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, tone.cabHz, 0.9f);
    EXPECT_EQ (tone.cabFilter[0].coefficients->coefficients, cab->coefficients);
}
