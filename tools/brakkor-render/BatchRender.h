#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "Options.h"

// Several INPUT files rendered with the same settings into --out-dir, each as its own render
// would be (a processor of its own, the same checks), several at once.
struct BatchJob
{
    juce::File input, output;
};

struct BatchPlan
{
    std::vector<BatchJob> jobs;
    juce::String error; // empty when every job may run
};

// The OUTPUT of each INPUT: --out-dir, the INPUT's name without its extension, --suffix, ".wav".
// Refuses, before anything runs, two INPUTs that would write the same OUTPUT, an OUTPUT that is
// a file the batch reads, and a --save-state that is any of them.
BatchPlan planBatch (const RenderOptions& options);

// The renders at once: -j, else the cores the process may use; never more than there are jobs.
int batchThreads (const RenderOptions& options, int numJobs);

struct BatchResult
{
    juce::String error; // "" when OUTPUT is written
    juce::StringArray warnings;
};

class BatchRender
{
public:
    BatchRender (const RenderOptions& options, std::vector<BatchJob> jobs);

    // Renders every job on `threads` threads, the largest INPUTs first; the others go on when one
    // fails. `cancel` is
    // polled between blocks: a cancelled render writes nothing, and no new one starts.
    // `onFinished (index, result)` and `onProgress (filesDone, fraction)` are called on the
    // calling thread, at least every `pollMs` while renders run.
    using FinishedCallback = std::function<void (size_t index, const BatchResult&)>;
    using ProgressCallback = std::function<void (int filesDone, double fraction)>;
    void run (int threads, const std::atomic<bool>* cancel, const FinishedCallback& onFinished,
              const ProgressCallback& onProgress = {}, int pollMs = 100);

    const std::vector<BatchJob>& getJobs() const { return jobs; }
    const std::vector<BatchResult>& getResults() const { return results; }
    int countFailed() const;

private:
    const RenderOptions& options;
    std::vector<BatchJob> jobs;
    std::vector<BatchResult> results;
};
