#include <gtest/gtest.h>

#include "FuzzChecks.h"

// Replays, through the fuzz targets' own checks, every kept input: the seeds in fuzz/corpus and
// every input that once broke a check in fuzz/regressions. A sanitizer build turns a memory or
// undefined-behaviour fault on any of them into a failure here too.
namespace
{
std::vector<juce::File> keptInputs (const char* target)
{
    std::vector<juce::File> files;
    for (const char* kind : { "corpus", "regressions" })
    {
        const juce::File dir (juce::String (BRAKKOR_SOURCE_DIR "/fuzz/") + kind + "/" + target);
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
            if (! f.getFileName().startsWithChar ('.') && f.getFileExtension() != ".md")
                files.push_back (f);
    }
    std::sort (files.begin(), files.end());
    return files;
}

template <typename Harness>
void replay (const char* target, std::size_t minimumSeeds)
{
    const auto files = keptInputs (target);
    ASSERT_GE (files.size(), minimumSeeds) << "kept inputs of " << target << " are missing";
    Harness harness;
    for (const auto& f : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        const auto failure = harness.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        EXPECT_TRUE (failure.empty()) << f.getParentDirectory().getFileName() << "/" << f.getFileName() << ": " << failure;
    }
}
} // namespace

TEST (FuzzRegressions, SavedStateInputs) { replay<brakkorfuzz::StateHarness> ("state", 1); }

TEST (FuzzRegressions, CabinetFileInputs) { replay<brakkorfuzz::CabinetHarness> ("cabinet", 1); }
