#pragma once

// The framework's standalone window, whose header needs the plug-in client's headers first.
#include <juce_core/juce_core.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#if JUCE_MAJOR_VERSION < 8 // later versions' window includes it itself
 #include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#endif
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class JackMidiInput;

// The framework's standalone window with the framework's options menu, whose "Audio/MIDI
// Settings..." opens a dialog that adds the JACK MIDI sources to the framework's own.
class BrakkorStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    // jackMidi may be null (no JACK MIDI: Windows); it must outlive the window.
    BrakkorStandaloneWindow (const juce::String& title, juce::PropertySet* settings, JackMidiInput* jackMidi);
    ~BrakkorStandaloneWindow() override;

    void showSettingsDialog();

private:
    void buttonClicked (juce::Button*) override;

    JackMidiInput* jackMidi;
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
};
