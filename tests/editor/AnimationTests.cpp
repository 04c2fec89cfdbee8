#include "EditorTestSupport.h"

#include <cmath>

using EditorAnimation = EditorFixture;

TEST_F (EditorAnimation, GlowAndSweepFollowTheTickCount)
{
    auto in = inspect();
    EXPECT_FLOAT_EQ (in.glow(), 0.0f);
    EXPECT_FLOAT_EQ (in.flicker(), 1.0f);
    EXPECT_FLOAT_EQ (in.sweep(), 0.0f);

    for (int tick = 1; tick <= 400; ++tick)
    {
        editor->timerCallback();

        if (tick == 1 || tick == 25 || tick == 50 || tick == 51 || tick == 400)
        {
            SCOPED_TRACE (tick);
            EXPECT_NEAR (in.glow(), std::sin ((float) tick * 0.034f) * 0.5f + 0.5f, 1e-3);
            const float expectedSweep = std::fmod ((float) tick * 0.02f, 1.0f);
            const float offset = std::abs (in.sweep() - expectedSweep);
            EXPECT_LT (juce::jmin (offset, 1.0f - offset), 1e-3f); // either side of the wrap
        }
        EXPECT_GE (in.sweep(), 0.0f);
        EXPECT_LT (in.sweep(), 1.0f);
    }
}

// Bursts come 160 to 559 idle ticks apart, the first after 120, and last 3 or 4 ticks with the
// brightness pattern 0.87, 1.0, 0.91, 1.0; between them the light only shimmers by 2 percent.
TEST_F (EditorAnimation, FlickerBurstsFollowTheirRules)
{
    for (juce::int64 seed : { 1, 2024, 987654321 })
    {
        SCOPED_TRACE (seed);
        editor.reset();
        editor = std::make_unique<BrakkorEditor> (*processor);
        auto in = inspect();
        in.seedFlicker (seed);

        std::vector<int> idleRuns, burstLengths;
        int idle = 0, burst = 0;
        const float pattern[] { 0.87f, 1.0f, 0.91f, 1.0f };

        for (int tick = 0; tick < 20000; ++tick)
        {
            const int step = in.flickerStep(); // the step this tick shows, -1 when idle
            editor->timerCallback();

            if (step >= 0)
            {
                if (step == 0)
                {
                    idleRuns.push_back (idle);
                    idle = 0;
                    burst = 0;
                }
                ASSERT_EQ (step, burst);
                ASSERT_LT (step, 4);
                EXPECT_FLOAT_EQ (in.flicker(), pattern[step]);
                ++burst;
                if (in.flickerStep() < 0)
                    burstLengths.push_back (burst);
            }
            else
            {
                EXPECT_GE (in.flicker(), 0.96f - 1e-6f);
                EXPECT_LE (in.flicker(), 1.0f + 1e-6f);
                ++idle;
            }
        }

        ASSERT_GE (idleRuns.size(), 30u);
        EXPECT_EQ (idleRuns.front(), 120);
        for (size_t i = 1; i < idleRuns.size(); ++i)
        {
            EXPECT_GE (idleRuns[i], 160);
            EXPECT_LE (idleRuns[i], 559);
        }

        bool sawThree = false, sawFour = false;
        for (auto length : burstLengths)
        {
            EXPECT_TRUE (length == 3 || length == 4) << length;
            sawThree |= length == 3;
            sawFour |= length == 4;
        }
        EXPECT_TRUE (sawThree && sawFour);
    }
}

// Each frame repaints only the animated areas: every pixel that two frames far apart draw
// differently lies inside them, and none of them reaches the top bar's buttons.
TEST_F (EditorAnimation, EveryPixelTheAnimationChangesLiesInTheRepaintedAreas)
{
    auto in = inspect();
    for (const auto& p : { "filton", "octon", "choron", "pump" })
        processor->parameters.getParameter (p)->setValueNotifyingHost (1.0f);

    const auto frame = [&in]
    {
        auto& board = in.board();
        juce::Image image (juce::Image::ARGB, board.getWidth(), board.getHeight(), true);
        juce::Graphics g (image);
        board.paintEntireComponent (g, false);
        return image;
    };

    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
        {
            SCOPED_TRACE (juce::String (view) + (collapsed ? " collapsed" : " expanded"));
            editor->setView (view);
            editor->setHeaderCollapsed (collapsed);

            in.setAnimation (0.0f, 1.0f, 0.0f);
            const auto first = frame();
            in.setAnimation (1.0f, 0.87f, 0.5f);
            const auto second = frame();

            const auto areas = in.animatedAreas();
            int changed = 0, outside = 0;
            for (int y = 0; y < first.getHeight(); ++y)
                for (int x = 0; x < first.getWidth(); ++x)
                    if (first.getPixelAt (x, y) != second.getPixelAt (x, y))
                    {
                        ++changed;
                        if (! areas.containsPoint ({ x, y }))
                            ++outside;
                    }
            EXPECT_GT (changed, 1000);
            EXPECT_EQ (outside, 0);

            for (auto* button : { &in.viewButton(), &in.effectsButton(), &in.collapseButton(), &in.presetsButton() })
                EXPECT_FALSE (areas.intersects (button->getBounds())) << button->getButtonText();
        }
}

