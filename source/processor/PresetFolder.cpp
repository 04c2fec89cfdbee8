/*
 * Turns a folder on disk into a sorted tree of presets and looks presets up in it. list() walks
 * the directories through the recursive fill(), flatten() lays the tree out as one vector, and
 * find() searches that vector. Nothing is cached, so each lookup scans the disk again and sees
 * files as they are at that moment. relativePathOf() and fileFor() are the two directions between
 * a file and its '/'-joined path.
 */
#include "processor/PresetFolder.h"
#include "processor/PresetNames.h"

#include <algorithm>
#include <optional>

namespace presetfolder
{
namespace
{
// Deep enough for any filing; a loop of links ends here too.
constexpr int maxDepth = 8;

// Case aside, and "Take 2" before "Take 10"; names that differ only in case keep one order.
bool byName (const juce::String& a, const juce::String& b)
{
    // std::sort does not keep the order of equal elements, so "solo" and "Solo" need the second,
    // case-sensitive comparison to settle which comes first.
    const auto order = a.compareNatural (b, false);
    return order != 0 ? order < 0 : a.compare (b) < 0;
}

void fill (Listing& listing, const juce::File& dir, const juce::File& top, int depth)
{
    for (const auto& child : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto fileName = child.getFileName();
        if (child.isDirectory())
        {
            // The top folder is depth 0 and a folder found at depth 7 is still entered, so presets
            // up to eight folders below the top are listed and anything deeper is not.
            if (depth >= maxDepth || ! presetnames::isValid (fileName))
                continue;
            Listing sub;
            sub.name = fileName;
            fill (sub, child, top, depth + 1);
            // Tested after the recursion, so a folder that holds nothing but empty folders is
            // dropped as well.
            if (! sub.isEmpty())
                listing.folders.push_back (std::move (sub));
        }
        else if (fileName.endsWithIgnoreCase (presetnames::fileExtension))
        {
            // A file called just ".brakkorpreset" gets an empty name here, which isValid refuses.
            const auto name = child.getFileNameWithoutExtension();
            if (presetnames::isValid (name) && child.hasFileExtension (presetnames::fileExtension))
                listing.presets.push_back ({ name, relativePathOf (child, top), child });
        }
    }

    std::sort (listing.folders.begin(), listing.folders.end(),
               [] (const Listing& a, const Listing& b) { return byName (a.name, b.name); });
    std::sort (listing.presets.begin(), listing.presets.end(),
               [] (const Entry& a, const Entry& b) { return byName (a.name, b.name); });
}

void collect (const Listing& listing, std::vector<Entry>& out)
{
    for (const auto& folder : listing.folders)
        collect (folder, out);
    // A folder's own presets follow those of its sub-folders. Both the stepping order and the
    // match that find() picks by name alone depend on this.
    out.insert (out.end(), listing.presets.begin(), listing.presets.end());
}
} // namespace

juce::File getFolder()
{
    const auto fromVariable = [] (const char* name) -> juce::File {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        // A relative path would depend on where the program was started.
        return juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
    };

    // The empty File stands for "no usable path", so an override that is not absolute is passed
    // over and the usual place is taken.
    if (auto overridden = fromVariable (overrideVariable); overridden != juce::File())
        return overridden;

   #if JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); // %APPDATA%
   #else
    auto base = fromVariable ("XDG_DATA_HOME");
    if (base == juce::File())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local").getChildFile ("share");
   #endif
    return base.getChildFile ("Tandrel Audio").getChildFile ("Brakkor").getChildFile ("Presets");
}

Listing list (const juce::File& folder)
{
    // A folder that does not exist gives an empty listing, not an error; nothing has to create it
    // before the first save.
    Listing listing;
    if (folder.isDirectory())
        fill (listing, folder, folder, 0);
    return listing;
}

std::vector<Entry> flatten (const Listing& listing)
{
    std::vector<Entry> out;
    collect (listing, out);
    return out;
}

juce::File fileFor (const juce::String& relativePath, const juce::File& folder)
{
    auto file = folder;
    juce::StringArray parts;
    parts.addTokens (relativePath, "/", {});
    // Going down one part at a time leaves the separator to the platform. An empty path has no
    // parts and gives the folder itself.
    for (const auto& part : parts)
        file = file.getChildFile (part);
    return file;
}

juce::String relativePathOf (const juce::File& file, const juce::File& folder)
{
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

std::optional<Entry> find (const juce::String& nameOrPath, const juce::File& folder)
{
    const auto all = flatten (list (folder));
    const auto withExtension = nameOrPath + presetnames::fileExtension;
    // Paths are tried over the whole list before any bare name. With "Live/Solo" and a top-level
    // "Solo", asking for "Solo" gives the top-level one, although "Live/Solo" stands earlier in
    // the list.
    for (const auto& entry : all)
        if (entry.relativePath.equalsIgnoreCase (withExtension))
            return entry;
    for (const auto& entry : all)
        if (entry.name.equalsIgnoreCase (nameOrPath))
            return entry;
    return std::nullopt;
}
} // namespace presetfolder
