#include "SystemCalls.h"

#ifdef _WIN32
 #include <windows.h>
 #include <shellapi.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <cstring>
#endif

juce::StringArray getCommandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
   #ifdef _WIN32
    // Windows gives main() the arguments in the ANSI code page, which cannot hold every file
    // name; the wide command line holds them as typed.
    int count = 0;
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

juce::String replaceFile (const juce::File& from, const juce::File& to)
{
   #ifdef _WIN32
    // rename() refuses an existing target on Windows; juce::File::moveFileTo deletes it first,
    // which loses it if the move then fails.
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING))
        return {};

    const auto code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, code, 0, (LPWSTR) &text, 0, nullptr);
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
