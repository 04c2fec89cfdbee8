/*
 * Connects the host to the two engine paths: it prepares them, settles on one latency for both,
 * saves and restores the state, and tells the host when a setting outside the parameters changes.
 * Host preparation and a change of the quality settings both meet in preparePaths, which runs
 * under the preparing lock, and the resulting latency is reported once that lock is released.
 * Changes of quality, preset and cabinet go through reportOutsideParameters, which compares them
 * with what the host last knew under a second lock, outsideLock. The two locks are never nested
 * here, and neither is held while the host is notified.
 */
#include "processor/BrakkorProcessor.h"
#include "editor/BrakkorEditor.h"
#include "processor/SavedState.h"

namespace
{
// A disabled set is neither, so the main bus cannot pass this test without channels.
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

BrakkorProcessor::BrakkorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout()),
      bypass (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypassId, 1 }, "Bypass", false))
{
    // The index ties each pointer to its table row; snapshotParameters relies on the same pairing
    // to write each value to its destination.
    for (size_t i = 0; i < liveValues.size(); ++i)
        liveValues[i] = parameters.getRawParameterValue (parametertable::rows[i].id);

    // The tuner's settings are not among the OutsideParameters, so they notify the host directly,
    // without the comparison in reportOutsideParameters.
    tuner.onSettingsChanged = [this] { updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); };

    // Both engines find the older "cab.wav" there (preparePaths hands it to the offline one).
    engine.setCabinetFolder (cabinetchoice::userFolder());
    // Taken before the callbacks are set, so the first report compares against the state at
    // construction.
    knownOutside = outsideParameters();
    // Told on the thread of the change, so that nothing of it is left to arrive later.
    currentPreset.onChange = [this] { reportOutsideParameters(); };
    cabinetSetting.onChange = [this] { reportOutsideParameters(); };
}

BrakkorProcessor::~BrakkorProcessor() = default;

// Takes the preparing lock through getQualitySettings. That mutex is not recursive, so a caller
// must not already hold it.
BrakkorProcessor::OutsideParameters BrakkorProcessor::outsideParameters() const
{
    return { getQualitySettings(), cabinetSetting.get(), currentPreset.getKind(), currentPreset.getName(),
             currentPreset.getRelativePath() };
}

// Tells the host only when something differs from the last known state, so setting the same value
// again stays silent. During setStateInformation the restoring flag drops the reports of each
// single step.
void BrakkorProcessor::reportOutsideParameters()
{
    const auto now = outsideParameters();
    {
        const std::scoped_lock lock (outsideLock);
        if (restoring || now == knownOutside)
            return;
        // Stored before the host is told, so a second report of the same state, even one arriving
        // during that call, ends at the comparison.
        knownOutside = now;
    }
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

const juce::String BrakkorProcessor::getName() const { return "Brakkor"; }

void BrakkorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    int latency = 0;
    {
        const std::scoped_lock lock (preparing);
        preparedRate = sampleRate;
        preparedBlockSize = samplesPerBlock;
        latency = preparePaths();
    }
    tuner.prepare (sampleRate);
    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);
    // Outside the lock: a host may answer the news by preparing again.
    setLatencySamples (latency);
}

// The caller holds the preparing lock and has set the rate, block size and quality settings. Both
// paths are told the larger of their own latencies and the dry delay gets the same: with 40
// samples for playing and 60 for offline, all three work to 60.
int BrakkorProcessor::preparePaths()
{
    const int channels = getMainBusNumOutputChannels();
    const int playing = qualitySettings.playing, offline = qualitySettings.offlineFactor();

    playingPath.prepare (engine, preparedRate, preparedBlockSize, channels, playing, qualitySettings.filters);
    cabinetSetting.prepared (engine, true);
    hasOfflinePath = offline != playing;
    int latency = playingPath.getOwnLatency();
    if (hasOfflinePath)
    {
        offlineEngine.setCabinetFolder (engine.getCabinetFolder());
        offlinePath.prepare (offlineEngine, preparedRate, preparedBlockSize, channels, offline, qualitySettings.filters);
        cabinetSetting.prepared (offlineEngine, true);
        latency = juce::jmax (latency, offlinePath.getOwnLatency());
        offlinePath.setReportedLatency (latency);
    }
    else
    {
        cabinetSetting.prepared (offlineEngine, false);
    }
    // Only here, since the offline branch may have raised the latency above the playing path's
    // own.
    playingPath.setReportedLatency (latency);
    bypassDelay.prepare (latency);
    // The announced block size is the limit that processBlock tests against; a larger block cannot
    // keep its dry copy here. At least one sample is allocated, even for an announced size of
    // zero.
    dryScratch.setSize (OversampledRun::maxChannels, juce::jmax (1, preparedBlockSize));
    dryScratch.clear();
    bypassMix = bypass->get() ? 1.0f : 0.0f;
    // The change of the mix per sample: at 48000 Hz, 0.02 s is 960 samples, so the step is 1/960.
    // The inner limit keeps the divisor at 1 or more, so the step never exceeds the whole range.
    bypassStep = (float) (1.0 / juce::jmax (1.0, bypassFadeSeconds * preparedRate));
    dryIsCurrent = true;
    bypassJustPrepared = true;
    // The path that applies now was just prepared, so the first block need not reset it; if the
    // host changes its realtime mode before then, processBlock sees a different path and resets
    // that one.
    lastPath = usesOfflinePath() ? &offlinePath : &playingPath;
    return latency;
}

