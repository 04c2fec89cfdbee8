// libFuzzer target: arbitrary bytes handed to setStateInformation, as a host restoring a damaged
// or foreign project would.
#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

namespace
{
brakkorfuzz::StateHarness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: the framework's shutdown must not run after its own statics are gone.
    new juce::ScopedJuceInitialiser_GUI();
    harness = new brakkorfuzz::StateHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = harness->run (data, size);
    if (! failure.empty())
    {
        std::fprintf (stderr, "state check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
