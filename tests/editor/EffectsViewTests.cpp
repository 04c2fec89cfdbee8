#include "EditorTestSupport.h"
#include "editor/CabinetPanel.h"
#include "editor/ControlText.h"
#include "editor/PanelControls.h"
#include "editor/QualityBoard.h"

namespace
{
using Area = juce::Rectangle<int>;

// The boards in the order of the chain, with the settings each holds.
const std::vector<std::pair<const char*, std::vector<const char*>>> boardContents {
    { "INPUT", { "input" } },
    { "GATE", { "gatethr", "gaterel" } },
    { "TONE", { "drive", "comp", "cross", "cab", "body", "pres", "monolow" } },
    { "CABINET", {} }, // its choice is no parameter (CabinetPanelTests.cpp)
    { "FILTER", { "filton", "fmode", "fcutoff", "freso", "fenv" } },
    { "GRIT", { "griton", "gritdrv", "gritchar", "gritmix" } },
    { "OCTAVE", { "octon", "octsub", "octup" } },
    { "CHORUS", { "choron", "chordep", "chorrate", "chormix" } },
    { "PHASER", { "phason", "phasrate", "phasdep", "phasmix" } },
    { "PUMP", { "pump", "div", "scext", "scatk", "screl" } },
    { "QUALITY", {} },
};

float meanBrightness (const juce::Image& image, Area area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();
    return sum / (float) (area.getWidth() * area.getHeight());
}

juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false };
}

// The value bubble that shows on the board, if any.
juce::BubbleComponent* shownBubble (juce::Component& board)
{
    for (auto* child : board.getChildren())
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (child); bubble != nullptr && bubble->isVisible())
            return bubble;
    return nullptr;
}
} // namespace

// The test suite keeps the view's name; inside this namespace it names the fixture.
namespace effectsviewtests
{
using EffectsView = EditorFixture;

TEST_F (EffectsView, OneClickFromEitherViewAndOneClickBack)
{
    auto in = inspect();
    EXPECT_EQ (in.effectsButton().getButtonText(), "EFFECTS");
    EXPECT_EQ (in.effectsButton().getBounds(), Area (78, 4, 60, 18));

    for (const int from : { BrakkorEditor::frontView, BrakkorEditor::consoleView })
    {
        SCOPED_TRACE (from);
        editor->setView (from);
        const auto viewText = in.viewButton().getButtonText();

        in.effectsButton().triggerClick();
        pumpMessages (30);
        EXPECT_EQ (editor->getView(), BrakkorEditor::effectsView);
        EXPECT_TRUE (in.effectsButton().getToggleState()); // lit while it shows
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 668);
        for (const auto& knob : in.knobs())
            EXPECT_FALSE (knob.slider.isVisible());

        // The view button still leads to the other main view, EFFECTS back to where it came from.
        EXPECT_EQ (in.viewButton().getButtonText(), viewText);
        in.effectsButton().triggerClick();
        pumpMessages (30);
        EXPECT_EQ (editor->getView(), from);
        EXPECT_FALSE (in.effectsButton().getToggleState());

        editor->setView (BrakkorEditor::effectsView);
        in.viewButton().triggerClick();
        pumpMessages (30);
        EXPECT_EQ (editor->getView(), from == BrakkorEditor::frontView ? BrakkorEditor::consoleView : BrakkorEditor::frontView);
    }
}

TEST_F (EffectsView, ScalesCollapsesAndLimitsTheWindowLikeTheOtherViews)
{
    auto in = inspect();
    editor->setSize (630, 639); // the front view at 1.5
    editor->setView (BrakkorEditor::effectsView);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 1002);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);

    editor->setHeaderCollapsed (true);
    EXPECT_EQ (in.baseHeight(), 648);
    EXPECT_EQ (in.effects().getY(), 72);

    auto* constrainer = editor->getConstrainer();
    EXPECT_EQ (constrainer->getMinimumWidth(), 480);
    EXPECT_EQ (constrainer->getMinimumHeight(), 389);
    editor->setBoundsConstrained ({ 0, 0, 10, 10 });
    EXPECT_FLOAT_EQ (editor->getScale(), 0.6f);
    editor->setSize (2000, 1300);
    EXPECT_FLOAT_EQ (editor->getScale(), 2.0f);
    const auto r = in.board().getLocalBounds().toFloat().transformedBy (in.board().getTransform());
    EXPECT_NEAR (r.getX(), 2000.0f - r.getRight(), 1.0f);
    EXPECT_NEAR (r.getY(), 1300.0f - r.getBottom(), 1.0f);

    // A new editor opens in the front view again.
    BrakkorEditor another (*processor);
    EXPECT_EQ (another.getView(), BrakkorEditor::frontView);
}

