/*
 * Shows the tuner's reading as a note, a needle and text, and passes the mute switch and reference
 * pitch back to the tuner. setOpen() starts and ends both the tuner's listening and the timer,
 * whose ticks call refresh(). That has the tuner update and copies a changed reading into `shown`,
 * the state that paint() and the text getters work from. They turn its frequency into a note and
 * cents with the reference the tuner holds at that moment.
 */
#include "editor/TunerOverlay.h"

#include "editor/EditorFonts.h"
#include "editor/PanelLook.h"
#include "processor/Tuner.h"

namespace
{
const juce::Colour buttonColour { 0xff0c0908 };
const juce::Colour plate { 0xff0f0c0a };

// Within this many cents the needle's lamp lights: in tune.
constexpr double inTuneCents = 2.0;

void styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::textColourOffId, EditorPalette::cream);
    button.setColour (juce::TextButton::buttonOnColourId, EditorPalette::accentRed.withAlpha (0.45f));
    button.setColour (juce::TextButton::textColourOnId, EditorPalette::pale);
    button.setColour (juce::ComboBox::outlineColourId, EditorPalette::accentRed.withAlpha (0.6f));
}
} // namespace

TunerOverlay::TunerOverlay (Tuner& t) : tuner (t)
{
    // A promise that paint() covers every pixel, so nothing beneath has to be drawn; paint() must
    // go on filling the whole area.
    setOpaque (true);
    // Clicks on the bare plate stop here instead of reaching the board below, while the slider and
    // MUTE still get theirs.
    setInterceptsMouseClicks (true, true);

    styleButton (tuneButton);
    tuneButton.setTooltip ("Tuner");
    // TUNE doesn't toggle itself: setOpen() sets its lit state, so it is right whoever opens the
    // overlay. It isn't added as a child here, since it would vanish with the closed overlay and
    // could not open it again.
    tuneButton.onClick = [this] { setOpen (! open); };

    styleButton (muteButton);
    muteButton.setClickingTogglesState (true);
    muteButton.setTooltip ("Silence the output while tuning");
    muteButton.onClick = [this] { tuner.setMute (muteButton.getToggleState()); };
    addAndMakeVisible (muteButton);

    referenceSlider.setSliderStyle (juce::Slider::LinearBar);
    // The step of 0.1 matches the single decimal of the slider's text.
    referenceSlider.setRange (tuner::lowestReference, tuner::highestReference, 0.1);
    referenceSlider.setDoubleClickReturnValue (true, tuner::defaultReference);
    referenceSlider.textFromValueFunction = [] (double hz) { return "A4 = " + juce::String (hz, 1) + " Hz"; };
    referenceSlider.valueFromTextFunction = [] (const juce::String& text) {
        return text.retainCharacters ("0123456789.").getDoubleValue();
    };
    referenceSlider.setTitle ("Reference pitch");
    referenceSlider.setColour (juce::Slider::trackColourId, EditorPalette::accentRed.withAlpha (0.35f));
    referenceSlider.setColour (juce::Slider::backgroundColourId, buttonColour);
    referenceSlider.setColour (juce::Slider::textBoxTextColourId, EditorPalette::cream);
    referenceSlider.setColour (juce::Slider::textBoxOutlineColourId, EditorPalette::accentRed.withAlpha (0.6f));
    referenceSlider.onValueChange = [this] { tuner.setReference (referenceSlider.getValue()); };
    addAndMakeVisible (referenceSlider);

    setVisible (false);
}

TunerOverlay::~TunerOverlay()
{
    // Ends the listening and the timer if the overlay is destroyed while open, and does nothing
    // otherwise. The tuner must still exist at this point.
    setOpen (false);
}

void TunerOverlay::setOpen (bool shouldBeOpen)
{
    // Repeated calls stop here, which keeps startListening() and stopListening() strictly paired.
    if (shouldBeOpen == open)
        return;
    open = shouldBeOpen;
    tuneButton.setToggleState (open, juce::dontSendNotification);

    if (open)
    {
        showSettings();
        // Forgets the reading of the last opening, so that an old note doesn't appear before the
        // first tick.
        shown = {};
        tuner.startListening();
        startTimerHz (30);
        setVisible (true);
        // In front of its siblings, but without taking the keyboard focus.
        toFront (false);
    }
    else
    {
        // The timer goes first, so no tick asks for an update once listening has ended.
        stopTimer();
        tuner.stopListening();
        setVisible (false);
    }
}

void TunerOverlay::showSettings()
{
    // A restored state may have changed them since the last opening.
    referenceSlider.setValue (tuner.getSettings().reference, juce::dontSendNotification);
    // Both are set silently: the values come from the tuner, and a notification would send them
    // back through setReference() and setMute().
    muteButton.setToggleState (tuner.getSettings().mute, juce::dontSendNotification);
}

void TunerOverlay::refresh()
{
    tuner.update();
    // A steady reading costs no repaint.
    if (tuner.getReading() != shown)
    {
        shown = tuner.getReading();
        repaint();
    }
}

