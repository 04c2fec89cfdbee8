/*
 * Tests the plugin editor's geometry: which knobs each view shows, where knobs and buttons sit,
 * and how the board scales inside the window. Expected positions are in board units at scale 1,
 * held in tables that the loops walk while one editor carries its view, collapse state and size
 * from case to case. Scale follows from the window size, and a view or collapse change resizes the
 * window to keep that scale. The last test builds its own processor instead of using the fixture,
 * because it needs one processor to outlive two editors.
 */
#include "EditorTestSupport.h"

#include <cmath>

namespace
{
using Bounds = juce::Rectangle<int>;

// One view and collapse state with the results expected at scale 1. Width and height are the
// board's base size, and the bounds in visibleKnobs are relative to the board.
struct LayoutCase
{
    const char* name;
    int view;
    bool collapsed;
    int width, height;
    std::vector<std::pair<const char*, Bounds>> visibleKnobs; // everything else hidden
};

// The top argument is where the area under the header begins, so collapsing the header shifts all
// three knobs by the same amount. With top 232 they sit at y 301, with top 52 at y 121.
std::vector<std::pair<const char*, Bounds>> frontKnobs (int top)
{
    return { { "DIRT", { 39, top + 69, 82, 82 } },
             { "BLEND", { 169, top + 69, 82, 82 } },
             { "MIX", { 299, top + 69, 82, 82 } } };
}

// BLEND and MIX appear here as well as in the front view, but at 54 pixels instead of 82. The same
// sliders are therefore resized as well as moved when the view changes.
std::vector<std::pair<const char*, Bounds>> consoleKnobs (int top)
{
    return { { "COMP", { 271, top + 70, 58, 58 } },
             { "DRIVE", { 51, top + 145, 54, 54 } },
             { "SUB", { 51, top + 209, 54, 54 } },
             { "GROWL", { 51, top + 273, 54, 54 } },
             { "FUZZ", { 495, top + 145, 54, 54 } },
             { "OCTAVE", { 495, top + 209, 54, 54 } },
             { "BITE", { 495, top + 273, 54, 54 } },
             { "BLEND", { 273, top + 177, 54, 54 } },
             { "MIX", { 273, top + 241, 54, 54 } },
             { "OUTPUT", { 273, top + 305, 54, 54 } } };
}

// Board height and knob top shrink by the same amount on collapse: the front loses 180 (426 to
// 246, 232 to 52) and the console 40 (532 to 492, 92 to 52). Change one number of such a pair and
// the other has to follow.
const std::vector<LayoutCase> layoutCases {
    { "front expanded", BrakkorEditor::frontView, false, 420, 426, frontKnobs (232) },
    { "front collapsed", BrakkorEditor::frontView, true, 420, 246, frontKnobs (52) },
    { "console expanded", BrakkorEditor::consoleView, false, 600, 532, consoleKnobs (92) },
    { "console collapsed", BrakkorEditor::consoleView, true, 600, 492, consoleKnobs (52) },
};

// The union of both views' captions, so that the layout test also visits the knobs a view must
// hide. A knob missing from this list would not have its visibility checked.
const char* const allCaptions[] { "DIRT", "BLEND", "MIX", "DRIVE", "SUB", "GROWL",
                                  "COMP", "OUTPUT", "FUZZ", "OCTAVE", "BITE" };
} // namespace

using EditorLayout = EditorFixture;

TEST_F (EditorLayout, NewEditorIsTheExpandedFrontViewAtScaleOne)
{
    auto in = inspect();
    EXPECT_EQ (editor->getView(), BrakkorEditor::frontView);
    EXPECT_FALSE (editor->isHeaderCollapsed());
    EXPECT_FLOAT_EQ (editor->getScale(), 1.0f);
    EXPECT_EQ (editor->getWidth(), 420);
    EXPECT_EQ (editor->getHeight(), 426);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_TRUE (editor->isTimerRunning());
    // 33 ms gives about 30 ticks a second.
    EXPECT_EQ (editor->getTimerInterval(), 33);

    // Every control lives on the board, and the board is the editor's only child besides the
    // framework's resize corner.
    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child == &in.board() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr);
    for (const auto& knob : in.knobs())
        EXPECT_EQ (knob.slider.getParentComponent(), &in.board());
    EXPECT_EQ (in.presetsButton().getParentComponent(), &in.board());
}

