#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>

#include "Options.h"
#include "WavStream.h"

// The tempo and position a host would report, for offline renders: the position follows the
// samples rendered so far, whether or not the transport is said to be playing. Before the first
// sample, a host that runs the plug-in with its transport stopped reports the start position.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double bpm, double startPpq, bool playing, double sampleRate);

    void setSamplePosition (juce::int64 samplesBeforeBlock) { samplePosition = samplesBeforeBlock; }
    void setPrerolling (bool isPrerolling) { prerolling = isPrerolling; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm, startPpq, sampleRate;
    bool playing;
    bool prerolling = false;
    juce::int64 samplePosition = 0;
};

// One run of the tool: a fresh processor, set up and driven block by block as a host does.
class RenderSession
{
public:
    using ProgressCallback = std::function<void (juce::int64 samplesDone, juce::int64 samplesTotal)>;

    explicit RenderSession (const RenderOptions& options);

    // Blocks of silence run before INPUT: ceil(seconds x rate / block size).
    static juce::int64 getPrerollBlocks (double prerollSeconds, double sampleRate, int blockSize);

    // Returns an error message, or "" when OUTPUT (and the saved state) are written.
    // `cancel` is polled between blocks; a cancelled run writes nothing.
    juce::String run (const ProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr);

    // `run` in two steps: `render` writes OUTPUT and the saved state under hidden names, `commit`
    // waits until the disk holds them, checks OUTPUT and puts them in place (mostly waiting, so a
    // batch renders its next file meanwhile). After either one fails, nothing is left.
    juce::String render (const ProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr);
    juce::String commit();

    // Notes worth telling the user that do not stop the render.
    const juce::StringArray& getWarnings() const { return warnings; }

    static constexpr const char* cancelledMessage = "interrupted; nothing written";

private:
    const RenderOptions& options;
    juce::StringArray warnings;

    // Outlives the processor that points at it.
    std::unique_ptr<RenderPlayHead> playHead;
    std::unique_ptr<juce::AudioProcessor> instance;
    std::unique_ptr<WavSink> output;
    std::unique_ptr<StagedFile> stateFile;
    bool rendered = false;

    juce::String renderFiles (const ProgressCallback& progress, const std::atomic<bool>* cancel);
};
