/*
 * Runs the command line program: it parses the options, picks one mode and turns the outcome into
 * an exit code. Help, version, listings and tuning return early; otherwise a single RenderSession
 * or a BatchRender runs with a progress bar. The renders share the interrupted flag, which the
 * signal handler sets and the render calls receive by address. Results and listings go to stdout,
 * while errors and warnings go to stderr.
 */
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "BatchRender.h"
#include "Options.h"
#include "ProgressBar.h"
#include "RenderSession.h"
#include "Settings.h"
#include "SystemCalls.h"
#include "TuneSession.h"
#include "processor/BrakkorProcessor.h"

namespace
{
// 2 means the run as a whole failed, 1 that a batch ended with failed files, even if that was all
// of them, and 130 follows the shell convention of 128 plus SIGINT's number, 2.
constexpr int exitFailure = 2;
constexpr int exitSomeFilesFailed = 1;
constexpr int exitInterrupted = 130;

std::atomic<bool> interrupted { false };

// Only sets an atomic flag, because little else, printing and allocating included, may be done
// inside a signal handler.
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
    // SA_RESETHAND restores the default action after the first signal, which is what lets the
    // second one end the process.
    action.sa_flags = (int) SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        sigaction (sig, &action, nullptr);
   #endif
}

// Returns the exit code so that callers can write "return fail (...)"; callers that need another
// code ignore it.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "brakkor-render: %s\n", message.toRawUTF8());
    return exitFailure;
}

void printLines (const juce::StringArray& lines)
{
    // Lines are passed as arguments, not as the format, so a percent sign in a name prints as it
    // is.
    for (const auto& line : lines)
        std::printf ("%s\n", line.toRawUTF8());
}

void warn (const juce::String& warning) { std::fprintf (stderr, "brakkor-render: warning: %s\n", warning.toRawUTF8()); }

// A warning that every render of the batch gave is told once; one that only some gave, for each.
void printBatchWarnings (const BatchRender& batch)
{
    const auto& results = batch.getResults();
    juce::StringArray distinct;
    int rendered = 0;
    // Failed files are left out of both the warnings and the count, or one failure would keep a
    // shared warning from being recognised as common to all.
    for (const auto& result : results)
        if (result.error.isEmpty())
        {
            ++rendered;
            for (const auto& warning : result.warnings)
                distinct.addIfNotAlreadyThere (warning);
        }
    for (const auto& warning : distinct)
    {
        std::vector<size_t> givenBy;
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i].error.isEmpty() && results[i].warnings.contains (warning))
                givenBy.push_back (i);
        // With 3 files rendered, a warning from all 3 is printed once; one from 2 of them gives
        // two lines, each with its file name.
        if ((int) givenBy.size() == rendered)
            warn (warning);
        else
            for (auto i : givenBy)
                warn (quoted (batch.getJobs()[i].input.getFileName()) + ": " + warning);
    }
}

// Returns the exit code for the whole batch. The plan is checked before the output folder is made,
// so a rejected plan creates nothing on disk.
int runBatch (const RenderOptions& options)
{
    const auto plan = planBatch (options);
    if (plan.error.isNotEmpty())
        return fail (plan.error);
    if (! options.outDir.isDirectory())
        if (const auto made = options.outDir.createDirectory(); made.failed())
            return fail ("cannot make the --out-dir folder " + quoted (options.outDir.getFullPathName()) + ": "
                         + made.getErrorMessage());

    BatchRender batch (options, plan.jobs);
    const int total = (int) plan.jobs.size();
    {
        // The bar lives only in this block, so it is gone before the warnings and the closing
        // message are printed.
        ProgressBar bar (isatty (STDERR_FILENO) != 0);
        batch.run (
            batchThreads (options, total), &interrupted,
            [&] (size_t index, const BatchResult& result)
            {
                // Files cancelled by an interrupt are not reported one by one; the interrupted
                // message below covers them.
                if (result.error.isEmpty() || result.error == RenderSession::cancelledMessage)
                    return;
                bar.hide();
                fail (quoted (batch.getJobs()[index].input.getFileName()) + ": " + result.error);
            },
            [&] (int filesDone, double fraction)
            { bar.update ((juce::int64) (fraction * 1.0e6), (juce::int64) 1.0e6, juce::String (filesDone) + "/" + juce::String (total) + " files"); });
    }
    printBatchWarnings (batch);

    const int failed = batch.countFailed();
    // Tested before the failure count, so an interrupted batch returns 130 even when files also
    // failed, and saves neither state nor preset.
    if (interrupted)
    {
        fail ("interrupted; " + juce::String (total - failed) + " of " + juce::String (total)
              + " files rendered, nothing of the others written");
        return exitInterrupted;
    }
    if (failed > 0)
    {
        const int rendered = total - failed;
        if (rendered == 0)
            fail (total == 1 ? juce::String ("the file failed") : "all " + juce::String (total) + " files failed");
        else
            fail (juce::String (failed) + " of " + juce::String (total) + " files failed; the other "
                  + juce::String (rendered) + (rendered == 1 ? " is in " : " are in ") + quoted (options.outDir.getFullPathName()));
        return exitSomeFilesFailed;
    }

    // The saved state and the preset, once every render has worked.
    if (options.saveStateFile != juce::File() || options.savePreset)
    {
        // A copy without the batch inputs and output folder turns this into one ordinary session
        // that handles the saving.
        auto settingsOnly = options;
        settingsOnly.batchInputs.clear();
        settingsOnly.outDir = juce::File();
        RenderSession session (settingsOnly);
        if (const auto error = session.run(); error.isNotEmpty())
            return fail (error);
    }
    return 0;
}
} // namespace

// The order of the tests is the precedence: help wins over version, then the listings, then
// tuning, then rendering. The framework object is declared first so that it outlives every
// processor and session made below.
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
            // Made only for this listing, since the preset lists need no processor.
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

    // Installed only for rendering; the modes above have returned by now and keep the default
    // action, so Ctrl-C ends them at once.
    catchInterrupts();

    if (options.isBatch())
        return runBatch (options);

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
        // Any error after an interrupt gives 130, whatever its text. An interrupt that comes too
        // late to stop the render leaves error empty and the run counts as a success.
        return interrupted ? exitInterrupted : exitFailure;
    }

    for (const auto& warning : session.getWarnings())
        warn (warning);
    return 0;
}