TEST_F (EffectsView, BoardsFollowTheChainAndHoldTheirControls)
{
    editor->setView (BrakkorEditor::effectsView);
    auto& view = inspect().effects();
    ASSERT_EQ (view.getNumBoards(), (int) boardContents.size());

    for (int i = 0; i < view.getNumBoards(); ++i)
    {
        const auto& [title, ids] = boardContents[(size_t) i];
        SCOPED_TRACE (title);
        EXPECT_EQ (view.getBoardTitle (i), title);

        const auto board = view.getBoardBounds (i);
        EXPECT_TRUE (view.getLocalBounds().contains (board));
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE (board.intersects (view.getBoardBounds (j))) << view.getBoardTitle (j);

        for (const auto* id : ids)
        {
            SCOPED_TRACE (id);
            auto* control = view.findControl (id);
            ASSERT_NE (control, nullptr);
            EXPECT_TRUE (board.contains (control->getBounds()));
            EXPECT_TRUE (board.toFloat().contains (view.getCaptionArea (id)) || view.getCaptionArea (id).isEmpty());

            // Switches are lamps, choices rows of segments with every choice, the rest knobs.
            auto* parameter = processor->parameters.getParameter (id);
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
                EXPECT_EQ (dynamic_cast<SegmentSelector&> (*control).getNumSegments(), choice->choices.size());
            else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                EXPECT_NE (dynamic_cast<LampSwitch*> (control), nullptr);
            else
                EXPECT_NE (dynamic_cast<BrakkorEditor::KnobLAF*> (&dynamic_cast<juce::Slider&> (*control).getLookAndFeel()), nullptr);
        }
    }
}

TEST_F (EffectsView, ASwitchedOffEffectLooksOff)
{
    editor->setView (BrakkorEditor::effectsView);
    auto in = inspect();
    auto& view = in.effects();
    in.setAnimation (0.5f, 1.0f, 0.0f);

    const auto boardArea = [&] (const char* title)
    {
        for (int i = 0; i < view.getNumBoards(); ++i)
            if (view.getBoardTitle (i) == title)
                return view.getBoardBounds (i) + view.getPosition();
        ADD_FAILURE() << title;
        return Area();
    };
    // The lamp sits left in the header; the body holds the knobs and captions.
    const auto lampOf = [] (Area board) { return Area (board.getX() + 26, board.getY() + 9, 12, 12); };
    const auto bodyOf = [] (Area board) { return board.withTrimmedTop (28).reduced (20, 6); };
    const auto redness = [] (const juce::Image& image, Area a)
    {
        int red = 0;
        for (int y = a.getY(); y < a.getBottom(); ++y)
            for (int x = a.getX(); x < a.getRight(); ++x)
                red = juce::jmax (red, image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getGreen());
        return red;
    };

    const struct
    {
        const char* title;
        const char* id;
        float onValue;
    } effects[] { { "FILTER", "filton", 1.0f }, { "GRIT", "griton", 1.0f }, { "OCTAVE", "octon", 1.0f },
                  { "CHORUS", "choron", 1.0f }, { "PHASER", "phason", 1.0f }, { "PUMP", "pump", 0.5f } };

    const auto off = paintEditor();
    for (const auto& e : effects)
        processor->parameters.getParameter (e.id)->setValueNotifyingHost (e.onValue);
    const auto on = paintEditor();

    for (const auto& e : effects)
    {
        SCOPED_TRACE (e.title);
        const auto board = boardArea (e.title);
        EXPECT_GT (meanBrightness (on, bodyOf (board)), meanBrightness (off, bodyOf (board)) * 1.3f);
        EXPECT_GT (redness (on, lampOf (board)), redness (off, lampOf (board)) + 60);
    }

    // The tone trims always run: their board is lit either way.
    const auto tone = boardArea ("TONE");
    EXPECT_NEAR (meanBrightness (on, bodyOf (tone)), meanBrightness (off, bodyOf (tone)), 0.01f);
    EXPECT_GT (redness (off, lampOf (tone)), 100);
}

