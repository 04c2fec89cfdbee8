#include "EditorTestSupport.h"
#include "editor/EditorFonts.h"

namespace
{
using Area = juce::Rectangle<int>;

bool isRed (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 110; }
bool isBright (juce::Colour c) { return c.getBrightness() > 0.6f; }
bool isCreamText (juce::Colour c) { return c.getRed() > 110 && c.getGreen() > 100 && c.getBlue() > 90 && c.getRed() - c.getBlue() < 60; }

template <typename Predicate>
bool anyPixel (const juce::Image& image, Area area, Predicate&& predicate)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                return true;
    return false;
}

struct Probe
{
    const char* what;
    Area area;
    bool (*test) (juce::Colour);
    bool expected = true;
};

void checkProbes (const juce::Image& image, std::initializer_list<Probe> probes)
{
    for (const auto& p : probes)
        EXPECT_EQ (anyPixel (image, p.area, p.test), p.expected) << p.what;
}

// A small square around a point; screws are probed on their lit upper-left rim.
Area at (int x, int y, int size = 1) { return { x - size / 2, y - size / 2, size, size }; }

// Mean red of each row from y0 to y1 (inclusive) over the columns x0 .. x1 - 1: the texture's
// single-pixel specks average out, what the panel draws stays.
std::vector<float> rowMeansOfRed (const juce::Image& image, int x0, int x1, int y0, int y1)
{
    std::vector<float> means;
    for (int y = y0; y <= y1; ++y)
    {
        float sum = 0.0f;
        for (int x = x0; x < x1; ++x)
            sum += image.getPixelAt (x, y).getRed();
        means.push_back (sum / (float) (x1 - x0));
    }
    return means;
}

// The ink of a text drawn centred in a box, as the panel draws its titles and captions.
juce::Rectangle<float> inkOf (const juce::String& text, float height, juce::Rectangle<float> box)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (makeFont (height), text, 0.0f, 0.0f, box.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centred);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds();
}

float gapBetween (juce::Rectangle<float> r, juce::Point<float> centre, float radius)
{
    const juce::Point<float> nearest { juce::jlimit (r.getX(), r.getRight(), centre.x),
                                       juce::jlimit (r.getY(), r.getBottom(), centre.y) };
    return nearest.getDistanceFrom (centre) - radius;
}
} // namespace

using PanelPainting = EditorFixture;

TEST_F (PanelPainting, FrontViewShowsTitlePlateKnobsAndCaptions)
{
    const auto image = paintEditor();
    ASSERT_EQ (image.getBounds(), Area (420, 426));

    checkProbes (image, {
        { "dark top bar", at (150, 6), [] (juce::Colour c) { return c.getBrightness() < 0.08f; } },
        { "red rule under the top bar", at (150, 43), [] (juce::Colour c) { return c.getRed() > 110 && c.getGreen() < 50; } },
        { "neon title", { 90, 115, 240, 55 }, isRed },
        { "fang line, first tooth's peak", at (171, 182, 3), isRed },
        { "maker line", { 100, 204, 220, 16 }, isCreamText },
        { "plate screw, top left", at (25, 283, 3), isBright },
        { "plate screw, bottom right", at (387, 401, 3), isBright },
        { "DIRT knob sheen", at (68, 325), isBright },
        { "BLEND knob sheen", at (198, 325), isBright },
        { "MIX knob sheen", at (328, 325), isBright },
        // DIRT is at 70 and MIX at 100, past 12 o'clock; BLEND at 35 is not.
        { "DIRT value arc at 12 o'clock", at (80, 305), isRed },
        { "BLEND track at 12 o'clock", at (210, 305), isRed, false },
        { "MIX value arc at 12 o'clock", at (340, 305), isRed },
        { "DIRT caption", { 29, 382, 102, 14 }, isCreamText },
        { "MIX caption", { 289, 382, 102, 14 }, isCreamText },
        { "no console lamp", at (210, 156), isBright, false },
    });
}

