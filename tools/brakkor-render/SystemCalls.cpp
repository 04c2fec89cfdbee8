/*
 * Wraps the few operating system calls the renderer makes itself, with one branch per platform and
 * a portable fallback where there is one. It fetches the arguments, renames a file over another,
 * compares files by their identity on disk, counts usable cores and starts early disk writes. The
 * functions share no state; only EarlyWriteback holds something between calls, a file descriptor
 * on Linux.
 */
#include "SystemCalls.h"

#include <optional>
#include <thread>

#ifdef _WIN32
 #include <windows.h>
 #include <shellapi.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <cstring>
 #include <sys/stat.h>
#endif
#ifdef __linux__
 #include <fcntl.h>
 #include <sched.h>
 #include <unistd.h>
#endif

juce::StringArray getCommandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
   #ifdef _WIN32
    // Windows gives main() the arguments in the ANSI code page, which cannot hold every file
    // name; the wide command line holds them as typed.
    int count = 0;
    // The wide list includes the program's name at index 0, so the loop starts at 1. If the split
    // fails, the code falls through to argv.
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));
        LocalFree (wide);
        return args;
    }
   #endif
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

// Both names must be on the same file system, since neither call copies data across; a temporary
// file beside its target meets this.
juce::String replaceFile (const juce::File& from, const juce::File& to)
{
   #ifdef _WIN32
    // rename() refuses an existing target on Windows; juce::File::moveFileTo deletes it first,
    // which loses it if the move then fails.
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING))
        return {};

    // Read at once, because a later system call may overwrite the error code.
    const auto code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, code, 0, (LPWSTR) &text, 0, nullptr);
    // System messages end in a line break, which trim removes. When no message was found, text
    // stays null and the number is shown; LocalFree accepts null.
    const auto reason = text != nullptr ? juce::String (text).trim() : "error " + juce::String ((int) code);
    LocalFree (text);
    return reason;
   #else
    // rename() replaces the target in one step; juce::File::moveFileTo deletes it first.
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return {};
    return std::strerror (errno);
   #endif
}

namespace
{
struct FileIdentity
{
    unsigned long long device = 0, index = 0;
    bool operator== (const FileIdentity& other) const { return device == other.device && index == other.index; }
};

// The file's identity on disk, following links; nothing when it cannot be found.
std::optional<FileIdentity> identityOf (const juce::File& file)
{
   #ifdef _WIN32
    // Backup semantics are required to open a folder, which isSameFile does for parent
    // directories. Asking only for attributes and sharing everything lets the open succeed while
    // another handle is writing the file.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);
    if (! known)
        return std::nullopt;
    return FileIdentity { info.dwVolumeSerialNumber,
                          ((unsigned long long) info.nFileIndexHigh << 32) | info.nFileIndexLow };
   #else
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return FileIdentity { (unsigned long long) info.st_dev, (unsigned long long) info.st_ino };
   #endif
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = identityOf (a), second = identityOf (b);
    // If just one of the two exists they cannot be the same file, so the result is false without
    // looking at names.
    if (first || second)
        return first && second && *first == *second;

    // Neither exists yet: the same name in the same folder.
   #ifdef _WIN32
    const bool sameName = a.getFileName().equalsIgnoreCase (b.getFileName());
   #else
    const bool sameName = a.getFileName() == b.getFileName();
   #endif
    if (! sameName)
        return false;
    const auto folderA = identityOf (a.getParentDirectory()), folderB = identityOf (b.getParentDirectory());
    // When either folder cannot be identified, only the spelled paths are left to compare.
    return folderA && folderB ? *folderA == *folderB : a.getParentDirectory() == b.getParentDirectory();
}

int usableCores()
{
   #if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO (&mask);
    // A failed call, for instance on a machine with more cores than cpu_set_t can hold, falls
    // through to the hardware count below.
    if (sched_getaffinity (0, sizeof (mask), &mask) == 0 && CPU_COUNT (&mask) > 0)
        return CPU_COUNT (&mask);
   #elif defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask (GetCurrentProcess(), &process, &system) != 0 && process != 0)
    {
        int count = 0;
        // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3
        // cores.
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
   #endif
    // hardware_concurrency may return 0 when it does not know, hence the minimum of 1.
    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

EarlyWriteback::EarlyWriteback (const juce::File& file)
{
   #if defined(__linux__)
    // A descriptor of its own is enough, since writeback acts on the file's cached pages whichever
    // descriptor wrote them. If the open fails, handle is negative and the other methods do
    // nothing: only the head start is lost.
    handle = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
   #else
    juce::ignoreUnused (file);
   #endif
}

EarlyWriteback::~EarlyWriteback()
{
   #if defined(__linux__)
    if (handle >= 0)
        ::close (handle);
   #endif
}

void EarlyWriteback::start()
{
   #if defined(__linux__)
    // Offset 0 with length 0 means from the start to the end of the file. The WRITE flag alone
    // queues dirty pages without waiting for them to finish.
    if (handle >= 0)
        sync_file_range (handle, 0, 0, SYNC_FILE_RANGE_WRITE);
   #endif
}
