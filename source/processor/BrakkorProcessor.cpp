#include "processor/BrakkorProcessor.h"
#include "editor/BrakkorEditor.h"
#include "processor/SavedState.h"

namespace
{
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
      parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    for (size_t i = 0; i < liveValues.size(); ++i)
        liveValues[i] = parameters.getRawParameterValue (parametertable::rows[i].id);
}

BrakkorProcessor::~BrakkorProcessor() = default;

const juce::String BrakkorProcessor::getName() const { return "Brakkor"; }

void BrakkorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, getMainBusNumOutputChannels(), oversampling);
}

void BrakkorProcessor::releaseResources() {}

double BrakkorProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrakkorProcessor::acceptsMidi() const { return false; }
bool BrakkorProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* BrakkorProcessor::createEditor()
{
    return new BrakkorEditor (*this);
}

bool BrakkorProcessor::hasEditor() const { return true; }

int BrakkorProcessor::getNumPrograms() { return 1; }
int BrakkorProcessor::getCurrentProgram() { return 0; }
void BrakkorProcessor::setCurrentProgram (int) {}
const juce::String BrakkorProcessor::getProgramName (int) { return "Bon Jour"; }
void BrakkorProcessor::changeProgramName (int, const juce::String&) {}

void BrakkorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    savedstate::writeSavedState (parameters, destData, { currentPreset.toSavedState() });
}

void BrakkorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto tree = savedstate::readSavedState (data, sizeInBytes); tree.isValid())
    {
        const auto preset = savedstate::takeSetting (tree, CurrentPreset::savedStateType);
        savedstate::restoreSavedState (parameters, tree);
        currentPreset.restoreFromSavedState (preset);
    }
}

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