TEST_F (EditorLayout, KnobsAreBoundToTheirParametersAndDrawnByTheKnobLook)
{
    auto in = inspect();
    const std::pair<const char*, const char*> bindings[] {
        { "DIRT", "dirt" }, { "BLEND", "blend" }, { "MIX", "mix" }, { "DRIVE", "bassdrv" },
        { "SUB", "sub" }, { "GROWL", "bassgrowl" }, { "COMP", "bcomp" }, { "OUTPUT", "out" },
        { "FUZZ", "gtrfuzz" }, { "OCTAVE", "gtroct" }, { "BITE", "bite" },
    };

    // Captions and parameter ids differ, so the pairing is written out by hand. Equal range ends
    // and an equal value show that the slider is attached to the intended parameter.
    for (const auto& [caption, id] : bindings)
    {
        SCOPED_TRACE (caption);
        auto& slider = in.slider (caption);
        auto* parameter = processor->parameters.getParameter (id);
        EXPECT_DOUBLE_EQ (slider.getMinimum(), parameter->getNormalisableRange().start);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), parameter->getNormalisableRange().end);
        EXPECT_NEAR (slider.getValue(), plainValue (id), 1e-4);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The cast gives null for any other look, including one inherited from a parent.
        EXPECT_NE (dynamic_cast<BrakkorEditor::KnobLAF*> (&slider.getLookAndFeel()), nullptr);
    }

    // A component without its own look takes its parent's. The button shares the board with the
    // knobs, so this fails if the knob look is set on the board instead of on each knob.
    EXPECT_EQ (dynamic_cast<BrakkorEditor::KnobLAF*> (&in.presetsButton().getLookAndFeel()), nullptr);
}

TEST_F (EditorLayout, EachViewPlacesItsKnobsAndButtons)
{
    auto in = inspect();

    // The editor is not rebuilt between cases, so a knob left visible or misplaced by the previous
    // view shows up here. The scale stays at 1, which is why window and board sizes can be
    // compared with the same numbers.
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.name);
        editor->setView (c.view);
        editor->setHeaderCollapsed (c.collapsed);

        EXPECT_EQ (in.baseWidth(), c.width);
        EXPECT_EQ (in.baseHeight(), c.height);
        EXPECT_EQ (in.board().getBounds(), Bounds (0, 0, c.width, c.height));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        for (const auto* caption : allCaptions)
        {
            SCOPED_TRACE (caption);
            auto& slider = in.slider (caption);
            // The search goes through juce::String because comparing two const char* would compare
            // addresses, not text.
            auto expected = std::find_if (c.visibleKnobs.begin(), c.visibleKnobs.end(),
                                          [caption] (const auto& k) { return juce::String (k.first) == caption; });
            const bool shouldShow = expected != c.visibleKnobs.end();
            EXPECT_EQ (slider.isVisible(), shouldShow);
            // A hidden knob's bounds are left unchecked, since the view gives them no meaning.
            if (shouldShow)
            {
                EXPECT_EQ (slider.getBounds(), expected->second);
            }
        }

        const bool console = c.view == BrakkorEditor::consoleView;
        EXPECT_EQ (in.viewButton().getButtonText(), console ? "FRONT" : "CONSOLE");
        EXPECT_EQ (in.collapseButton().getButtonText(), c.collapsed ? "+" : "-");
        EXPECT_EQ (in.presetsButton().getButtonText(), "PRESETS");
        EXPECT_EQ (in.viewButton().getBounds(), Bounds (8, 4, 66, 18));
        // The collapse button is centred and the presets button keeps 8 pixels from the right
        // edge. For the console that is (600 - 20) / 2 = 290 and 600 - 66 - 8 = 526; for the
        // front, 200 and 346.
        EXPECT_EQ (in.collapseButton().getBounds(), Bounds (console ? 290 : 200, 4, 20, 18));
        EXPECT_EQ (in.presetsButton().getBounds(), Bounds (console ? 526 : 346, 4, 66, 18));
    }
}

