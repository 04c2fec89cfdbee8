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
    // Never destroyed: the framework's shutdown must not run after its own statics are gone.
    new juce::ScopedJuceInitialiser_GUI();
    harness = new brakkorfuzz::CabinetHarness();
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
