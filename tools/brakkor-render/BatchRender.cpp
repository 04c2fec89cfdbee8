#include "BatchRender.h"

#include "OutputChecks.h"
#include "RenderSession.h"
#include "SystemCalls.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
juce::String describeFile (const juce::String& role, const juce::File& file) { return role + " " + quoted (file.getFullPathName()); }

// What each render of the batch is told: one INPUT and its OUTPUT. The saved state and the
// preset are written once, after the batch.
RenderOptions jobOptions (const RenderOptions& options, const BatchJob& job)
{
    auto one = options;
    one.input = job.input;
    one.output = job.output;
    one.batchInputs.clear();
    one.outDir = juce::File();
    one.saveStateFile = juce::File();
    one.savePreset.reset();
    return one;
}
} // namespace

BatchPlan planBatch (const RenderOptions& options)
{
    BatchPlan plan;
    if (options.outDir.existsAsFile())
    {
        plan.error = describeFile ("--out-dir", options.outDir) + " is a file, not a folder";
        return plan;
    }

    for (const auto& input : options.batchInputs)
        plan.jobs.push_back ({ input, options.outDir.getChildFile (input.getFileNameWithoutExtension() + options.suffix + ".wav") });

    const auto refuse = [&plan] (const juce::String& error)
    {
        plan.error = error;
        plan.jobs.clear();
        return plan;
    };

    for (size_t i = 0; i < plan.jobs.size(); ++i)
    {
        const auto& job = plan.jobs[i];
        for (size_t j = 0; j < i; ++j)
        {
            if (isSameFile (job.input, plan.jobs[j].input))
                return refuse (describeFile ("INPUT", job.input) + " is given twice");
            if (isSameFile (job.output, plan.jobs[j].output))
                return refuse (describeFile ("INPUT", plan.jobs[j].input) + " and " + describeFile ("INPUT", job.input)
                               + " would both be rendered to " + quoted (job.output.getFullPathName())
                               + ": rename one, or render them into different folders");
        }
    }

    // No OUTPUT replaces a file the batch reads, whichever render reads it.
    std::vector<std::pair<juce::String, juce::File>> reads;
    for (const auto& job : plan.jobs)
        reads.push_back ({ "INPUT", job.input });
    if (options.sidechainFile != juce::File())
        reads.push_back ({ "the sidechain", options.sidechainFile });
    if (const auto cabinet = cabinetFileOf (options); cabinet != juce::File())
        reads.push_back ({ "the --cabinet file", cabinet });
    if (options.stateFile != juce::File())
        reads.push_back ({ "the --state file", options.stateFile });
    for (const auto& job : plan.jobs)
        for (const auto& [role, file] : reads)
            if (isSameFile (job.output, file))
                return refuse (describeFile ("OUTPUT", job.output) + " is the same file as " + describeFile (role, file)
                               + ": choose another --out-dir or a --suffix, so that " + role + " is kept");

    if (options.saveStateFile != juce::File())
    {
        for (const auto& job : plan.jobs)
            reads.push_back ({ "OUTPUT", job.output });
        for (const auto& [role, file] : reads)
            if (role != "the --state file" && isSameFile (options.saveStateFile, file))
                return refuse (describeFile ("--save-state", options.saveStateFile) + " is the same file as " + describeFile (role, file)
                               + ": choose another name, so that " + role + " is kept");
    }
    return plan;
}

int batchThreads (const RenderOptions& options, int numJobs)
{
    const int cores = usableCores();
    return juce::jlimit (1, juce::jmax (1, numJobs), options.jobs.value_or (cores));
}

BatchRender::BatchRender (const RenderOptions& renderOptions, std::vector<BatchJob> batchJobs)
    : options (renderOptions), jobs (std::move (batchJobs)), results (jobs.size())
{
}

int BatchRender::countFailed() const
{
    int failed = 0;
    for (const auto& result : results)
        failed += result.error.isNotEmpty() ? 1 : 0;
    return failed;
}

