// libFuzzer target: arbitrary bytes as the user's "cab.wav", read by the engine's preparation.
#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

namespace
{
brakkorfuzz::CabinetHarness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI framework;
    static brakkorfuzz::CabinetHarness instance;
    harness = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = harness->run (data, size);
    if (! failure.empty())
    {
        std::fprintf (stderr, "cabinet check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
