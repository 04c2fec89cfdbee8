#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PitchDetector.h"

class Tuner;

// The tuner over the board: the note with its octave, a needle over -50..+50 cents, the
// frequency, the reference pitch and the mute switch. It carries its own TUNE button, which the
// top bar places; the button opens and closes it. Only while it is open does the tuner listen
// and detect, at the window's frame rate.
class TunerOverlay : public juce::Component,
                     private juce::Timer
{
public:
    explicit TunerOverlay (Tuner&);
    ~TunerOverlay() override;

    juce::Button& getButton() noexcept { return tuneButton; }

    void setOpen (bool shouldBeOpen);
    bool isOpen() const noexcept { return open; }

    // What the display shows now.
    const tuner::Reading& getShownReading() const noexcept { return shown; }
    juce::String getNoteText() const;
    juce::String getCentsText() const;
    juce::String getFrequencyText() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The needle's area, in the overlay's coordinates.
    juce::Rectangle<float> getScaleArea() const;

    juce::Slider& getReferenceSlider() noexcept { return referenceSlider; }
    juce::Button& getMuteButton() noexcept { return muteButton; }

    // One frame of the display: what the timer does 30 times a second.
    void refresh();

private:
    void timerCallback() override { refresh(); }
    void showSettings();

    Tuner& tuner;
    juce::TextButton tuneButton { "TUNE" };
    juce::Slider referenceSlider;
    juce::TextButton muteButton { "MUTE" };
    tuner::Reading shown;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE (TunerOverlay)
};
