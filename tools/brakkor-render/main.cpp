#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "Options.h"
#include "ProgressBar.h"
#include "RenderSession.h"
#include "Settings.h"
#include "SystemCalls.h"
#include "TuneSession.h"
#include "processor/BrakkorProcessor.h"

namespace
{
constexpr int exitFailure = 2;
constexpr int exitInterrupted = 130;

std::atomic<bool> interrupted { false };

void onSignal (int) { interrupted = true; }

// A first Ctrl-C stops between blocks so the hidden output file is removed; a second one kills.
void catchInterrupts()
{
   #ifdef _WIN32
    // The Windows C runtime puts the default action back before it calls a handler.
    for (int sig : { SIGINT, SIGTERM })
        std::signal (sig, onSignal);
   #else
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = (int) SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        sigaction (sig, &action, nullptr);
   #endif
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "brakkor-render: %s\n", message.toRawUTF8());
    return exitFailure;
}

void printLines (const juce::StringArray& lines)
{
    for (const auto& line : lines)
        std::printf ("%s\n", line.toRawUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter state runs timers, which need the framework's message manager.
    juce::ScopedJuceInitialiser_GUI framework;

    const auto parsed = parseOptions (getCommandLineArguments (argc, argv));
    if (parsed.error.isNotEmpty())
        return fail (parsed.error);
    const auto& options = parsed.options;

    if (options.help)
    {
        std::printf ("%s", getUsageText().toRawUTF8());
        return 0;
    }

    if (options.version)
    {
        std::printf ("brakkor-render (%s %s, %s)\n", JucePlugin_Name, JucePlugin_VersionString, JucePlugin_Manufacturer);
        return 0;
    }

    if (options.listParams || options.listPresets)
    {
        if (options.listParams)
        {
            BrakkorProcessor processor;
            printLines (describeParameters (processor));
        }
        if (options.listPresets)
        {
            printLines (describeFactoryPresets());
            printLines (describeUserPresets());
        }
        return 0;
    }

    if (options.tune)
    {
        const auto error = runTuneSession (options, [] (const juce::String& line) { std::printf ("%s\n", line.toRawUTF8()); });
        return error.isNotEmpty() ? fail (error) : 0;
    }

    catchInterrupts();

    RenderSession session (options);
    juce::String error;
    {
        ProgressBar bar (isatty (STDERR_FILENO) != 0);
        error = session.run ([&bar] (juce::int64 done, juce::int64 total) { bar.update (done, total); }, &interrupted);
    }

    // A failure is told in one line; notes matter only for a render that was written.
    if (error.isNotEmpty())
    {
        fail (error);
        return interrupted ? exitInterrupted : exitFailure;
    }

    for (const auto& warning : session.getWarnings())
        std::fprintf (stderr, "brakkor-render: warning: %s\n", warning.toRawUTF8());
    return 0;
}
