/*
 * Compares the files a command line would write with those it reads, and returns the first clash
 * as a message. The read files are gathered with the name a user knows them by; OUTPUT is checked
 * against them first, then the saved state.
 */
#include "OutputChecks.h"

#include "SystemCalls.h"

namespace
{
// Holds a reference, so the File must outlive the entry; checkOutputFiles() keeps the cabinet file
// in a local for this reason.
struct NamedFile
{
    const char* role;
    const juce::File& file;
};

// Words the clash from the side of the file that would be lost.
juce::String sameFileError (const juce::String& what, const NamedFile& read)
{
    return what + " is the same file as " + read.role + ": choose another name, so that " + read.role + " is kept";
}
} // namespace

juce::File cabinetFileOf (const RenderOptions& options)
{
    // Exact comparison is enough, as the parser stores both keywords in lower case.
    if (! options.cabinet || *options.cabinet == "off" || *options.cabinet == "builtin")
        return {};
    return juce::File (*options.cabinet);
}

juce::String checkOutputFiles (const RenderOptions& options)
{
    std::vector<NamedFile> reads;
    if (options.rendersAudio())
        reads.push_back ({ "INPUT", options.input });
    if (options.sidechainFile != juce::File())
        reads.push_back ({ "the sidechain", options.sidechainFile });
    const auto cabinet = cabinetFileOf (options);
    if (cabinet != juce::File())
        reads.push_back ({ "the --cabinet file", cabinet });

    if (options.rendersAudio())
    {
        const auto output = "OUTPUT " + quoted (options.output.getFullPathName());
        if (! options.output.hasFileExtension (".wav"))
            return output + " does not end in .wav: the output is always a WAV file (32-bit float)";
        for (const auto& read : reads)
            if (isSameFile (options.output, read.file))
                return sameFileError (output, read);
        // The saved state read by --state may be written again by --save-state (an edit in
        // place), but never replaced by audio.
        if (options.stateFile != juce::File() && isSameFile (options.output, options.stateFile))
            return sameFileError (output, { "the --state file", options.stateFile });
    }

    if (options.saveStateFile != juce::File())
    {
        const auto state = "--save-state " + quoted (options.saveStateFile.getFullPathName());
        // OUTPUT joins the list only now, after its own check, or it would have clashed with
        // itself.
        if (options.rendersAudio())
            reads.push_back ({ "OUTPUT", options.output });
        for (const auto& read : reads)
            if (isSameFile (options.saveStateFile, read.file))
                return sameFileError (state, read);
    }

    return {};
}