TEST_F (EditorLayout, ButtonsToggleViewAndCollapse)
{
    auto in = inspect();
    // Reads the position afresh at each call, so it must be called after the click has been
    // handled.
    const auto mixTop = [&] { return in.slider ("MIX").getY(); };

    // triggerClick posts a message instead of acting at once, so each click needs the message loop
    // pumped before its effect can be checked.
    in.viewButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (editor->getView(), BrakkorEditor::consoleView);
    EXPECT_EQ (in.viewButton().getButtonText(), "FRONT");
    EXPECT_EQ (editor->getWidth(), 600);
    const int consoleMix = mixTop();

    in.collapseButton().triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (editor->isHeaderCollapsed());
    EXPECT_EQ (in.collapseButton().getButtonText(), "+");
    // The console's header gives up 40 pixels, so MIX goes from 92 + 241 = 333 to 293.
    EXPECT_EQ (mixTop(), consoleMix - 40);

    in.viewButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (editor->getView(), BrakkorEditor::frontView);
    EXPECT_EQ (in.viewButton().getButtonText(), "CONSOLE");
    // The height is that of the collapsed front view: the collapse state survives the change of
    // view.
    EXPECT_EQ (editor->getHeight(), 246);

    in.collapseButton().triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (editor->isHeaderCollapsed());
    EXPECT_EQ (in.collapseButton().getButtonText(), "-");
    EXPECT_EQ (mixTop(), 301);
}

namespace
{
// Where the scaled board lands in the window.
juce::Rectangle<float> boardInWindow (EditorInspector& in)
{
    // The transform holds both scale and offset. The result is in window coordinates as long as
    // the board's own bounds start at 0, 0, which the view placement test checks.
    return in.board().getLocalBounds().toFloat().transformedBy (in.board().getTransform());
}
} // namespace

TEST_F (EditorLayout, BoardIsCentredInEveryWindowShape)
{
    // The expected scale is the smaller of window width / base width and window height / base
    // height, limited to 0.6 to 2.0. A 900 x 1064 console gives 1.5 and 2.0, hence 1.5. A 360 x
    // 295 collapsed console gives 0.6 and 0.5996, which the lower limit lifts back to 0.6.
    struct ShapeCase
    {
        const char* name;
        int view;
        bool collapsed;
        int width, height;
        float scale;
    };

    constexpr auto front = BrakkorEditor::frontView;
    constexpr auto console = BrakkorEditor::consoleView;
    const ShapeCase cases[] {
        { "console, width ratio is the smaller", console, false, 900, 1064, 1.5f },
        { "front, height ratio is the smaller", front, false, 992, 639, 1.5f },
        { "console at the upper limit", console, false, 1200, 1200, 2.0f },
        { "console, clamped from 2.5", console, false, 1500, 1500, 2.0f },
        { "front far beyond the upper limit", front, false, 3001, 2000, 2.0f },
        { "front at the lower limit", front, false, 252, 256, 0.6f },
        { "console collapsed at the lower limit", console, true, 360, 295, 0.6f },
        { "console collapsed, tall", console, true, 400, 900, 400.0f / 600.0f },
        { "front collapsed, wide", front, true, 1000, 300, 300.0f / 246.0f },
        { "console, one pixel off the board's shape", console, false, 601, 533, 601.0f / 600.0f },
        { "front collapsed, odd sizes", front, true, 777, 333, 333.0f / 246.0f },
        // A host may still force a smaller window: the board keeps 0.6, clipped evenly.
        { "front, below the lower limit", front, false, 200, 200, 0.6f },
    };

    auto in = inspect();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->setView (c.view);
        editor->setHeaderCollapsed (c.collapsed);
        editor->setSize (c.width, c.height);
        // setSize does not go through the size limits, so even the 200 x 200 case must be taken as
        // given. The margins below are worked out from these sizes, hence the assertions.
        ASSERT_EQ (editor->getWidth(), c.width);
        ASSERT_EQ (editor->getHeight(), c.height);

        EXPECT_NEAR (editor->getScale(), c.scale, 1e-5f);
        EXPECT_EQ (in.board().getWidth(), in.baseWidth()); // the transform scales, not the bounds
        EXPECT_EQ (in.board().getHeight(), in.baseHeight());

        const auto r = boardInWindow (in);
        EXPECT_NEAR (r.getWidth(), (float) in.baseWidth() * c.scale, 1e-3f);
        EXPECT_NEAR (r.getHeight(), (float) in.baseHeight() * c.scale, 1e-3f);
        const float left = r.getX(), right = (float) c.width - r.getRight();
        const float above = r.getY(), below = (float) c.height - r.getBottom();
        // The offset is a whole pixel, so the two margins may differ by a fraction. At 777 x 333
        // the board is about 568.54 wide and leaves 208.46: 104 on the left, 104.46 on the right.
        // In the 200 pixel window both are negative, -26 each.
        EXPECT_NEAR (left, right, 1.0f);
        EXPECT_NEAR (above, below, 1.0f);
        // Whole pixels keep the cached textures' blit exact.
        EXPECT_EQ (left, std::round (left));
        EXPECT_EQ (above, std::round (above));
    }

    // A zero-width window leaves the scale alone.
    editor->setSize (0, 300);
    EXPECT_FLOAT_EQ (editor->getScale(), 0.6f);
}