TEST_F (PanelPainting, ConsoleViewShowsBoardsCablesLampsAndTenKnobs)
{
    editor->setView (BrakkorEditor::consoleView);
    const auto image = paintEditor();
    ASSERT_EQ (image.getBounds(), Area (600, 532));

    checkProbes (image, {
        { "neon title", { 200, 65, 200, 30 }, isRed },
        { "fang line, first tooth's peak", at (261, 96, 3), isRed },
        { "no maker line when expanded", { 150, 122, 300, 14 }, isCreamText, false },
        { "input board screw", at (246, 164, 3), isBright },
        { "bass board screw", at (30, 232, 3), isBright },
        { "guitar board screw", at (562, 440, 3), isBright },
        { "output board screw", at (256, 474, 3), isBright },
        { "input lamp", at (300, 151), isBright },
        { "bass lamp", at (78, 224), isBright },
        { "output lamp", at (300, 488), isBright },
        { "cable from the bass rig", at (190, 296), isRed },
        { "cable from the guitar rig", at (410, 296), isRed },
        { "cable down to OUT", at (300, 502), isRed },
        { "arrow head", at (300, 519), isRed },
        { "OUT label", { 312, 506, 40, 11 }, isCreamText },
        { "BASS RIG title", { 18, 202, 120, 14 }, isCreamText },
        { "GUITAR RIG title", { 462, 202, 120, 14 }, isCreamText },
        { "COMP knob sheen", at (293, 181, 3), isBright },
        { "FUZZ knob sheen", at (516, 255, 3), isBright },
        { "OUTPUT knob sheen", at (294, 415, 3), isBright },
        { "GROWL caption", { 41, 418, 74, 14 }, isCreamText },
        // The front view's plate screws and DIRT caption do not appear here.
        { "no front plate screw", at (25, 283, 3), isBright, false },
    });
}

TEST_F (PanelPainting, CollapsedTitleIsSmallWithTheMakerLineAndNoFangs)
{
    editor->setHeaderCollapsed (true);
    auto front = paintEditor();
    checkProbes (front, {
        { "small title", { 150, 50, 120, 24 }, isRed },
        { "maker line under it", { 130, 72, 160, 10 }, isCreamText },
        { "no fang line", { 160, 74, 100, 8 }, isRed, false },
        { "plate moved up by 180", at (25, 103, 3), isBright },
        { "DIRT knob moved up by 180", at (68, 145), isBright },
    });

    editor->setView (BrakkorEditor::consoleView);
    auto console = paintEditor();
    ASSERT_EQ (console.getBounds(), Area (600, 492));
    checkProbes (console, {
        { "small title", { 240, 50, 120, 24 }, isRed },
        { "maker line under it", { 220, 72, 160, 10 }, isCreamText },
        { "input lamp moved up by 40", at (300, 111), isBright },
        { "cable down to OUT moved up by 40", at (300, 462), isRed },
    });
}

TEST_F (PanelPainting, WithoutBackgroundTheBoardIsAFlatFill)
{
    auto in = inspect();
    in.dropBackground();
    const auto image = paintEditor();

    // Away from everything drawn on top, only the flat fill and the faint grain remain.
    const auto c = image.getPixelAt (8, 320); // left of the plate, below the title glow
    EXPECT_NEAR (c.getRed(), 0x12, 8);
    EXPECT_NEAR (c.getGreen(), 0x0c, 8);
    EXPECT_NEAR (c.getBlue(), 0x0c, 8);
}

TEST_F (PanelPainting, FlickerDimsTheRedAndTheLampsChaseTheSweep)
{
    editor->setView (BrakkorEditor::consoleView);
    auto in = inspect();

    in.setAnimation (0.0f, 1.0f, 0.25f);
    const auto steady = paintEditor();
    in.setAnimation (0.0f, 0.87f, 0.25f);
    const auto dimmed = paintEditor();

    const auto red = [] (const juce::Image& image, int x, int y) { return (int) image.getPixelAt (x, y).getRed(); };
    EXPECT_LT (red (dimmed, 300, 502), red (steady, 300, 502) - 12); // cable core
    EXPECT_LT (red (dimmed, 150, 47), red (steady, 150, 47));        // glow under the top bar

    // The input lamp (phase 0) peaks at sweep 0.25 and rests at 0.75; its ring has radius 6.5.
    in.setAnimation (0.0f, 1.0f, 0.75f);
    const auto resting = paintEditor();
    EXPECT_GT (red (steady, 306, 151), red (resting, 306, 151) + 30);
}

