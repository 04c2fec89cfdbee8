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
    auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    dirtValue = raw ("dirt");
    bassDriveValue = raw ("bassdrv");
    subValue = raw ("sub");
    bassGrowlValue = raw ("bassgrowl");
    bassCompValue = raw ("bcomp");
    guitarFuzzValue = raw ("gtrfuzz");
    guitarOctaveValue = raw ("gtroct");
    biteValue = raw ("bite");
    blendValue = raw ("blend");
    mixValue = raw ("mix");
    pumpValue = raw ("pump");
    driveTrimValue = raw ("drive");
    compTrimValue = raw ("comp");
    crossoverValue = raw ("cross");
    cabTrimValue = raw ("cab");
    bodyValue = raw ("body");
    presenceValue = raw ("pres");
    scAttackValue = raw ("scatk");
    scReleaseValue = raw ("screl");
    outputValue = raw ("out");
    scExtValue = raw ("scext");
    divisionValue = raw ("div");
    monoLowValue = raw ("monolow");
    filterCutoffValue = raw ("fcutoff");
    filterResoValue = raw ("freso");
    filterEnvValue = raw ("fenv");
    filterModeValue = raw ("fmode");
    filterOnValue = raw ("filton");
    gritDriveValue = raw ("gritdrv");
    gritCharValue = raw ("gritchar");
    gritMixValue = raw ("gritmix");
    gritOnValue = raw ("griton");
    octSubValue = raw ("octsub");
    octUpValue = raw ("octup");
    octOnValue = raw ("octon");
    chorusDepthValue = raw ("chordep");
    chorusRateValue = raw ("chorrate");
    chorusMixValue = raw ("chormix");
    chorusOnValue = raw ("choron");
    phaserRateValue = raw ("phasrate");
    phaserDepthValue = raw ("phasdep");
    phaserMixValue = raw ("phasmix");
    phaserOnValue = raw ("phason");
}

BrakkorProcessor::~BrakkorProcessor() = default;

const juce::String BrakkorProcessor::getName() const { return "Brakkor"; }

void BrakkorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, getMainBusNumOutputChannels());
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
    savedstate::writeSavedState (parameters, destData);
}

void BrakkorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto tree = savedstate::readSavedState (data, sizeInBytes); tree.isValid())
        savedstate::restoreSavedState (parameters, tree);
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