void BatchRender::run (int threads, const std::atomic<bool>* cancel, const FinishedCallback& onFinished,
                       const ProgressCallback& onProgress, int pollMs)
{
    const size_t count = jobs.size();
    // Each render's share of the whole by its INPUT's size, and how far it has got.
    std::vector<double> weights;
    double totalWeight = 0;
    for (const auto& job : jobs)
    {
        weights.push_back ((double) juce::jmax ((juce::int64) 1, job.input.getSize()));
        totalWeight += weights.back();
    }
    // Each on a cache line of its own: the renders write theirs after every block, and on a
    // shared line every write would take the line away from the other cores.
    struct alignas (64) Fraction
    {
        std::atomic<float> value { 0.0f };
    };
    auto fractions = std::make_unique<Fraction[]> (count);

    // The longest takes first: the last renders still running are then short ones, not a long
    // one on a single core while the others have nothing left.
    std::vector<size_t> order (count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(), [&weights] (size_t a, size_t b) { return weights[a] > weights[b]; });

    std::vector<char> started (count, 0);
    std::atomic<size_t> next { 0 };
    std::mutex lock;
    std::condition_variable changed;
    std::deque<size_t> finished;
    int running = threads;

    // A render and the options it reads, which it keeps a reference to.
    struct Render
    {
        explicit Render (RenderOptions o) : options (std::move (o)), session (options) {}
        const RenderOptions options;
        RenderSession session;
    };

    const auto report = [&] (size_t i, const juce::String& error, const RenderSession& session)
    {
        std::lock_guard<std::mutex> held (lock);
        results[i] = { error, session.getWarnings() };
        finished.push_back (i);
        changed.notify_one();
    };

    const auto work = [&]
    {
        // The file rendered before, whose commit (mostly waiting for the disk to take it) runs
        // meanwhile on a thread of its own; the next one waits for it, so at most one per worker
        // is held.
        std::unique_ptr<Render> pending;
        std::thread committing;
        const auto awaitCommit = [&]
        {
            if (committing.joinable())
                committing.join();
            pending.reset();
        };
        for (;;)
        {
            const auto n = next++;
            if (n >= count || (cancel != nullptr && cancel->load()))
                break;
            const auto i = order[n];
            started[i] = 1;
            auto render = std::make_unique<Render> (jobOptions (options, jobs[i]));
            auto& fraction = fractions[i].value;
            const auto error = render->session.render (
                [&fraction] (juce::int64 done, juce::int64 total)
                { fraction = total > 0 ? (float) ((double) done / (double) total) : 1.0f; },
                cancel);
            fraction = 1.0f;
            awaitCommit();
            if (error.isNotEmpty())
            {
                report (i, error, render->session);
                continue;
            }
            pending = std::move (render);
            const auto commit = [&report, i, &session = pending->session] { report (i, session.commit(), session); };
            try
            {
                committing = std::thread (commit);
            }
            catch (const std::system_error&)
            {
                commit(); // no thread to be had: here, then
            }
        }
        awaitCommit();
        std::lock_guard<std::mutex> held (lock);
        --running;
        changed.notify_one();
    };

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (work);

    int filesDone = 0;
    for (bool more = true; more;)
    {
        std::deque<size_t> done;
        {
            std::unique_lock<std::mutex> held (lock);
            changed.wait_for (held, std::chrono::milliseconds (pollMs), [&] { return ! finished.empty() || running == 0; });
            done.swap (finished);
            more = running > 0 || ! done.empty();
        }
        for (auto i : done)
        {
            ++filesDone;
            if (onFinished)
                onFinished (i, results[i]);
        }
        if (onProgress)
        {
            double sum = 0;
            for (size_t i = 0; i < count; ++i)
                sum += weights[i] * (double) fractions[i].value.load();
            onProgress (filesDone, sum / totalWeight);
        }
    }

    for (auto& worker : workers)
        worker.join();

    // Renders that never started, once cancelled.
    for (size_t i = 0; i < count; ++i)
        if (! started[i])
            results[i].error = RenderSession::cancelledMessage;
}
