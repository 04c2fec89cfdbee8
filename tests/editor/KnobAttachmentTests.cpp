#include "EditorTestSupport.h"

#include <thread>

namespace
{
juce::MouseEvent mouseAt (juce::Slider& slider, juce::Point<float> position, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &slider, &slider, now, downAt, now, 1, dragged };
}

// Drags a knob straight up or down by the given number of pixels.
void dragVertically (juce::Slider& slider, float pixels)
{
    const auto start = slider.getLocalBounds().getCentre().toFloat();
    const auto end = start.translated (0.0f, -pixels);
    slider.mouseDown (mouseAt (slider, start, start, false));
    slider.mouseDrag (mouseAt (slider, end, start, true));
    slider.mouseUp (mouseAt (slider, end, start, true));
}
} // namespace

using KnobAttachment = EditorFixture;

TEST_F (KnobAttachment, DraggingAKnobMovesItsParameter)
{
    auto in = inspect();

    // A full-range drag is 250 pixels, up or right; 50 pixels up is a fifth of the range.
    dragVertically (in.slider ("BLEND"), 50.0f);
    EXPECT_NEAR (plainValue ("blend"), 55.0f, 0.05f);

    editor->setView (BrakkorEditor::consoleView);
    dragVertically (in.slider ("OUTPUT"), -25.0f);
    EXPECT_NEAR (plainValue ("out"), -2.4f, 0.05f);

    // Other parameters stay where they were.
    EXPECT_NEAR (plainValue ("dirt"), 70.0f, 1e-3);
    EXPECT_NEAR (plainValue ("mix"), 100.0f, 1e-3);
}

TEST_F (KnobAttachment, HostChangesMoveTheKnobs)
{
    auto in = inspect();
    auto* growl = processor->parameters.getParameter ("bassgrowl");
    auto* mix = processor->parameters.getParameter ("mix");

    // From the message thread the knob follows at once.
    growl->setValueNotifyingHost (0.8f);
    EXPECT_NEAR (in.slider ("GROWL").getValue(), 80.0, 1e-3);

    // From any other thread, on the message thread's next turn.
    std::thread host ([mix] { mix->setValueNotifyingHost (0.25f); });
    host.join();
    pumpMessages (50);
    EXPECT_NEAR (in.slider ("MIX").getValue(), 25.0, 1e-3);

    // Restored state reaches the knobs too.
    juce::MemoryBlock state;
    BrakkorProcessor other;
    other.parameters.getParameter ("bite")->setValueNotifyingHost (0.1f);
    other.getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);
    EXPECT_NEAR (in.slider ("BITE").getValue(), 10.0, 1e-3);
}