// A scaled window draws resampled copies of the textures: the panel must still line up with
// the unscaled one, also where the board's offset falls between pixels.
TEST_F (PanelPainting, ScaledWindowShowsTheSamePanel)
{
    struct Case
    {
        const char* name;
        int view;
        int width, height;
        float scale;
        juce::Point<float> origin; // where the board's (0, 0) lands in the window
    };

    const Case cases[] {
        { "front at 2.0", BrakkorEditor::frontView, 840, 852, 2.0f, { 0.0f, 0.0f } },
        { "console at 1.5, centred 133 pixels down", BrakkorEditor::consoleView, 900, 1064, 1.5f, { 0.0f, 133.0f } },
        { "console at 1.25 in a wide window", BrakkorEditor::consoleView, 1000, 665, 1.25f, { 125.0f, 0.0f } },
    };

    auto in = inspect();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->setView (c.view);
        editor->setSize (in.baseWidth(), in.baseHeight());
        ASSERT_FLOAT_EQ (editor->getScale(), 1.0f);
        const auto unscaled = paintEditor();
        editor->setSize (c.width, c.height);
        ASSERT_FLOAT_EQ (editor->getScale(), c.scale);
        const auto scaled = paintEditor();

        auto meanAround = [] (const juce::Image& image, juce::Point<float> centre, float radius)
        {
            float sum[3] {};
            int n = 0;
            for (int y = (int) (centre.y - radius); y <= (int) (centre.y + radius); ++y)
                for (int x = (int) (centre.x - radius); x <= (int) (centre.x + radius); ++x, ++n)
                {
                    const auto p = image.getPixelAt (x, y);
                    sum[0] += p.getRed();
                    sum[1] += p.getGreen();
                    sum[2] += p.getBlue();
                }
            return std::array<float, 3> { sum[0] / (float) n, sum[1] / (float) n, sum[2] / (float) n };
        };

        double totalDifference = 0.0;
        int samples = 0;
        for (int y = 10; y < unscaled.getHeight() - 10; y += 16)
            for (int x = 10; x < unscaled.getWidth() - 10; x += 16)
            {
                const auto a = meanAround (unscaled, { (float) x, (float) y }, 2.0f);
                const auto b = meanAround (scaled, c.origin + juce::Point<float> ((float) x, (float) y) * c.scale, 2.0f * c.scale);
                for (int i = 0; i < 3; ++i)
                    totalDifference += std::abs (a[(size_t) i] - b[(size_t) i]);
                ++samples;
            }

        EXPECT_LT (totalDifference / (3.0 * samples), 3.0);
    }
}

// The glow under the title fades out before its fill ends: no row of it stops in an edge.
TEST_F (PanelPainting, TitleGlowFadesOutWithoutAnEdge)
{
    editor->setView (BrakkorEditor::consoleView);
    auto in = inspect();

    for (const bool collapsed : { false, true })
    {
        SCOPED_TRACE (collapsed ? "collapsed" : "expanded");
        editor->setHeaderCollapsed (collapsed);
        in.setAnimation (1.0f, 1.0f, 0.0f); // the brightest glow
        const auto lit = paintEditor();
        in.setAnimation (1.0f, 0.0f, 0.0f); // every red glow off
        const auto dark = paintEditor();

        const int top = collapsed ? 52 : 92;
        const int centreRow = top / 2 + 50;
        const int fillEnd = top + 44;
        // Left of the title, the maker line and the input board, above the cables: the only
        // difference between the two is the title glow.
        const auto litRows = rowMeansOfRed (lit, 100, 220, centreRow, fillEnd + 4);
        const auto darkRows = rowMeansOfRed (dark, 100, 220, centreRow, fillEnd + 4);
        std::vector<float> glowRows;
        for (size_t i = 0; i < litRows.size(); ++i)
            glowRows.push_back (litRows[i] - darkRows[i]);

        float steepest = 0.0f;
        for (size_t i = 1; i < glowRows.size(); ++i)
            steepest = juce::jmax (steepest, std::abs (glowRows[i] - glowRows[i - 1]));
        EXPECT_LT (steepest, 4.0f);
        EXPECT_GT (glowRows.front(), 5.0f);                          // the glow is there
        EXPECT_LT (glowRows[(size_t) (fillEnd - 1 - centreRow)], 1.0f); // and gone by the fill's last row
    }
}

