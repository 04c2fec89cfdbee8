#include "EditorTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "editor/LevelMeters.h"
#include "processor/LevelMeter.h"

namespace
{
using Area = juce::Rectangle<int>;

bool shows (const juce::Component& c)
{
    for (auto* comp = &c; comp != nullptr; comp = comp->getParentComponent())
        if (! comp->isVisible())
            return false;
    return true;
}

// How red the reddest pixel of an area of the board is.
int redness (const juce::Image& image, juce::Rectangle<float> area)
{
    int red = 0;
    const auto a = area.getSmallestIntegerContainer();
    for (int y = a.getY(); y < a.getBottom(); ++y)
        for (int x = a.getX(); x < a.getRight(); ++x)
            red = juce::jmax (red, image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getGreen());
    return red;
}

juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false };
}
} // namespace

struct MetersView : EditorFixture
{
    // Blocks of a sine through the processor, as a host's audio thread gives them.
    void play (double seconds, float amplitude, double hz = 1000.0)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512);
        for (int start = 0; start < (int) (seconds * 48000.0); start += 512)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (start + i) / 48000.0));
            processor->processBlock (block, midi);
        }
    }

    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->engine.setCabinetFolder (noCabinetFile.dir);
        processor->prepareToPlay (48000.0, 512);
    }

    testsupport::TempFolder noCabinetFile;
};

// In every view, expanded or collapsed, the meters sit in the top bar, clear of its buttons and
// the preset's name, within the board.
TEST_F (MetersView, ShowInEveryViewUnderTheButtons)
{
    auto in = inspect();
    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
        {
            SCOPED_TRACE (juce::String (view) + (collapsed ? " collapsed" : ""));
            editor->setView (view);
            editor->setHeaderCollapsed (collapsed);
            auto& meters = in.levelMeters();
            EXPECT_TRUE (shows (meters));
            const auto bounds = meters.getBounds();
            EXPECT_TRUE (in.board().getLocalBounds().contains (bounds));
            EXPECT_LE (bounds.getBottom(), 43); // above the red rule
            EXPECT_GE (bounds.getWidth(), 60);
            int neighbours = 0;
            for (auto* child : in.board().getChildren())
                if (child != &meters && child->isVisible() && child->getY() < 44)
                {
                    EXPECT_FALSE (child->getBounds().intersects (bounds)) << child->getName() << " " << child->getBounds().toString();
                    ++neighbours;
                }
            EXPECT_GT (neighbours, 8);
        }
}

// A full-scale sine reads 0 dBFS peak and -3.01 dB RMS on the input meter and lights its clip
// lamp, which stays lit through quiet playing until it is clicked; the output side is its own.
TEST_F (MetersView, FullScaleSineReadsItsLevelsAndTheClipLampWaitsForAClick)
{
    auto& meters = inspect().levelMeters();
    testsupport::setParameter (*processor, "mix", 0.0f); // the output is the input, a little lower
    testsupport::setParameter (*processor, "out", -6.0f);
    play (2.0, 1.0f);
    meters.refresh();
    const auto& input = meters.getShown (::LevelMeters::input);
    EXPECT_NEAR (input.peakDb, 0.0f, 0.01f);
    EXPECT_NEAR (input.rmsDb, -3.01f, 0.02f);
    EXPECT_NEAR (input.holdDb, 0.0f, 0.01f);
    EXPECT_TRUE (input.clipped);
    const auto& output = meters.getShown (::LevelMeters::output);
    EXPECT_NEAR (output.rmsDb, -9.01f, 0.05f);
    EXPECT_FALSE (output.clipped);

    // The lit lamp is red on the panel.
    auto image = paintEditor();
    const auto toEditor = [&] (juce::Rectangle<float> r) { return r + meters.getPosition().toFloat(); };
    EXPECT_GT (redness (image, toEditor (meters.lampArea (::LevelMeters::input))), 150);
    EXPECT_LT (redness (image, toEditor (meters.lampArea (::LevelMeters::output))), 60);

    play (0.5, 0.1f);
    meters.refresh();
    EXPECT_TRUE (meters.getShown (::LevelMeters::input).clipped) << "stays lit";
    EXPECT_GE (meters.getShown (::LevelMeters::input).holdDb, meters.getShown (::LevelMeters::input).peakDb);

    meters.mouseDown (clickAt (meters, meters.lampArea (::LevelMeters::input).getCentre()));
    EXPECT_FALSE (meters.getShown (::LevelMeters::input).clipped);
    EXPECT_FALSE (processor->getInputMeter().isClipped());
    image = paintEditor();
    EXPECT_LT (redness (image, toEditor (meters.lampArea (::LevelMeters::input))), 60);

    play (0.1, 1.0f);
    meters.refresh();
    EXPECT_TRUE (meters.getShown (::LevelMeters::input).clipped) << "lit again by the next full-scale peak";
}

