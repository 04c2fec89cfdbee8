// Writes each factory preset as a VST3 preset file ("NAME.vstpreset") into one folder, where VST3
// hosts list them by file name beside their own presets:
//
//   make-vstpresets OUT_DIR
//
// Each file holds what the plug-in's component saves after the preset was picked in its own menu
// (the settings and the current preset's name),
// in the preset file layout every VST3 host reads: the header ("VST3", version 1, the component's
// class id as 32 hexadecimal digits, the offset of the chunk list), the component state, and the
// chunk list naming it ("Comp"). The same build always writes the same bytes.

#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/UserPresets.h"

#include <cstdio>

namespace
{
// The class id of the plug-in's audio component as the framework's VST3 wrapper derives it from
// the manufacturer and plug-in codes, written as a host writes it into a preset.
juce::String componentClassId()
{
    return juce::String::formatted ("ABCDEF019182FAEB%08X%08X", (unsigned) JucePlugin_ManufacturerCode,
                                    (unsigned) JucePlugin_PluginCode);
}

juce::MemoryBlock presetFile (const juce::MemoryBlock& componentState)
{
    const auto classId = componentClassId();
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    const auto stateOffset = (juce::int64) out.getPosition() + 8;
    out.writeInt64 (stateOffset + (juce::int64) componentState.getSize());
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (stateOffset);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "make-vstpresets: %s\n", message.toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: make-vstpresets OUT_DIR");

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    const auto& presets = getFactoryPresets();
    juce::StringArray names;
    for (const auto& preset : presets)
        names.add (juce::String::fromUTF8 (preset.name) + ".vstpreset");

    // A preset renamed or dropped by a later build must not stay behind.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        if (! names.contains (old.getFileName()))
            old.deleteFile();

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        BrakkorProcessor processor;
        // As the menu loads it: the settings and the preset's name, which the window shows.
        userpresets::loadFactory (processor, i);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // Written beside the target and moved over it, so a host never reads half a file.
        const auto target = folder.getChildFile (names[i]);
        const auto partial = target.getSiblingFile ("." + target.getFileName() + ".partial");
        const auto file = presetFile (state);
        if (! partial.replaceWithData (file.getData(), file.getSize())
            || ! partial.moveFileTo (target))
        {
            partial.deleteFile();
            return fail ("cannot write " + target.getFullPathName());
        }
    }
    return 0;
}