// Every setting's bubble in every view, collapsed and expanded, in the smallest and the largest
// window (below scale 1 the bubble's text grows on the board to stay readable).
TEST_F (EffectsView, ValueBubblesCoverNoCaption)
{
    auto in = inspect();

    struct Case
    {
        int view;
        bool collapsed;
        float scale;
    };
    std::vector<Case> cases;
    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
            for (const float scale : { 0.6f, 2.0f })
                cases.push_back ({ view, collapsed, scale });

    for (const auto [view, collapsed, scale] : cases)
    {
        SCOPED_TRACE (juce::String (view) + (collapsed ? " collapsed" : " expanded") + " at " + juce::String (scale));
        editor->setView (view);
        editor->setHeaderCollapsed (collapsed);
        editor->setSize (juce::roundToInt ((float) in.baseWidth() * scale), juce::roundToInt ((float) in.baseHeight() * scale));
        ASSERT_FLOAT_EQ (editor->getScale(), scale);

        // The ink of every text the panel draws (captions, titles, the maker line), in board
        // coordinates, and every control that shows a bubble.
        std::vector<juce::Rectangle<float>> captions;
        for (const auto& label : editor->getLabels())
            captions.push_back (PanelParts::inkOf (label));
        std::vector<juce::Component*> controls;
        for (const auto& knob : in.knobs())
            if (knob.slider.isVisible())
                controls.push_back (const_cast<juce::Slider*> (&knob.slider));
        if (in.inputKnob().isVisible())
            controls.push_back (&in.inputKnob());
        if (view == BrakkorEditor::effectsView)
            for (auto* p : processor->getParameters())
                if (auto* control = in.effects().findControl (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()))
                    controls.push_back (control);

        // Every switch, button and row of segments on the board (those of the cabinet and quality
        // boards too), in board coordinates: a bubble hides none of them. (Visible, not showing:
        // the window is on no screen.)
        std::vector<std::pair<juce::Rectangle<float>, juce::Component*>> rows;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;
                if (dynamic_cast<SegmentSelector*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
                    || dynamic_cast<QualityBoard::ChoiceRow*> (child) != nullptr)
                    rows.push_back ({ in.board().getLocalArea (child->getParentComponent(), child->getBounds()).toFloat(), child });
                if (auto* cabinet = dynamic_cast<CabinetPanel*> (child))
                    for (int i = 0; i < 3; ++i)
                        rows.push_back ({ in.board().getLocalArea (cabinet, cabinet->getSegmentBounds (i)).toFloat(), cabinet });
                collect (*child);
            }
        };
        if (view == BrakkorEditor::effectsView)
            collect (in.effects());

        for (auto* control : controls)
        {
            // Pressed (a slider's bubble shows while dragged) or hovered (switches and choices).
            const auto centre = control->getLocalBounds().getCentre().toFloat();
            if (auto* slider = dynamic_cast<juce::Slider*> (control))
                slider->mouseDown (pressAt (*slider, centre));
            else
                control->mouseEnter (pressAt (*control, centre));

            auto* bubble = shownBubble (in.board());
            ASSERT_NE (bubble, nullptr) << control->getTitle();
            // The plate lies inside the bubble's margin; the arrow points at the control.
            const auto plate = bubble->getBounds().reduced (15).toFloat();
            for (const auto& caption : captions)
                EXPECT_FALSE (plate.intersects (caption)) << control->getTitle() << " " << plate.toString() << " over " << caption.toString();
            for (const auto& row : rows)
            {
                if (row.second != control)
                {
                    EXPECT_FALSE (plate.intersects (row.first)) << control->getTitle() << " over " << row.second->getTitle();
                }
            }
            EXPECT_TRUE (in.board().getLocalBounds().toFloat().contains (plate)) << plate.toString() << " for " << control->getTitle() << " at " << control->getBounds().toString();

            // Leaving takes every bubble away.
            if (auto* slider = dynamic_cast<juce::Slider*> (control))
                slider->mouseUp (pressAt (*slider, centre));
            control->mouseExit (pressAt (*control, centre));
            EXPECT_EQ (shownBubble (in.board()), nullptr);
        }
    }
}

TEST_F (EffectsView, WindowClosedWhileBubblesShow)
{
    auto in = inspect();
    auto& blend = in.slider ("BLEND");
    blend.mouseDown (pressAt (blend, blend.getLocalBounds().getCentre().toFloat()));

    editor->setView (BrakkorEditor::effectsView);
    auto* cutoff = in.effects().findControl ("fcutoff");
    auto* filter = in.effects().findControl ("filton");
    cutoff->mouseDown (pressAt (*cutoff, cutoff->getLocalBounds().getCentre().toFloat()));
    filter->mouseEnter (pressAt (*filter, filter->getLocalBounds().getCentre().toFloat()));
    ASSERT_NE (shownBubble (in.board()), nullptr);

    editor.reset(); // the host closes the window mid-drag
    pumpMessages (100);
    EXPECT_NEAR (processor->parameters.getParameter ("fcutoff")->getValue(),
                 processor->parameters.getParameter ("fcutoff")->convertTo0to1 (1200.0f), 1e-6f);
}

