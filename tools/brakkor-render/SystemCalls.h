#pragma once

#include <juce_core/juce_core.h>

// The things the renderer asks of the operating system directly, where the framework's
// portable calls do not do what is needed on every system.

// The arguments after the program's name, as the user typed them, whatever the characters.
juce::StringArray getCommandLineArguments (int argc, char* argv[]);

// Moves `from` onto `to` in one step, replacing a file already there. Returns "" or the reason.
juce::String replaceFile (const juce::File& from, const juce::File& to);

// Whether two names lead to the same file, however they are spelled (links, "./", "..", case
// on Windows): existing files are compared by their identity on disk, names of files that do
// not exist yet by their folder's identity and their name.
bool isSameFile (const juce::File& a, const juce::File& b);

// The cores this process may run on: those of its affinity mask (`taskset`, a container's
// share), which may be fewer than the machine has.
int usableCores();

// Asks the system to start writing a file's data to the disk while more is being written, so
// that the wait for the disk when the file is finished is short. Does nothing where the system
// has no such call; the finished file's flush still waits for everything.
class EarlyWriteback
{
public:
    explicit EarlyWriteback (const juce::File& file);
    ~EarlyWriteback();

    // Starts writing what has reached the system so far; does not wait for it.
    void start();

    EarlyWriteback (const EarlyWriteback&) = delete;
    EarlyWriteback& operator= (const EarlyWriteback&) = delete;

private:
    int handle = -1;
};
