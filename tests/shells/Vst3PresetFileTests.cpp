// The factory presets as VST3 preset files: the published layout read back by its own reader
// here, then each file loaded into the module by the framework's host through the VST3 SDK's
// preset reader (which also checks the class id against the module's component).

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/ParameterTable.h"

using namespace brakkor::testing;

namespace
{
// The names of the plug-in's own preset menu, in its order.
const char* const menuNames[] = { "Init", "Clean Sub", "SVT Growl", "The Brakkor", "Royal",
                                  "Dance-Punk Wall", "Wah Punk", "Synth Bass", "Fizz Riot" };

juce::File presetFolder() { return juce::File (BRAKKOR_VST3_PRESET_DIR); }
juce::File vst3Bundle() { return juce::File (BRAKKOR_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory(); }

struct Chunk
{
    juce::String id;
    juce::int64 offset = 0, size = 0;
};

// The file as the layout describes it; empty chunks and a message when it does not follow it.
struct PresetLayout
{
    juce::String error, classId;
    std::vector<Chunk> chunks;

    explicit PresetLayout (const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream in (data, false);
        auto id = [&in] { char c[4] {}; in.read (c, 4); return juce::String (c, 4); };
        if (data.getSize() < 48 || id() != "VST3" || in.readInt() != 1)
        {
            error = "no VST3 preset header";
            return;
        }
        char cid[32];
        in.read (cid, 32);
        classId = juce::String (cid, 32);
        const auto listOffset = in.readInt64();
        if (listOffset < 48 || listOffset + 8 > (juce::int64) data.getSize() || ! in.setPosition (listOffset) || id() != "List")
        {
            error = "no chunk list at " + juce::String (listOffset);
            return;
        }
        const auto count = in.readInt();
        for (int i = 0; i < count && ! in.isExhausted(); ++i)
        {
            Chunk c;
            c.id = id();
            c.offset = in.readInt64();
            c.size = in.readInt64();
            if (c.offset < 48 || c.size < 0 || c.offset + c.size > listOffset)
                error = c.id + " lies outside the data";
            chunks.push_back (c);
        }
        if ((int) chunks.size() != count || in.getNumBytesRemaining() != 0)
            error = "the chunk list does not end the file";
    }
};

juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

TEST (Vst3PresetFiles, OneFilePerMenuEntryNamedAsInTheMenu)
{
    juce::StringArray found, wanted;
    for (const auto& f : presetFolder().findChildFiles (juce::File::findFiles, false))
        found.add (f.getFileName());
    for (auto* name : menuNames)
        wanted.add (juce::String (name) + ".vstpreset");
    found.sort (false);
    wanted.sort (false);
    EXPECT_EQ (found, wanted);
}

TEST (Vst3PresetFiles, HeaderClassIdAndOneComponentChunk)
{
    for (auto* name : menuNames)
    {
        SCOPED_TRACE (name);
        const auto data = load (presetFolder().getChildFile (juce::String (name) + ".vstpreset"));
        const PresetLayout layout (data);
        ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
        // The component's class id as hosts store it: derived from the manufacturer ("Tdrl") and
        // plug-in ("Brkr") codes, upper-case hexadecimal.
        EXPECT_EQ (layout.classId, "ABCDEF019182FAEB5464726C42726B72");
        ASSERT_EQ (layout.chunks.size(), 1u);
        EXPECT_EQ (layout.chunks[0].id, "Comp");
        EXPECT_EQ (layout.chunks[0].offset, 48);
        const auto* state = static_cast<const char*> (data.getData()) + 48;
        EXPECT_EQ (juce::String (state, 4), "VC2!");
    }
}

// Each file, loaded by the host, gives the module the values the file holds, every one of the 43;
// the files are loaded one after another into one instance, so a value a file left out would show.
TEST (Vst3PresetFiles, TheHostsPresetReaderLoadsEveryValueIntoTheModule)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    const auto& params = instance->getParameters();

    for (auto* name : menuNames)
    {
        SCOPED_TRACE (name);
        const auto data = load (presetFolder().getChildFile (juce::String (name) + ".vstpreset"));
        const PresetLayout layout (data);
        ASSERT_FALSE (layout.chunks.empty());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (static_cast<const char*> (data.getData()) + layout.chunks[0].offset,
                                                                 (int) layout.chunks[0].size);
        ASSERT_NE (xml, nullptr);

        struct PresetSetter : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock& preset;
            bool loaded = false;
            explicit PresetSetter (const juce::MemoryBlock& p) : preset (p) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }
        } setter (data);
        instance->getExtensions (setter);
        ASSERT_TRUE (setter.loaded);
        std::vector<float> wanted;
        for (int i = 0; i < numParameters; ++i)
        {
            const auto& row = parameterTable[i];
            auto* child = xml->getChildByAttribute ("id", row.id);
            ASSERT_NE (child, nullptr) << row.id;
            const auto value = (float) child->getDoubleAttribute ("value");
            juce::NormalisableRange<float> range (row.min, row.max, row.step);
            range.skew = row.skew;
            wanted.push_back (row.kind == Kind::Float ? range.convertTo0to1 (value) : (value - row.min) / (row.max - row.min));
        }
        // The plug-in tells the host of the new values from its message thread after the load, and
        // the host takes them on its own.
        auto arrived = [&] {
            for (int i = 0; i < numParameters; ++i)
                if (std::abs (params[i]->getValue() - wanted[(size_t) i]) > 1e-5f)
                    return false;
            return true;
        };
        for (int turn = 0; turn < 300 && ! arrived(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        for (int i = 0; i < numParameters; ++i)
            EXPECT_NEAR (params[i]->getValue(), wanted[(size_t) i], 1e-5f) << parameterTable[i].id;
    }
}
