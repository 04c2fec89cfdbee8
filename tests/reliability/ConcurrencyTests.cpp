#include "engine/ExactCompare.h"
#include <gtest/gtest.h>

#include "ReliabilitySupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace reliability;

namespace
{
// A few seconds by default; BRAKKOR_CONCURRENCY_SECONDS makes the run longer (the thread
// sanitizer job) or shorter.
double runSeconds()
{
    if (const char* s = std::getenv ("BRAKKOR_CONCURRENCY_SECONDS"))
        if (const double v = std::atof (s); v > 0.0)
            return v;
    return 2.0;
}

bool isWellFormedState (const juce::MemoryBlock& saved)
{
    const auto* bytes = static_cast<const juce::uint8*> (saved.getData());
    return saved.getSize() > 9 && std::memcmp (bytes, "VC2!", 4) == 0 && bytes[saved.getSize() - 1] == 0
           && juce::ByteOrder::littleEndianInt (bytes + 4) == saved.getSize() - 9;
}

// A host's audio thread: stereo blocks of 256 samples of a test signal until stop, each counted,
// and counted again when any sample comes out non-finite.
std::thread audioThread (BrakkorProcessor& processor, std::uint64_t seed, std::atomic<bool>& stop,
                         std::atomic<int>& blocks, std::atomic<int>& nonFiniteBlocks)
{
    return std::thread ([&processor, seed, &stop, &blocks, &nonFiniteBlocks]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        SignalSource signal (seed);
        while (! stop.load())
        {
            signal.fill (block, 2, 256, 48000.0);
            processor.processBlock (block, midi);
            if (! allFinite (block, 2, 256))
                nonFiniteBlocks.fetch_add (1);
            blocks.fetch_add (1);
        }
    });
}
} // namespace