TEST_F (EditorLayout, WindowCannotBeMadeSmallerThanTheViewAtTheSmallestScale)
{
    struct LimitCase
    {
        const char* name;
        int view;
        bool collapsed;
        // Rounding goes either way: 426 x 0.6 = 255.6 becomes 256, while 532 x 0.6 = 319.2 becomes
        // 319.
        int minWidth, minHeight;
    };

    // round (base size x 0.6); the limits follow every view and collapse change.
    const LimitCase cases[] {
        { "front expanded", BrakkorEditor::frontView, false, 252, 256 },
        { "console expanded", BrakkorEditor::consoleView, false, 360, 319 },
        { "console collapsed", BrakkorEditor::consoleView, true, 360, 295 },
        { "front collapsed", BrakkorEditor::frontView, true, 252, 148 },
        { "front expanded again", BrakkorEditor::frontView, false, 252, 256 },
    };

    auto in = inspect();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->setView (c.view);
        editor->setHeaderCollapsed (c.collapsed);

        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), c.minWidth);
        EXPECT_EQ (constrainer->getMinimumHeight(), c.minHeight);
        // The window may grow far past the point where the board stops at scale 2.0; the rest is
        // margin.
        EXPECT_GE (constrainer->getMaximumWidth(), 100000);
        EXPECT_GE (constrainer->getMaximumHeight(), 100000);
        // Zero means no fixed ratio, so width and height can be dragged independently.
        EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);
        EXPECT_TRUE (editor->isResizable());

        // What a host or the resize corner asks for goes through the limits.
        editor->setBoundsConstrained ({ 0, 0, 40, 30 });
        EXPECT_EQ (editor->getWidth(), c.minWidth);
        EXPECT_EQ (editor->getHeight(), c.minHeight);
        EXPECT_FLOAT_EQ (editor->getScale(), 0.6f);

        // The whole board shows, the top bar and its buttons included.
        const auto r = boardInWindow (in);
        EXPECT_GE (r.getX(), 0.0f);
        EXPECT_GE (r.getY(), 0.0f);
        // A minimum that was rounded down is slightly smaller than the board, as with 319.2 in
        // 319, so up to half a pixel may hang over.
        EXPECT_LE (r.getRight(), (float) editor->getWidth() + 0.5f);
        EXPECT_LE (r.getBottom(), (float) editor->getHeight() + 0.5f);

        editor->setBoundsConstrained ({ 0, 0, 2000, 2000 });
        EXPECT_EQ (editor->getWidth(), 2000);
        EXPECT_FLOAT_EQ (editor->getScale(), 2.0f);
        // Multiplying before dividing keeps the integers close: 256 * 5 / 3 is 426, whereas 5 / 3
        // alone would be 1. The next case then changes view from a scale near 1.0 instead of 2.0.
        editor->setSize (c.minWidth * 5 / 3, c.minHeight * 5 / 3); // back to about 1.0
    }
}

TEST_F (EditorLayout, ViewAndCollapseChangesKeepTheScale)
{
    editor->setSize (630, 639);
    // Both ratios are 1.5 (630 / 420 and 639 / 426). The sizes below are base sizes times this,
    // such as 532 x 1.5 = 798 and 492 x 1.5 = 738.
    ASSERT_FLOAT_EQ (editor->getScale(), 1.5f);

    editor->setView (BrakkorEditor::consoleView);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 798);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);

    editor->setHeaderCollapsed (true);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 738);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);
}

TEST (EditorLifetime, EveryEditorStartsInTheFrontViewAndTheProcessorOutlivesIt)
{
    BrakkorProcessor processor;

    // The first pass leaves its editor in the console view, so the second shows that a new editor
    // does not take over the view of the one before.
    for (int i = 0; i < 2; ++i)
    {
        // The caller owns what createEditor returns. The unique_ptr deletes it at the end of each
        // pass, while the processor is still alive.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* brakkor = dynamic_cast<BrakkorEditor*> (editor.get());
        ASSERT_NE (brakkor, nullptr);
        EXPECT_EQ (brakkor->getView(), BrakkorEditor::frontView);
        brakkor->setView (BrakkorEditor::consoleView);
        pumpMessages (40); // let the animation run
    }

    // The knobs changed nothing on the way in or out.
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("dirt")->convertFrom0to1 (
                         processor.parameters.getParameter ("dirt")->getValue()),
                     70.0f);
}