// The input board's title, its lamp and the COMP knob's arc with its glow keep apart, and so do
// the maker line of the collapsed title and the COMP caption inside its board.
TEST_F (PanelPainting, InputTitleLampAndCompKnobDoNotOverlap)
{
    editor->setView (BrakkorEditor::consoleView);
    auto in = inspect();

    for (const bool collapsed : { false, true })
    {
        SCOPED_TRACE (collapsed ? "collapsed" : "expanded");
        editor->setHeaderCollapsed (collapsed);
        const float top = collapsed ? 52.0f : 92.0f;
        const float centre = 300.0f;

        const auto label = inkOf ("INPUT", 12.5f, { centre - 60.0f, top + in.inputLabelY(), 120.0f, 14.0f });
        const juce::Point<float> lamp { centre, top + in.inputLampY() };
        const float lampRadius = 9.6f; // its rim, outline included

        const auto compBounds = in.slider ("COMP").getBounds();
        const auto knob = BrakkorEditor::KnobLAF::getGeometry (compBounds.getX(), compBounds.getY(),
                                                               compBounds.getWidth(), compBounds.getHeight());
        const float arcReach = knob.radius + 3.0f + 4.0f; // the track radius plus half the value arc's glow

        EXPECT_GE (gapBetween (label, lamp, lampRadius), 1.0f);
        EXPECT_GE (lamp.getDistanceFrom (knob.centre) - lampRadius - arcReach, 1.0f);

        if (collapsed)
        {
            const auto maker = inkOf ("T A N D R E L   A U D I O", 8.0f, { 0.0f, 71.0f, 600.0f, 12.0f });
            EXPECT_GE (label.getY() - maker.getBottom(), 1.0f);
        }

        const auto caption = inkOf ("COMP", 9.5f, { (float) compBounds.getX() - 10.0f, (float) compBounds.getBottom() - 2.0f,
                                                    (float) compBounds.getWidth() + 20.0f, 14.0f });
        const float innerOutline = top + 64.0f + 78.0f - 2.2f - 0.5f;
        EXPECT_GE (innerOutline - caption.getBottom(), 1.0f);
    }
}

// The front plate ends above the board's edge: its bottom outline shows, with the board's
// flat fill below it.
TEST_F (PanelPainting, FrontPlateShowsItsBottomEdge)
{
    auto in = inspect();

    for (const bool collapsed : { false, true })
    {
        SCOPED_TRACE (collapsed ? "collapsed" : "expanded");
        editor->setHeaderCollapsed (collapsed);
        in.dropBackground(); // a flat 0xff120c0c around the plate, lighter than its outline
        const auto image = paintEditor();
        const int height = image.getHeight();
        const int first = height - 40;
        // Between the knob captions and the screws.
        const auto rows = rowMeansOfRed (image, 150, 270, first, height - 1);

        const auto darkest = std::min_element (rows.begin(), rows.end());
        const int outlineRow = first + (int) (darkest - rows.begin());
        EXPECT_LT (*darkest, 13.0f);
        EXPECT_LE (outlineRow, height - 4);
        EXPECT_TRUE (std::any_of (darkest + 1, rows.end() - 2, [] (float red) { return red > 16.0f; }))
            << "no flat fill below the outline at row " << outlineRow;
    }
}