quality::Settings BrakkorProcessor::getQualitySettings() const
{
    const std::scoped_lock lock (preparing);
    return qualitySettings;
}

// Before the first preparation this only stores the settings and reports the latency computed from
// them. Once prepared, it rebuilds both paths with processing suspended and takes the latency from
// preparePaths instead.
void BrakkorProcessor::setQualitySettings (const quality::Settings& settings)
{
    bool prepared = false;
    {
        const std::scoped_lock lock (preparing);
        if (settings == qualitySettings)
            return;
        qualitySettings = settings;
        // The rate stays 0 until prepareToPlay has run, so a positive one means there are paths to
        // rebuild.
        prepared = preparedRate > 0.0;
    }

    // Hosts may ask for the latency between setting the state and preparing.
    int latency = juce::jmax (OversampledRun::latencyFor (settings.playing, settings.filters),
                              OversampledRun::latencyFor (settings.offlineFactor(), settings.filters));
    if (prepared)
    {
        // The wrappers take the callback lock around every block and skip the blocks of a
        // suspended processor, so once suspended no block runs while the paths are rebuilt here.
        const bool wasSuspended = isSuspended();
        // The preparing lock was released above, so it is not held while suspendProcessing waits
        // for the callback lock.
        suspendProcessing (true);
        {
            const std::scoped_lock lock (preparing);
            latency = preparePaths();
        }
        // Puts back the earlier state instead of simply resuming, so a processor that was already
        // suspended remains so.
        suspendProcessing (wasSuspended);
    }
    setLatencySamples (latency);
    reportOutsideParameters();
}

int BrakkorProcessor::getProcessingFactor() const noexcept
{
    return usesOfflinePath() ? offlinePath.getFactor() : playingPath.getFactor();
}

// Frees nothing: the paths and buffers stay until the next preparation replaces them.
void BrakkorProcessor::releaseResources() {}

double BrakkorProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrakkorProcessor::acceptsMidi() const { return false; }
bool BrakkorProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* BrakkorProcessor::createEditor()
{
    return new BrakkorEditor (*this);
}

bool BrakkorProcessor::hasEditor() const { return true; }

// One program, so that the VST3 wrapper adds no program-change parameter to the host's list; it
// carries the current preset's name for hosts that show it, and the product's name when no preset
// is current (hosts and checkers take a program without a name for a broken one). The factory
// presets reach hosts as preset files instead.
int BrakkorProcessor::getNumPrograms() { return 1; }
int BrakkorProcessor::getCurrentProgram() { return 0; }
void BrakkorProcessor::setCurrentProgram (int) {}
const juce::String BrakkorProcessor::getProgramName (int)
{
    const auto name = currentPreset.getName();
    return name.isNotEmpty() ? name : getName();
}
void BrakkorProcessor::changeProgramName (int, const juce::String&) {}

void BrakkorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    savedstate::writeSavedState (parameters, destData,
                                 { currentPreset.toSavedState(), quality::toTree (getQualitySettings()),
                                   cabinetSetting.get().toTree(), tuner.toTree(),
                                   comparison.toSavedState() });
}

// Data that gives no valid tree changes nothing. Otherwise the settings kept beside the parameters
// are taken out of the tree first, and the parameters are restored before the preset and the rest.
void BrakkorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto tree = savedstate::readSavedState (data, sizeInBytes); tree.isValid())
    {
        const auto preset = savedstate::takeSetting (tree, CurrentPreset::savedStateType);
        const auto qualityTree = savedstate::takeSetting (tree, quality::stateType);
        const auto cabinet = savedstate::takeSetting (tree, CabinetChoice::elementName);
        const auto tunerTree = savedstate::takeSetting (tree, Tuner::stateType);
        const auto slots = savedstate::takeSetting (tree, Comparison::savedStateType);
        // The host restores what it saved: nothing for it to save again.
        {
            const std::scoped_lock lock (outsideLock);
            restoring = true;
        }
        savedstate::restoreSavedState (parameters, tree);
        currentPreset.restoreFromSavedState (preset);
        setQualitySettings (quality::fromTree (qualityTree));
        cabinetSetting.set (CabinetChoice::fromTree (cabinet));
        tuner.restoreFromTree (tunerTree);
        comparison.restoreFromSavedState (slots);
        // Read before outsideLock is taken, since it takes the preparing lock itself. The result
        // becomes the known state, so only later changes count as new to the host.
        const auto restored = outsideParameters();
        const std::scoped_lock lock (outsideLock);
        knownOutside = restored;
        restoring = false;
    }
}

// The main input must equal the main output, so stereo to stereo passes and mono to stereo is
// refused. A missing main bus counts as disabled and fails, while a missing or disabled sidechain
// is accepted; an enabled one may be mono or stereo, whatever the main bus is.
bool BrakkorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                       : layouts.outputBuses.getReference (0);
    if (! isMonoOrStereo (mainOut))
        return false;

    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                     : layouts.inputBuses.getReference (0);
    if (mainIn != mainOut)
        return false;

    const auto sidechain = layouts.inputBuses.size() < 2 ? juce::AudioChannelSet::disabled()
                                                         : layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrakkorProcessor();
}
