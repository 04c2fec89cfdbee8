/*
 * Carries out the preset commands: each does its work on the settings or the preset file first and
 * updates the processor's current preset last, so a returned error leaves the current preset as it
 * was. save, rename and remove act on the file the current preset points to, and so need a user
 * preset to be current. Both loads run inside an undo scope, which makes the whole load one step.
 */
#include "processor/UserPresets.h"
#include "processor/BrakkorProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFile.h"
#include "processor/PresetNames.h"

namespace userpresets
{
namespace
{
// Compares the names itself instead of asking the file system, so "solo" finds a preset saved as
// "Solo" even where case matters. Subfolders are not searched; no match gives an empty File.
juce::File findIn (const juce::File& dir, const juce::String& name)
{
    const auto wanted = name + presetnames::fileExtension;
    for (const auto& file : dir.findChildFiles (juce::File::findFiles, false))
        if (file.getFileName().equalsIgnoreCase (wanted))
            return file;
    return {};
}

// A factory preset, or none, gives an empty File, which the callers test for before they touch the
// disk.
juce::File currentFile (BrakkorProcessor& processor, const juce::File& folder)
{
    const auto& current = processor.getCurrentPreset();
    return current.isUser() ? presetfolder::fileFor (current.getRelativePath(), folder) : juce::File();
}
} // namespace

void loadFactory (BrakkorProcessor& processor, int index)
{
    const auto& presets = getFactoryPresets();
    // An index out of range returns before the scope opens, so nothing is applied or recorded.
    if (index < 0 || index >= (int) presets.size())
        return;
    // The scope closes after setFactory has run, so the step's closing moment is taken with the
    // new preset already current.
    const UndoHistory::Scope step (processor.getUndoHistory());
    applyFactoryPreset (processor, index);
    processor.getCurrentPreset().setFactory (presets[(size_t) index].name);
}

juce::String load (BrakkorProcessor& processor, const presetfolder::Entry& entry, const juce::File& folder)
{
    // The file is read in full before the scope opens: a refused one returns its error with no
    // setting moved.
    const auto contents = presetfile::read (entry.file, processor);
    if (contents.error.isNotEmpty())
        return contents.error;
    const UndoHistory::Scope step (processor.getUndoHistory());
    presetfile::apply (processor, contents.settings);
    processor.getCurrentPreset().setUser (contents.name, presetfolder::relativePathOf (entry.file, folder));
    return {};
}

juce::File findExisting (const juce::String& name, const juce::File& folder) { return findIn (folder, name); }

juce::String saveAs (BrakkorProcessor& processor, const juce::String& name, const juce::File& folder)
{
    // The name is checked before it becomes part of a file name.
    if (auto why = presetnames::whyInvalid (name); why.isNotEmpty())
        return why;

    const auto target = folder.getChildFile (name + presetnames::fileExtension);
    // Looked up before saving: afterwards the search could come upon the newly written file
    // instead of the older one with different case.
    const auto existing = findExisting (name, folder);
    // Saving comes before the delete below, so a failed save does not cost the player the older
    // preset.
    if (auto error = presetfile::save (processor, target, name); error.isNotEmpty())
        return error;
    // "solo" replaces "Solo": one preset of a name, as on a file system that ignores case. Where
    // names ignore case (Windows) the two are one file, which the framework's comparison knows.
    if (existing != juce::File() && existing != target)
        existing.deleteFile();

    processor.getCurrentPreset().setUser (name, presetfolder::relativePathOf (target, folder));
    return {};
}

juce::String save (BrakkorProcessor& processor, const juce::File& folder)
{
    auto& current = processor.getCurrentPreset();
    const auto file = currentFile (processor, folder);
    if (file == juce::File())
        return "The settings come from no user preset; use Save Preset As.";
    if (auto error = presetfile::save (processor, file, current.getName()); error.isNotEmpty())
        return error;
    current.setUser (current.getName(), current.getRelativePath());
    return {};
}

juce::String rename (BrakkorProcessor& processor, const juce::String& newName, const juce::File& folder)
{
    auto& current = processor.getCurrentPreset();
    const auto file = currentFile (processor, folder);
    if (file == juce::File())
        return "Only a user preset can be renamed.";
    if (auto why = presetnames::whyInvalid (newName); why.isNotEmpty())
        return why;
    if (! file.existsAsFile())
        return "\"" + file.getFileName() + "\" is no longer in the preset folder.";

    const auto target = file.getSiblingFile (newName + presetnames::fileExtension);
    // Finding the file itself is no clash, which lets "solo" be renamed to "Solo".
    if (const auto other = findIn (file.getParentDirectory(), newName); other != juce::File() && other != file)
        return "A preset named \"" + newName + "\" already exists.";

    // The name inside the file follows; a file the reader refuses keeps its contents as they are.
    juce::String unreadable;
    const auto document = presetfile::readDocument (file, unreadable);
    if (auto xml = document.isValid() ? document.createXml() : nullptr)
    {
        xml->setAttribute ("name", newName);
        // The name inside is written while the file still has its old file name; if that fails,
        // the rename ends here with the file not moved.
        if (auto error = presetfile::writeFileSafely (file, xml->toString()); error.isNotEmpty())
            return error;
    }
    // The framework's move handles a change of case alone where names ignore case.
    if (target.getFileName() != file.getFileName() && ! file.moveFileTo (target))
        return "\"" + file.getFileName() + "\" cannot be renamed.";

    // The path changes along with the name, because the next save, rename or remove finds the file
    // through it.
    current.renameTo (newName, presetfolder::relativePathOf (target, folder));
    return {};
}

juce::String remove (BrakkorProcessor& processor, const juce::File& folder)
{
    const auto file = currentFile (processor, folder);
    if (file == juce::File())
        return "Only a user preset can be deleted.";
    // A file that is already gone counts as deleted, so the current preset is still cleared and
    // does not go on pointing to it.
    if (file.existsAsFile() && ! file.deleteFile())
        return "\"" + file.getFileName() + "\" cannot be deleted.";
    processor.getCurrentPreset().clear();
    return {};
}
} // namespace userpresets