// One thread processes blocks as a host's audio thread does while others automate parameters,
// apply factory presets and save and restore state, and the message thread runs its loop (the
// parameter tree is flushed there). Under the thread sanitizer any unsynchronised access between
// these paths is reported; in every build the audio stays finite and each saved state is a
// well-formed block.
TEST (Concurrency, AudioThreadRunsWhileControlsPresetsAndStateChange)
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    ASSERT_TRUE (setLayout (processor, 2));
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 }, automations { 0 }, presets { 0 }, restores { 0 },
        badStates { 0 };

    std::thread audio = audioThread (processor, 1, stop, blocks, nonFiniteBlocks);

    std::thread automation ([&]
    {
        Random rng (2);
        while (! stop.load())
        {
            automate (processor, rng);
            automations.fetch_add (1);
            std::this_thread::yield();
        }
    });

    std::thread presetThread ([&]
    {
        const int count = (int) getFactoryPresets().size();
        for (int i = 0; ! stop.load(); ++i)
        {
            applyFactoryPreset (processor, i % count);
            presets.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread stateThread ([&]
    {
        juce::MemoryBlock saved, older;
        for (int i = 0; ! stop.load(); ++i)
        {
            processor.getStateInformation (saved);
            if (! isWellFormedState (saved))
                badStates.fetch_add (1);
            // Every other round restores an older state, so that values really change.
            const auto& restore = i % 2 == 0 && older.getSize() > 0 ? older : saved;
            processor.setStateInformation (restore.getData(), (int) restore.getSize());
            if (i % 16 == 0)
                older = saved;
            restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // A window reading the meters and the gate's lamp at its frame rate, and putting the clip
    // lamps out, while the audio thread writes them.
    std::atomic<int> meterReads { 0 }, badReadings { 0 };
    std::thread meterThread ([&]
    {
        while (! stop.load())
        {
            for (auto* meter : { &processor.getInputMeter(), &processor.getOutputMeter() })
            {
                const float peak = meter->takePeak(), rms = meter->getRms();
                if (! std::isfinite (peak) || ! std::isfinite (rms) || peak < 0.0f || rms < 0.0f)
                    badReadings.fetch_add (1);
                if (meter->isClipped())
                    meter->clearClip();
            }
            (void) processor.isGateClosing();
            meterReads.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // This thread is the message thread: it dispatches (the tree flush timer among others) until
    // told to stop (a stopped loop does not start again in the same process; a repeated run
    // then only waits).
    const auto end = juce::Time::getMillisecondCounterHiRes() + runSeconds() * 1000.0;
    std::thread stopper ([&]
    {
        while (juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stopper.join();
    while (juce::Time::getMillisecondCounterHiRes() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    stop = true;
    for (auto* t : { &audio, &automation, &presetThread, &stateThread, &meterThread })
        t->join();
    EXPECT_GT (meterReads.load(), 0);
    EXPECT_EQ (badReadings.load(), 0);


    std::cout << "blocks " << blocks << ", automation rounds " << automations << ", presets " << presets
              << ", save/restore rounds " << restores << "\n";
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (presets.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_EQ (badStates.load(), 0);

    // Once the writers have stopped, a save carries exactly the values the audio thread reads:
    // a restore that raced a preset leaves no half-written tree behind.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    BrakkorProcessor other;
    other.setStateInformation (finalState.getData(), (int) finalState.getSize());
    int hostSideDisagreements = 0;
    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        const float live = processor.parameters.getRawParameterValue (ranged->paramID)->load();
        // Within rounding: a skewed range does not map a value through text and back exactly.
        EXPECT_NEAR (other.parameters.getRawParameterValue (ranged->paramID)->load(), live,
                     1.0e-6f * std::max (1.0f, std::abs (live)))
            << ranged->paramID;
        // Two threads writing one parameter at the same moment can leave the parameter object
        // (what the host shows) on the other writer's value than the live one: the framework
        // updates the two one after the other. Reported, not a fault of ours.
        if (! exact::equal (ranged->convertFrom0to1 (ranged->getValue()), live))
            ++hostSideDisagreements;
    }
    std::cout << "parameters whose host-side value lost a simultaneous write: " << hostSideDisagreements << "\n";
}

// Cabinet changes from two threads (a window's choices, a host's save and restore) while the
// audio thread takes each new response and fades to it: under the thread sanitizer the hand-over
// is checked for races; in every build the audio stays finite and nothing leaks (the leak
// detector of the sanitizer build).
TEST (Concurrency, CabinetChangesWhileTheAudioThreadRuns)
{
    BrakkorProcessor processor;
    TempFolder noCabinetFile;
    processor.engine.setCabinetFolder (noCabinetFile.dir);
    ASSERT_TRUE (setLayout (processor, 2));
    processor.prepareToPlay (48000.0, 256);

    const auto fileChoice = [] (double rate, int length) {
        cabinet::FileResponse r;
        r.sampleRate = rate;
        for (int i = 0; i < length; ++i)
            r.samples.push_back (std::exp (-0.004f * (float) i) * (i % 3 == 0 ? 1.0f : -0.4f));
        return CabinetChoice { CabinetChoice::Kind::file, "x.wav", r };
    };
    const CabinetChoice choices[] = { CabinetChoice::builtIn(), fileChoice (96000.0, 2231), {}, fileChoice (44100.0, 300) };

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 }, changes { 0 }, restores { 0 };
    std::thread audio = audioThread (processor, 5, stop, blocks, nonFiniteBlocks);
    std::thread window ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            processor.getCabinetSetting().set (choices[i % 4]);
            changes.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (300 * (i % 7)));
        }
    });
    std::thread host ([&]
    {
        juce::MemoryBlock saved;
        while (! stop.load())
        {
            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::this_thread::sleep_for (std::chrono::milliseconds ((int) (runSeconds() * 1000.0)));
    stop = true;
    for (auto* t : { &audio, &window, &host })
        t->join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (changes.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
}