TEST_F (EffectsView, ASwitchsBubbleGoesWhenTheViewChangesUnderThePointer)
{
    editor->setView (BrakkorEditor::effectsView);
    auto in = inspect();
    auto* filter = in.effects().findControl ("filton");
    filter->mouseEnter (pressAt (*filter, filter->getLocalBounds().getCentre().toFloat()));
    ASSERT_NE (shownBubble (in.board()), nullptr);

    editor->setView (BrakkorEditor::frontView);
    pumpMessages (150);
    EXPECT_EQ (shownBubble (in.board()), nullptr);
}

TEST_F (EffectsView, ChoicesStepWithTheArrowKeysAndReadAsTheirText)
{
    editor->setView (BrakkorEditor::effectsView);
    auto& mode = dynamic_cast<SegmentSelector&> (*inspect().effects().findControl ("fmode"));
    auto* parameter = processor->parameters.getParameter ("fmode");

    EXPECT_TRUE (mode.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (parameter->getCurrentValueAsText(), "BP");
    mode.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    mode.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); // stays at the last choice
    EXPECT_EQ (parameter->getCurrentValueAsText(), "HP");
    EXPECT_FALSE (mode.keyPressed (juce::KeyPress ('x')));

    const auto handler = mode.createAccessibilityHandler(); // the window is on no screen here
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "HP");
    handler->getValueInterface()->setValueAsString ("LP");
    EXPECT_EQ (parameter->getCurrentValueAsText(), "LP");
    handler->getValueInterface()->setValueAsString ("no such mode");
    EXPECT_EQ (parameter->getCurrentValueAsText(), "LP");
}

// The QUALITY board sets the oversampling on the processor with a click and shows the latency
// the choice adds; a state the host restores shows there too.
TEST_F (EffectsView, QualityBoardSetsTheOversamplingAndShowsTheLatency)
{
    editor->setView (BrakkorEditor::effectsView);
    auto& view = inspect().effects();
    QualityBoard* quality = nullptr;
    for (auto* child : view.getChildren())
        if (auto* q = dynamic_cast<QualityBoard*> (child))
            quality = q;
    ASSERT_NE (quality, nullptr);
    EXPECT_TRUE (view.getLocalBounds().contains (quality->getBounds()));
    EXPECT_EQ (quality->getLatencyText(), "0 samples");

    const auto click = [&] (int row, int segment)
    {
        auto& r = quality->getRow (row);
        ASSERT_GT (r.getWidth(), 0);
        r.mouseDown (pressAt (r, r.getSegmentBounds (segment).getCentre().toFloat()));
    };
    click (0, 2); // playing 4x
    EXPECT_EQ (processor->getQualitySettings(), (quality::Settings { 4, 0, quality::Filters::linearPhase }));
    EXPECT_EQ (quality->getLatencyText(), "82 samples");
    click (1, 4); // offline 8x
    click (2, 1); // low latency
    EXPECT_EQ (processor->getQualitySettings(), (quality::Settings { 4, 8, quality::Filters::lowLatency }));
    EXPECT_EQ (quality->getLatencyText(), "6 samples");
    EXPECT_EQ (quality->getRow (1).getSelected(), 4);

    // Prepared as a host does it, the time shows beside the samples.
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    pumpMessages (400);
    EXPECT_EQ (quality->getLatencyText(), "6 samples, 0.12 ms");

    // A restored state without the settings: the defaults, shown within a moment.
    BrakkorProcessor plain;
    juce::MemoryBlock defaults;
    plain.getStateInformation (defaults);
    processor->setStateInformation (defaults.getData(), (int) defaults.getSize());
    pumpMessages (400);
    EXPECT_EQ (quality->getRow (0).getSelected(), 0);
    EXPECT_EQ (quality->getRow (1).getSelected(), 0);
    EXPECT_EQ (quality->getRow (2).getSelected(), 0);
    EXPECT_EQ (quality->getLatencyText(), "0 samples, 0.00 ms");
}

// A board without a switch marks whether it works with a flat badge where the switches have their
// lamps: no steel housing round it that a player could take for one more switch.
TEST_F (EffectsView, BoardsWithoutASwitchShowABadgeNotALamp)
{
    editor->setView (BrakkorEditor::effectsView);
    auto& view = inspect().effects();
    const auto image = paintEditor();

    for (int i = 0; i < view.getNumBoards(); ++i)
    {
        const auto title = view.getBoardTitle (i);
        SCOPED_TRACE (title);
        const auto board = view.getBoardBounds (i) + view.getPosition();
        const bool hasSwitch = juce::StringArray { "FILTER", "GRIT", "OCTAVE", "CHORUS", "PHASER" }.contains (title);
        // The housing's lit upper-left rim, 6 pixels up and left of the lamp's centre.
        const auto rim = image.getPixelAt (board.getX() + 26, board.getY() + 9);
        if (hasSwitch)
            EXPECT_GT (rim.getBrightness(), 0.6f);
        else
            EXPECT_LT (rim.getBrightness(), 0.35f);
    }
}

