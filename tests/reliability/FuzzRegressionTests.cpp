#include <gtest/gtest.h>

#include "FuzzChecks.h"

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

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

static juce::MemoryBlock wrapState (const juce::MemoryOutputStream& text)
{
    juce::MemoryBlock state;
    state.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getDataSize());
    state.append (&length, 4);
    state.append (text.getData(), text.getDataSize());
    state.append ("", 1);
    return state;
}

TEST (FuzzRegressions, SavedStateInputs) { replay<brakkorfuzz::StateHarness> ("state", 1); }

TEST (FuzzRegressions, CabinetFileInputs) { replay<brakkorfuzz::CabinetHarness> ("cabinet", 1); }

namespace
{
bool reservesLargeAddressSpace()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
    return __has_feature (address_sanitizer) || __has_feature (thread_sanitizer);
#else
    return false;
#endif
}
} // namespace

// A damaged header that claims a metadata chunk of gigabytes must cost no memory: the address
// space is capped at half a gigabyte above what the program already holds, so such an
// allocation fails, and the framework would then write through a null block.
TEST (FuzzRegressions, CabinetFilesNeedNoMoreMemoryThanTheyHold)
{
    if (reservesLargeAddressSpace())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for an address-space cap";

    brakkorfuzz::CabinetHarness harness;
    std::ifstream statm ("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &old), 0);
    rlimit capped = old;
    capped.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + (512u << 20);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &capped), 0);

    for (const auto& f : keptInputs ("cabinet"))
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        const auto failure = harness.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        EXPECT_TRUE (failure.empty()) << f.getFileName() << ": " << failure;
    }
    setrlimit (RLIMIT_AS, &old);
}

// Too large for the fuzzers' inputs: states nested far deeper than any real one (a damaged or
// hostile project file). The framework's reader and writer recurse per level, so a state of
// thousands of tags is refused as a whole and the parameters keep their values; a few hundred
// still restore.
TEST (FuzzRegressions, DeeplyNestedStatesAreRefusedWithoutOverflow)
{
    struct Case
    {
        int depth;
        const char* open;  // one level
        const char* close;
        bool restored;
    };
    const Case cases[] = {
        { 200000, "<a>", "</a>", false },
        { 3000, "<a>", "</a>", false },
        { 1000, "<a><!-- </a> -->", "</a>", false }, // a comment hides no level
        { 500, "<a>", "</a>", true },
        { 1000, "<a x='/>'/>", "", true }, // wide, not deep
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS><PARAM id=\"dirt\" value=\"12\"/>";
        for (int i = 0; i < c.depth; ++i)
            text << c.open;
        for (int i = 0; i < c.depth; ++i)
            text << c.close;
        text << "</PARAMS>";

        const auto state = wrapState (text);

        BrakkorProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 9u);
        EXPECT_EQ (processor.parameters.getRawParameterValue ("dirt")->load(), c.restored ? 12.0f : 70.0f)
            << c.depth << " x " << c.open;
    }
}

// Small texts on which the framework's reader hangs or stalls (found by the state fuzzer and by
// reading the reader after it): refused, the parameters keep their values; a comment in the same
// place is harmless and the state restores.
TEST (FuzzRegressions, StatesThatStallTheReaderAreRefused)
{
    const std::pair<const char*, bool> cases[] = {
        { "<PARAMS><PARAM id=\"dirt\" value=\"12\"/><?x?>b</PARAMS>", false },
        { "<!DOCTYPE P [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
          "<!ENTITY c \"xxxxxxxxxxxxxxxx\">]><PARAMS><PARAM id=\"dirt\" value=\"12\"/>&a;&a;</PARAMS>", false },
        { "<PARAMS><PARAM id=\"dirt\" value=\"12\" x=\"<!--\"/><?x?>b--></PARAMS>", false },
        { "<PARAMS><PARAM id=\"dirt\" value=\"12\"/><a x=<?x?>b</a></PARAMS>", false },
        { "<PARAMS><PARAM id=\"dirt\" value=\"12\" x=\"&#xFFFFFFFF;\"/></PARAMS>", false },
        { "<PARAMS><PARAM id=\"dirt\" value=\"12\" x=\"&#x41\"/></PARAMS>", false },
        { "<PARAMS><PARAM id=\"dirt\" value=\"12\" x=\"&#65;&#x42;&amp;\"/></PARAMS>", true },
        { "<?xml version=\"1.0\"?><PARAMS><PARAM id=\"dirt\" value=\"12\"/><!-- x -->b</PARAMS>", true },
    };
    for (const auto& [xml, restored] : cases)
    {
        juce::MemoryOutputStream text;
        text << xml;
        const auto state = wrapState (text);
        BrakkorProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.parameters.getRawParameterValue ("dirt")->load(), restored ? 12.0f : 70.0f) << xml;
    }
}

// A repeated attribute is read by its first copy; the next save must write that same value, so
// that saving and restoring the project changes nothing (found by the state fuzzer's round trip).
TEST (FuzzRegressions, RepeatedAttributesSaveWhatIsInEffect)
{
    struct Case
    {
        const char* child;
        const char* id;
        float expected;
    };
    const Case cases[] = {
        { "<PARAM id=\"pres\" value=\"2\" value=\"6\"/>", "pres", 2.0f },
        { "<PARAM id=\"dirt\" id=\"bite\" value=\"5\"/>", "dirt", 5.0f },
        { "<PARAM id=\"dirt\" id=\"bite\" value=\"5\"/>", "bite", 50.0f },
    };
    for (const auto& c : cases)
    {
        juce::MemoryOutputStream text;
        text << "<PARAMS>" << c.child << "</PARAMS>";
        const auto state = wrapState (text);
        BrakkorProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.expected) << c.child;

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        BrakkorProcessor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (reloaded.parameters.getRawParameterValue (c.id)->load(), c.expected) << "after a save: " << c.child;
    }
}