// A frame repaints only the parts whose look changed since the last frame: painting just those,
// frame after frame over the picture before, must give the picture painted whole, at every scale
// and through the flicker bursts.
TEST_F (EditorAnimation, RepaintingWhatAFrameNamesKeepsThePictureWhole)
{
    auto in = inspect();
    for (const auto& p : { "filton", "octon", "choron" })
        processor->parameters.getParameter (p)->setValueNotifyingHost (1.0f);
    in.seedFlicker (7);

    for (const bool collapsed : { false, true })
        for (const float scale : { 0.6f, 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (collapsed ? "collapsed" : "expanded") + " at " + juce::String (scale));
            editor->setView (BrakkorEditor::consoleView);
            editor->setHeaderCollapsed (collapsed);
            auto& board = in.board();
            const auto paint = [&] (juce::Image& image, const juce::RectangleList<int>* areas)
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                if (areas != nullptr && ! g.reduceClipRegion (*areas))
                    return;
                board.paintEntireComponent (g, false);
            };
            const auto whole = [&]
            {
                juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) board.getWidth() * scale),
                                   juce::roundToInt ((float) board.getHeight() * scale), true);
                paint (image, nullptr);
                return image;
            };

            in.frameAreas(); // the frame the window was first painted at
            auto shown = whole();
            for (int tick = 1; tick <= 180; ++tick)
            {
                editor->timerCallback();
                const auto areas = in.frameAreas();
                paint (shown, &areas);
                if (tick % 9 != 0)
                    continue;

                SCOPED_TRACE (tick);
                const auto expected = whole();
                int largest = 0;
                for (int y = 0; y < expected.getHeight(); ++y)
                    for (int x = 0; x < expected.getWidth(); ++x)
                    {
                        const auto a = shown.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                        largest = juce::jmax (largest, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                              std::abs (a.getBlue() - b.getBlue()));
                    }
                // A part left unpainted lags by many levels; painted apart, an edge may round apart.
                ASSERT_LE (largest, 2);
            }
        }
}

// The title band is composed from pictures made once (the band with and without the glow, one
// per flicker step under the title); each frame must look as its layers painted one by one, at
// every scale in every view, also after the glow, flicker and sweep have moved on.
TEST_F (EditorAnimation, ComposedTitleBandLooksAsItsPaintedLayers)
{
    auto in = inspect();
    for (const auto& p : { "filton", "octon", "choron" })
        processor->parameters.getParameter (p)->setValueNotifyingHost (1.0f);

    const auto frame = [&in] (float scale)
    {
        auto& board = in.board();
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) board.getWidth() * scale),
                           juce::roundToInt ((float) board.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        board.paintEntireComponent (g, false);
        return image;
    };

    struct State { float glow, flicker, sweep; };
    const State states[] { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.87f, 0.3f }, { 0.5f, 0.96f, 0.7f }, { 0.25f, 0.91f, 0.9f }, { 0.8f, 0.99f, 0.1f } };

    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
            for (const float scale : { 0.6f, 1.0f, 2.0f })
            {
                editor->setView (view);
                editor->setHeaderCollapsed (collapsed);
                for (const auto& state : states)
                {
                    SCOPED_TRACE (juce::String (view) + (collapsed ? " collapsed" : " expanded") + " at " + juce::String (scale)
                                  + ", glow " + juce::String (state.glow) + ", flicker " + juce::String (state.flicker));
                    in.setAnimation (state.glow, state.flicker, state.sweep);
                    in.composeTitleBand (true);
                    const auto composed = frame (scale);
                    in.composeTitleBand (false);
                    const auto painted = frame (scale);

                    int largest = 0, off = 0;
                    for (int y = 0; y < composed.getHeight(); ++y)
                        for (int x = 0; x < composed.getWidth(); ++x)
                        {
                            const auto a = composed.getPixelAt (x, y), b = painted.getPixelAt (x, y);
                            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
                            largest = juce::jmax (largest, d);
                            off += d > 2 ? 1 : 0;
                        }
                    // The pictures' sums round where the layers' blends round each step: a level
                    // or two, 3 at most, and more than 2 at hardly any pixel (the grain drawn at
                    // another opacity than the board's put its specks up to 9 levels off).
                    EXPECT_LE (largest, 3);
                    EXPECT_LE (off, composed.getWidth() * composed.getHeight() / 1000);
                }
            }
}