juce::String TunerOverlay::getNoteText() const
{
    switch (shown.state)
    {
        case tuner::Reading::State::pitched: return tuner::nearestNote (shown.frequency, tuner.getSettings().reference).nameWithOctave();
        case tuner::Reading::State::unstable: return "~";
        case tuner::Reading::State::none: break;
    }
    return "-";
}

juce::String TunerOverlay::getCentsText() const
{
    if (shown.state != tuner::Reading::State::pitched)
        return shown.state == tuner::Reading::State::unstable ? "unstable" : juce::String();
    return tuner::nearestNote (shown.frequency, tuner.getSettings().reference).centsText (1) + " cents";
}

juce::String TunerOverlay::getFrequencyText() const
{
    return shown.state == tuner::Reading::State::pitched ? juce::String (shown.frequency, 2) + " Hz" : juce::String();
}

juce::Rectangle<float> TunerOverlay::getScaleArea() const
{
    auto area = getLocalBounds().toFloat().reduced (24.0f, 0.0f);
    // Proportional start, fixed height: in an overlay 300 high the scale runs from 186 to 216. The
    // lamp, needle and lower text are placed from this area and move with it.
    return area.withTrimmedTop (area.getHeight() * 0.62f).withHeight (30.0f);
}

void TunerOverlay::resized()
{
    // The strip ends at y = 32. The note starts at 17 % of the height, so it clears the controls
    // once the overlay is about 189 high.
    auto top = getLocalBounds().reduced (12, 10).removeFromTop (22);
    referenceSlider.setBounds (top.removeFromLeft (140));
    muteButton.setBounds (top.removeFromRight (64));
}

void TunerOverlay::paint (juce::Graphics& g)
{
    g.fillAll (plate);
    g.setColour (EditorPalette::accentRed.withAlpha (0.6f));
    g.drawRect (getLocalBounds().toFloat().reduced (2.0f), 1.0f);

    const auto bounds = getLocalBounds().toFloat();
    const bool pitched = shown.state == tuner::Reading::State::pitched;
    const double cents = pitched ? tuner::nearestNote (shown.frequency, tuner.getSettings().reference).cents : 0.0;
    // Cents are 0 without a pitch, so `pitched` must be tested too or the lamp would light in
    // silence.
    const bool inTune = pitched && std::abs (cents) <= inTuneCents;

    // The note, large, in the middle.
    const float noteTop = bounds.getHeight() * 0.17f, noteHeight = bounds.getHeight() * 0.38f;
    g.setColour (inTune ? EditorPalette::pale : EditorPalette::cream.withAlpha (pitched ? 1.0f : 0.5f));
    g.setFont (makeFont (noteHeight * 0.8f));
    g.drawText (getNoteText(), bounds.withY (noteTop).withHeight (noteHeight), juce::Justification::centred, false);

    // The scale: ticks every 10 cents, the needle, and a lamp that lights in tune.
    const auto scaleArea = getScaleArea();
    const float centreX = scaleArea.getCentreX(), halfWidth = scaleArea.getWidth() * 0.5f;
    for (int c = -50; c <= 50; c += 10)
    {
        // 50 cents span half the width: on a scale 400 wide, 10 cents are 40 pixels.
        const float x = centreX + halfWidth * (float) c / 50.0f;
        // Ticks stand on the scale's lower edge: full height at 0, 70 % at the two ends, 45 %
        // between.
        const float tick = c == 0 ? 1.0f : (c % 50 == 0 ? 0.7f : 0.45f);
        g.setColour (EditorPalette::cream.withAlpha (c == 0 ? 0.9f : 0.5f));
        g.fillRect (x - 0.75f, scaleArea.getY() + scaleArea.getHeight() * (1.0f - tick), 1.5f, scaleArea.getHeight() * tick);
    }
    if (pitched)
    {
        // The same mapping as the ticks, limited so that the needle can't leave the scale.
        const float x = centreX + halfWidth * (float) juce::jlimit (-50.0, 50.0, cents) / 50.0f;
        g.setColour (inTune ? EditorPalette::pale : EditorPalette::accentRed);
        g.fillRoundedRectangle (x - 2.0f, scaleArea.getY() - 4.0f, 4.0f, scaleArea.getHeight() + 8.0f, 2.0f);
    }
    const auto lamp = juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ centreX, scaleArea.getY() - 14.0f });
    g.setColour (inTune ? EditorPalette::accentRed : EditorPalette::deepBrown.brighter (0.3f));
    g.fillEllipse (lamp);

    // Cents and frequency under the scale.
    const auto text = bounds.withY (scaleArea.getBottom() + 8.0f).withHeight (20.0f).reduced (24.0f, 0.0f);
    g.setFont (makeFont (14.0f));
    g.setColour (EditorPalette::cream);
    g.drawText (getCentsText(), text, juce::Justification::centredLeft, false);
    g.drawText (getFrequencyText(), text, juce::Justification::centredRight, false);
}
