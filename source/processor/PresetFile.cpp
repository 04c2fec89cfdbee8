#include "processor/PresetFile.h"
#include "processor/BrakkorProcessor.h"
#include "processor/LiveValues.h"
#include "processor/SavedState.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace presetfile
{
namespace
{
#ifndef JucePlugin_VersionString
 #define JucePlugin_VersionString "1.0.0"
#endif

// The shortest text that reads back as the same float: "65", "12.3", "1.4".
juce::String plainText (float value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

// The file holds each value in the shortest text that gives back its float; read as a double
// first, a value could round twice and land one float away. Other text goes the way a
// restored state takes it.
float readValue (const juce::var& value)
{
    const auto text = value.toString().trim().toStdString();
    float result = 0.0f;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), result);
    if (error == std::errc() && end == text.data() + text.size())
        return result;
    return (float) value;
}

juce::String describe (const juce::File& file) { return "\"" + file.getFileName() + "\""; }

// Puts `from` in place of `to` in one step; the framework's own move deletes the target first,
// which loses it if the move then fails.
juce::String replaceFile (const juce::File& from, const juce::File& to)
{
   #if JUCE_WINDOWS
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return "the file could not be replaced (error " + juce::String ((int) GetLastError()) + ")";
   #else
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return {};
    return std::strerror (errno);
   #endif
}

// The bytes reach the disk before the rename, so that a power cut cannot leave an empty file
// under the preset's name.
bool syncToDisk (const juce::File& file)
{
   #if JUCE_WINDOWS
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers (handle) != 0;
    CloseHandle (handle);
    return ok;
   #else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
   #endif
}

// Wraps the file's text in the saved state's envelope, so that the one guarded reader decides.
juce::MemoryBlock asSavedState (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) savedstate::envelopeMagic);
    out.writeInt ((int) text.getSize());
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

juce::String createDocument (BrakkorProcessor& processor, const juce::String& name)
{
    juce::XmlElement root (rootType);
    root.setAttribute ("name", name);
    root.setAttribute ("product", productName);
    root.setAttribute ("version", JucePlugin_VersionString);

    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (auto* live = processor.parameters.getRawParameterValue (ranged->paramID))
            {
                auto* child = root.createNewChildElement ("PARAM");
                child->setAttribute ("id", ranged->paramID);
                child->setAttribute ("value", plainText (live->load()));
            }

    return root.toString();
}

juce::String writeFileSafely (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "The folder " + folder.getFullPathName().quoted() + " cannot be created.";
    if (target.isDirectory())
        return describe (target) + " is a folder.";

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
            return "The file " + describe (target) + " cannot be written: " + out.getStatus().getErrorMessage();
        const bool written = out.writeText (text, false, false, "\n");
        out.flush();
        if (! written || out.getStatus().failed())
            return "The file " + describe (target) + " cannot be written (is the disk full?).";
    }
    if (! syncToDisk (temporary.getFile()))
        return "The file " + describe (target) + " cannot be written (is the disk full?).";

    if (auto reason = replaceFile (temporary.getFile(), target); reason.isNotEmpty())
        return "The file " + describe (target) + " cannot be replaced: " + reason;
    return {};
}

juce::String save (BrakkorProcessor& processor, const juce::File& target, const juce::String& name)
{
    return writeFileSafely (target, createDocument (processor, name));
}

juce::ValueTree readDocument (const juce::File& file, juce::String& error)
{
    const auto refuse = [&] (const juce::String& why) {
        error = describe (file) + " " + why;
        return juce::ValueTree();
    };

    if (! file.existsAsFile())
        return refuse ("does not exist.");
    const auto size = file.getSize();
    if (size == 0)
        return refuse ("is empty.");
    if (size > maxFileBytes)
        return refuse ("is too large to be a preset.");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return refuse ("cannot be read.");

    const auto block = asSavedState (bytes);
    auto tree = savedstate::readSavedState (block.getData(), (int) block.getSize());
    if (! tree.isValid())
        return refuse ("is damaged: it is not a readable preset.");
    if (! tree.hasType (rootType))
        return refuse ("is not a Brakkor preset.");
    // The reader makes what it can of a document cut short, which would load as a preset with
    // settings missing; a whole one ends with its root's closing tag.
    if (! bytes.toString().trimEnd().endsWith ("</" + juce::String (rootType) + ">"))
        return refuse ("is damaged or cut short: it is not a whole preset.");
    if (tree.getProperty ("product").toString() != productName)
        return refuse ("is not a Brakkor preset.");
    error = {};
    return tree;
}

Contents read (const juce::File& file, BrakkorProcessor& processor)
{
    juce::String error;
    const auto tree = readDocument (file, error);
    if (! tree.isValid())
        return { {}, {}, error };

    juce::ValueTree settings ("PARAMS");
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && processor.parameters.getParameter (child.getProperty ("id").toString()) != nullptr)
            settings.appendChild (child.createCopy(), nullptr);
    if (settings.getNumChildren() == 0)
        return { {}, {}, describe (file) + " names no Brakkor setting." };

    // The file's name is the preset's: a copy renamed by hand is found and shown by its new name.
    return { file.getFileNameWithoutExtension(), settings, {} };
}

void apply (BrakkorProcessor& processor, const juce::ValueTree& settings)
{
    juce::Array<juce::RangedAudioParameter*> params;
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            params.add (ranged);

    for (auto* param : params)
        param->beginChangeGesture();

    for (auto* param : params)
    {
        // As a restored state: the last child for an id is the one in effect.
        juce::ValueTree child;
        for (int i = settings.getNumChildren(); --i >= 0 && ! child.isValid();)
            if (settings.getChild (i).getProperty ("id").toString() == param->paramID)
                child = settings.getChild (i);

        float wanted = param->convertFrom0to1 (param->getDefaultValue());
        if (child.isValid() && child.hasProperty ("value"))
            if (const auto value = readValue (child.getProperty ("value")); ! std::isnan (value))
                wanted = value;

        param->setValueNotifyingHost (livevalues::normalisedValueFor (*param, wanted));
    }

    for (auto* param : params)
        param->endChangeGesture();
}
} // namespace presetfile
