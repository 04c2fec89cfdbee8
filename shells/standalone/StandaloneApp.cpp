// The standalone program: the framework's standalone window and settings, as its own default
// application makes them, plus MIDI foot control (the framework's MIDI inputs and, on Linux, a
// JACK MIDI port). The plug-ins take no MIDI: their hosts map MIDI to parameters themselves.
#include "StandaloneWindow.h"

#include "processor/BrakkorProcessor.h"
#include "processor/FootControl.h"

#if JUCE_LINUX
 #include "JackMidiInput.h"
#endif

namespace
{
class BrakkorStandaloneApp final : public juce::JUCEApplication
{
public:
    BrakkorStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Before the window, so that its first editor already finds what it can learn from.
        footControl = std::make_unique<FootControl> (appProperties.getUserSettings(), [this] {
            return mainWindow != nullptr ? dynamic_cast<BrakkorProcessor*> (mainWindow->getAudioProcessor()) : nullptr;
        });
        footControl->makeInstance();

       #if JUCE_LINUX
        jackMidi = std::make_unique<JackMidiInput> (footControl->getStreamQueue(), appProperties.getUserSettings());
        mainWindow = std::make_unique<BrakkorStandaloneWindow> (getApplicationName(), appProperties.getUserSettings(), jackMidi.get());
       #else
        mainWindow = std::make_unique<BrakkorStandaloneWindow> (getApplicationName(), appProperties.getUserSettings(), nullptr);
       #endif

        // The inputs ticked in the audio settings dialog; the list is the framework's.
        mainWindow->getDeviceManager().addMidiInputDeviceCallback ({}, footControl.get());

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            mainWindow->getDeviceManager().removeMidiInputDeviceCallback ({}, footControl.get());
        mainWindow = nullptr;
       #if JUCE_LINUX
        jackMidi = nullptr;
       #endif
        footControl = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<FootControl> footControl;
   #if JUCE_LINUX
    std::unique_ptr<JackMidiInput> jackMidi;
   #endif
    std::unique_ptr<BrakkorStandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new BrakkorStandaloneApp(); }
