#include "EditorTestSupport.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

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
                // As the window repaints a board area: every device pixel it touches, whole.
                juce::Graphics g (image);
                if (areas != nullptr)
                {
                    juce::RectangleList<int> pixels;
                    for (const auto& area : *areas)
                        pixels.add ((area.toFloat() * scale).getSmallestIntegerContainer());
                    if (! g.reduceClipRegion (pixels))
                        return;
                }
                g.addTransform (juce::AffineTransform::scale (scale));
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

namespace
{
// A window on a screen of its own: as the platform's windows do, it paints again only what was
// asked to be repainted, through a clip of just those areas, over what it showed before.
class ScreenModel : public juce::Component
{
public:
    ~ScreenModel() override { removeFromDesktop(); }

    void show()
    {
        setVisible (true);
        addToDesktop (0);
    }

    // Paints what is pending; what the screen then shows.
    const juce::Image& frame()
    {
        if (auto* p = dynamic_cast<Peer*> (getPeer()))
            p->paintPending();
        return screen;
    }

    // The whole window painted afresh.
    juce::Image wholePicture()
    {
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        if (auto* p = getPeer())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, juce::RectangleList<int> (getLocalBounds()));
            p->handlePaint (context);
        }
        return image;
    }

private:
    struct Peer final : juce::ComponentPeer
    {
        Peer (ScreenModel& w) : juce::ComponentPeer (w, 0), window (w) {}

        void paintPending()
        {
            auto& screen = window.screen;
            if (screen.getBounds() != window.getLocalBounds())
            {
                screen = juce::Image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
                dirty = window.getLocalBounds();
            }
            dirty.clipTo (window.getLocalBounds());
            if (dirty.isEmpty())
                return;
            for (const auto& r : dirty)
                screen.clear (r);
            juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, dirty);
            dirty.clear();
            handlePaint (context);
        }

        void repaint (const juce::Rectangle<int>& area) override { dirty.add (area); }
        void performAnyPendingRepaintsNow() override { paintPending(); }
        juce::Rectangle<int> getBounds() const override { return window.getBounds(); }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + window.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - window.getPosition().toFloat(); }
        bool contains (juce::Point<int> p, bool) const override { return window.getLocalBounds().contains (p); }
        bool isMinimised() const override { return false; }
       #if JUCE_MAJOR_VERSION >= 8
        bool isShowing() const override { return true; }
       #endif
        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>&, bool) override {}
        void setMinimised (bool) override {}
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

        ScreenModel& window;
        juce::RectangleList<int> dirty;
    };

    juce::ComponentPeer* createNewPeer (int, void*) override { return new Peer (*this); }

    juce::Image screen;
};

// How far a picture lies from another: the pixels that differ, and by how many levels at most.
std::pair<int, int> pixelsApart (const juce::Image& a, const juce::Image& b)
{
    int apart = 0, largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
            apart += d > 0 ? 1 : 0;
            largest = juce::jmax (largest, d);
        }
    return { apart, largest };
}
} // namespace

// What the window shows after each frame, painted again only where the frame asked, is the whole
// panel painted afresh: in every view, at the smallest, the first and the largest scale, while
// the animation runs and while switches, boards and their lamps go on and off between frames.
TEST_F (EditorAnimation, EachFrameLeavesTheWindowShowingTheWholePanel)
{
    auto in = inspect();
    ScreenModel window;
    window.addAndMakeVisible (*editor);
    window.show();

    const auto set = [this] (const char* id, float value) { processor->parameters.getParameter (id)->setValueNotifyingHost (value); };
    // Between frames: effects on and off (lamp, veil), a board turned on by its amount, a lamp
    // lit on a board that is off.
    const std::function<void()> changes[] {
        [&] { set ("filton", 1.0f); set ("choron", 1.0f); },
        [&] { set ("scext", 1.0f); },
        [&] { set ("pump", 0.5f); set ("filton", 0.0f); },
        [&] { set ("octon", 1.0f); set ("pump", 0.0f); },
        [&] { set ("choron", 0.0f); set ("scext", 0.0f); set ("octon", 0.0f); },
    };

    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
            for (const float scale : { 0.6f, 1.0f, 2.0f })
            {
                SCOPED_TRACE (juce::String (view) + (collapsed ? " collapsed" : " expanded") + " at " + juce::String (scale));
                editor->setView (view);
                editor->setHeaderCollapsed (collapsed);
                editor->setSize (juce::roundToInt ((float) in.baseWidth() * scale), juce::roundToInt ((float) in.baseHeight() * scale));
                window.setSize (editor->getWidth(), editor->getHeight());
                for (const auto* id : { "filton", "choron", "octon", "scext", "pump" })
                    set (id, 0.0f);
                window.frame();

                for (int f = 0; f < 12; ++f)
                {
                    if (f % 2 == 1)
                        changes[(size_t) (f / 2) % std::size (changes)]();
                    editor->timerCallback();
                    const auto [apart, largest] = pixelsApart (window.frame(), window.wholePicture());
                    // The console's frames leave a few pixels of its cables' edges up to 2 levels
                    // off; anything stale would be far more.
                    if (view == BrakkorEditor::consoleView)
                        ASSERT_LE (largest, 2) << "frame " << f;
                    else
                        ASSERT_EQ (apart, 0) << "frame " << f << ", up to " << largest << " levels off";
                }
            }
}

// The band's frames are composed in 32-byte lanes where the processor has them, else in 16-byte
// ones: both must give the same bytes, frame after frame, under the title and beside it.
TEST_F (EditorAnimation, TitleBandComposesTheSameInWideAndNarrowLanes)
{
    auto in = inspect();
    const auto frames = [&] (bool wide, float scale)
    {
        TitleBand::allowWideLanes (wide);
        editor->rebuildBackground();
        std::vector<juce::Image> images;
        for (const auto& [glow, flicker] : { std::pair { 0.0f, 1.0f }, { 1.0f, 0.87f }, { 0.4f, 0.96f }, { 0.7f, 0.91f } })
        {
            in.setAnimation (glow, flicker, 0.0f);
            auto& board = in.board();
            juce::Image image (juce::Image::RGB, juce::roundToInt ((float) board.getWidth() * scale),
                               juce::roundToInt ((float) board.getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            board.paintEntireComponent (g, false);
            images.push_back (image);
        }
        TitleBand::allowWideLanes (true);
        return images;
    };

    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::effectsView })
        for (const float scale : { 1.0f, 1.37f })
        {
            SCOPED_TRACE (juce::String (view) + " at " + juce::String (scale));
            editor->setView (view);
            const auto wide = frames (true, scale), narrow = frames (false, scale);
            for (size_t i = 0; i < wide.size(); ++i)
                EXPECT_TRUE (imagesEqual (wide[i], narrow[i])) << "frame " << i;
        }
}
