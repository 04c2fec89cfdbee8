/*
 * Decides whether a text can be the name of a preset file or folder. whyInvalid() runs its checks
 * in turn and gives the reason of the first that fails, so their order chooses the message.
 * isValidRelativePath() splits a path and puts each part through those same checks.
 */
#include "processor/PresetNames.h"

namespace presetnames
{
namespace
{
// Windows keeps these names for devices, whatever follows them after a dot.
bool isReservedOnWindows (const juce::String& name)
{
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
                                              "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                              "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // "con.live" and "Nul .x" come down to reserved names and are refused; "Console" is not one
    // and passes.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd();
    return reserved.contains (stem, true);
}
} // namespace

juce::String whyInvalid (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "A preset needs a name.";
    if (name.length() > maxLength)
        return "A name can have at most " + juce::String (maxLength) + " characters.";
    // This also refuses "." and "..", which is what keeps isValidRelativePath() from letting a
    // path climb out of the folder.
    if (name.startsWithChar ('.'))
        return "A name cannot start with a dot.";
    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return "A name cannot end with a dot or a space.";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // These are whole characters, not UTF-8 bytes, so accented letters, from 0xa0 up, pass.
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            return "A name cannot hold control characters.";
        if (juce::String ("/\\:*?\"<>|").containsChar (c))
            return "A name cannot hold any of / \\ : * ? \" < > |";
    }

    if (isReservedOnWindows (name))
        return "Windows keeps the name " + name.upToFirstOccurrenceOf (".", false, false).trimEnd().quoted()
               + " for itself.";
    return {};
}

bool isValidRelativePath (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path, "/", {});
    if (parts.isEmpty() || ! parts[parts.size() - 1].endsWith (fileExtension))
        return false;

    // The extension comes off the last part, so "Live/Solo.brakkorpreset" is checked as "Live" and
    // "Solo". A leading or doubled '/' makes an empty part, which isValid refuses.
    parts.set (parts.size() - 1, parts[parts.size() - 1].dropLastCharacters ((int) std::strlen (fileExtension)));
    for (const auto& part : parts)
        if (! isValid (part))
            return false;
    return true;
}
} // namespace presetnames