// When the audio stops (no more blocks), the meters fall to silence instead of freezing.
TEST_F (MetersView, StoppedAudioFallsSilent)
{
    auto& meters = inspect().levelMeters();
    play (1.0, 0.5f);
    meters.refresh();
    EXPECT_GT (meters.getShown (::LevelMeters::input).rmsDb, -12.0f);
    for (int tick = 0; tick < 12; ++tick)
        meters.refresh();
    EXPECT_EQ (meters.getShown (::LevelMeters::input).rmsDb, -100.0f);
    EXPECT_LT (meters.getShown (::LevelMeters::input).peakDb, -6.0f - 10.0f);
}

// The front view's INPUT knob sits beside the input meter in the title area and moves the trim;
// the compact (collapsed) front view and the console leave it to the effects view.
TEST_F (MetersView, FrontViewInputKnobBesideTheInputMeter)
{
    auto in = inspect();
    auto& knob = in.inputKnob();
    EXPECT_TRUE (shows (knob));
    const auto lamp = in.levelMeters().barArea (::LevelMeters::input) + in.levelMeters().getPosition().toFloat();
    EXPECT_LT (knob.getX(), (int) lamp.getCentreX());
    EXPECT_LT (knob.getBottom(), 120);

    knob.setValue (9.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("input")->load(), 9.0f, 0.05f);
    testsupport::setParameter (*processor, "input", -12.0f);
    EXPECT_NEAR (knob.getValue(), -12.0, 1e-4);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "Input -12.0 dB");

    for (const auto& [view, collapsed] : { std::pair { BrakkorEditor::frontView, true }, std::pair { BrakkorEditor::consoleView, false },
                                           std::pair { BrakkorEditor::effectsView, false } })
    {
        editor->setView (view);
        editor->setHeaderCollapsed (collapsed);
        EXPECT_FALSE (shows (knob)) << view << collapsed;
    }
}

// The GATE board's lamp lights while the gate shuts the input and goes dark while a note opens it.
TEST_F (MetersView, GateLampShowsTheGateShutting)
{
    editor->setView (BrakkorEditor::effectsView);
    auto in = inspect();
    in.setAnimation (0.5f, 1.0f, 0.0f);
    auto& view = in.effects();
    Area gate;
    for (int i = 0; i < view.getNumBoards(); ++i)
        if (view.getBoardTitle (i) == "GATE")
            gate = view.getBoardBounds (i) + view.getPosition();
    ASSERT_FALSE (gate.isEmpty());
    const juce::Rectangle<float> lamp ((float) gate.getX() + 26.0f, (float) gate.getY() + 9.0f, 12.0f, 12.0f);

    testsupport::setParameter (*processor, "gatethr", -40.0f);
    play (0.5, 0.5f);
    EXPECT_FALSE (processor->isGateClosing());
    const auto open = paintEditor();
    play (0.5, 0.001f);
    EXPECT_TRUE (processor->isGateClosing());
    const auto shut = paintEditor();
    EXPECT_GT (redness (shut, lamp), redness (open, lamp) + 60);
}