// At the smallest scale a bubble's letters are as large on screen as at scale 0.9, not 60 % of
// their size at scale 1.
TEST_F (EffectsView, BubbleTextStaysReadableAtTheSmallestScale)
{
    auto in = inspect();
    editor->setView (BrakkorEditor::effectsView);
    for (const float scale : { 0.6f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt ((float) in.baseWidth() * scale), juce::roundToInt ((float) in.baseHeight() * scale));
        ASSERT_NEAR (editor->getScale(), scale, 0.01f);

        auto& knob = dynamic_cast<juce::Slider&> (*in.effects().findControl ("cross"));
        const float onScreen = knob.getLookAndFeel().getSliderPopupFont (knob).getHeight() * scale;
        EXPECT_GE (onScreen, 9.9f);
        EXPECT_LE (onScreen, juce::jmax (11.0f * scale, 10.0f) + 0.1f);

        auto& lamp = *in.effects().findControl ("scext");
        lamp.mouseEnter (pressAt (lamp, lamp.getLocalBounds().getCentre().toFloat()));
        auto* bubble = shownBubble (in.board());
        ASSERT_NE (bubble, nullptr);
        // The plate inside the bubble's margin is 1.6 lines of text high.
        EXPECT_GE ((float) (bubble->getHeight() - 30) * scale, 15.0f);
        lamp.mouseExit (pressAt (lamp, lamp.getLocalBounds().getCentre().toFloat()));
    }
}
} // namespace effectsviewtests

// A lit lamp is copied from pictures of its parts, each at its strength: it must look as its
// layers drawn one by one, at every scale and wherever it falls between the device's pixels,
// over the glow's and the flicker's whole range.
TEST (LampSwitchLook, ALitLampLooksAsItsLayersDrawnOneByOne)
{
    float glow = 0.0f, flicker = 1.0f;
    juce::Component parent;
    parent.setSize (60, 50);
    LampSwitch lamp (glow, flicker, {});
    lamp.setClickingTogglesState (false);
    lamp.setToggleState (true, juce::dontSendNotification);
    parent.addAndMakeVisible (lamp);
    lamp.setBounds (13, 9, 32, 32);

    const auto paint = [&] (float scale, bool layerByLayer)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (60.0f * scale), juce::roundToInt (50.0f * scale), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff2c2420));
        g.addTransform (juce::AffineTransform::scale (scale));
        if (! layerByLayer)
        {
            parent.paintEntireComponent (g, false);
            return image;
        }
        g.setOrigin (lamp.getPosition());
        const auto c = lamp.getLocalBounds().toFloat().getCentre();
        g.setColour (EditorPalette::accentRed.withAlpha (0.22f * flicker));
        g.fillEllipse (c.x - 13.0f, c.y - 13.0f, 26.0f, 26.0f);
        PanelParts::drawLampAt (g, c.x, c.y, (0.85f + 0.15f * glow) * flicker);
        return image;
    };

    for (const float scale : { 0.6f, 1.0f, 1.37f, 2.0f })
        for (const auto& [g, f] : { std::pair { 0.0f, 1.0f }, { 1.0f, 0.87f }, { 0.5f, 0.96f }, { 0.9f, 1.0f } })
        {
            SCOPED_TRACE (juce::String (scale) + ", glow " + juce::String (g) + ", flicker " + juce::String (f));
            glow = g;
            flicker = f;
            const auto pictured = paint (scale, false), layered = paint (scale, true);
            int largest = 0, off = 0;
            for (int y = 0; y < pictured.getHeight(); ++y)
                for (int x = 0; x < pictured.getWidth(); ++x)
                {
                    const auto a = pictured.getPixelAt (x, y), b = layered.getPixelAt (x, y);
                    const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                              std::abs (a.getBlue() - b.getBlue()));
                    largest = juce::jmax (largest, d);
                    off += d > 1 ? 1 : 0;
                }
            // The copies' blends round where the layers' do: a few levels at most, more than one
            // at hardly any pixel.
            EXPECT_LE (largest, 3);
            EXPECT_LE (off, 8);
        }
}
