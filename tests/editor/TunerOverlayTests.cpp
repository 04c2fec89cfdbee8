// The TUNE button and the tuner over the board.

#include "EditorTestSupport.h"
#include "support/TunerSignals.h"

namespace
{
struct TunerOverlayTest : EditorFixture
{
    // A few blocks of a note through the processor, as the audio thread would give them.
    void playNote (double frequency, double seconds)
    {
        processor->prepareToPlay (48000.0, 512);
        tunersignals::Pluck p;
        p.frequency = frequency;
        p.lead = 0.0;
        p.seconds = seconds;
        const auto note = tunersignals::pluck (p, 48000.0);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (size_t at = 0; at + 512 <= note.size(); at += 512)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, note.data() + at, 512);
            processor->processBlock (block, midi);
        }
    }

    // A click shows the button down for a moment; a loaded machine can run the timer that lifts
    // it late, so the click waits until the button is up again.
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (150);
        for (int i = 0; i < 250 && button.isDown(); ++i)
            pumpMessages (20);
    }

    // The panel with its animation held still.
    juce::Image paintStill()
    {
        inspect().setAnimation (0.5f, 1.0f, 0.25f);
        return paintEditor();
    }
};
} // namespace

// In each view the button sits in the top bar, clear of the other buttons and the preset name.
TEST_F (TunerOverlayTest, TuneButtonSitsInTheTopBarOfEveryView)
{
    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
        {
            editor->setView (view);
            editor->setHeaderCollapsed (collapsed);
            auto& tune = inspect().tuner().getButton();
            SCOPED_TRACE (testing::Message() << "view " << view << (collapsed ? ", collapsed" : ""));
            EXPECT_TRUE (tune.isVisible());
            EXPECT_EQ (tune.getButtonText(), "TUNE");
            EXPECT_LE (tune.getBottom(), 44);
            for (juce::Component* other : { (juce::Component*) &inspect().viewButton(), (juce::Component*) &inspect().effectsButton(),
                                            (juce::Component*) &inspect().collapseButton(), (juce::Component*) &inspect().presetsButton(),
                                            (juce::Component*) &inspect().presetBrowser().getNameDisplay() })
                EXPECT_FALSE (tune.getBounds().intersects (other->getBounds())) << other->getName();
        }
}

// TUNE opens the tuner over everything below the top bar and starts listening; again, it
// closes and stops; the panel is then as it was, pixel for pixel.
TEST_F (TunerOverlayTest, OpensOverTheBoardAndLeavesItAsItWas)
{
    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
    {
        editor->setView (view);
        pumpMessages (20);
        paintStill(); // the first paint builds the cached layers
        auto before = paintStill();
        for (int i = 0; i < 20; ++i) // until the view's first timer ticks have settled
        {
            pumpMessages (100);
            auto next = paintStill();
            if (imagesEqual (next, before))
                break;
            before = next;
        }
        auto& overlay = inspect().tuner();

        click (overlay.getButton());
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_TRUE (processor->getTuner().isListening());
        EXPECT_TRUE (overlay.getButton().getToggleState());
        EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 44, inspect().baseWidth(), inspect().baseHeight() - 44));
        EXPECT_FALSE (imagesEqual (paintStill(), before));

        click (overlay.getButton());
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_FALSE (processor->getTuner().isListening());
        // On a loaded machine the button's flash and the editor's timers can run seconds late;
        // the panel has to come back to the same picture, so it is given that time.
        bool same = imagesEqual (paintStill(), before);
        for (int i = 0; i < 100 && ! same; ++i)
        {
            pumpMessages (100);
            same = imagesEqual (paintStill(), before);
        }
        EXPECT_TRUE (same) << "view " << view;
    }
}

TEST_F (TunerOverlayTest, ShowsTheNoteCentsAndFrequency)
{
    auto& overlay = inspect().tuner();
    click (overlay.getButton());
    EXPECT_EQ (overlay.getNoteText(), "-");

    playNote (110.0 * std::pow (2.0, 12.0 / 1200.0), 0.6); // A2, 12 cents sharp
    overlay.refresh();
    EXPECT_EQ (overlay.getNoteText(), "A2");
    EXPECT_EQ (overlay.getCentsText(), "+12.0 cents");
    EXPECT_TRUE (overlay.getFrequencyText().endsWith (" Hz"));
    EXPECT_NEAR (overlay.getFrequencyText().getDoubleValue(), 110.7645, 0.011);

    // At A4 = 441 Hz the same string is 3.9 cents less sharp.
    overlay.getReferenceSlider().setValue (441.0, juce::sendNotificationSync);
    EXPECT_EQ (processor->getTuner().getSettings().reference, 441.0);
    EXPECT_EQ (overlay.getCentsText(), "+8.1 cents");
}

// The mute switch and the reference show the processor's settings and change them.
TEST_F (TunerOverlayTest, MuteAndReferenceAreTheProcessorsSettings)
{
    auto& overlay = inspect().tuner();
    processor->getTuner().setReference (435.0);
    click (overlay.getButton());
    EXPECT_EQ (overlay.getReferenceSlider().getValue(), 435.0);
    EXPECT_EQ (overlay.getReferenceSlider().getTextFromValue (435.0), "A4 = 435.0 Hz");
    EXPECT_FALSE (overlay.getMuteButton().getToggleState());

    click (overlay.getMuteButton());
    EXPECT_TRUE (processor->getTuner().getSettings().mute);
    click (overlay.getMuteButton());
    EXPECT_FALSE (processor->getTuner().getSettings().mute);
}

// Closing the window while tuning stops the listening.
TEST_F (TunerOverlayTest, ClosingTheWindowStopsListening)
{
    click (inspect().tuner().getButton());
    ASSERT_TRUE (processor->getTuner().isListening());
    editor.reset();
    EXPECT_FALSE (processor->getTuner().isListening());
}
