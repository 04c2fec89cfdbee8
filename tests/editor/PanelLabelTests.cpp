#include "EditorTestSupport.h"
#include "editor/PanelControls.h"
#include "editor/QualityBoard.h"

#include <cmath>

namespace
{
using Area = juce::Rectangle<float>;

// Every view, collapsed and expanded, in the smallest and the largest window.
struct ViewCase
{
    int view;
    bool collapsed;
    float scale;

    std::string name() const
    {
        const char* views[] { "front", "console", "effects" };
        return std::string (views[view]) + (collapsed ? " collapsed" : " expanded") + " at " + std::to_string (scale);
    }
};

std::vector<ViewCase> everyViewAtBothEnds()
{
    std::vector<ViewCase> cases;
    for (const int view : { BrakkorEditor::frontView, BrakkorEditor::consoleView, BrakkorEditor::effectsView })
        for (const bool collapsed : { false, true })
            for (const float scale : { 0.6f, 2.0f })
                cases.push_back ({ view, collapsed, scale });
    return cases;
}

void showCase (BrakkorEditor& editor, EditorInspector& in, const ViewCase& c)
{
    editor.setView (c.view);
    editor.setHeaderCollapsed (c.collapsed);
    editor.setSize (juce::roundToInt ((float) in.baseWidth() * c.scale), juce::roundToInt ((float) in.baseHeight() * c.scale));
    ASSERT_FLOAT_EQ (editor.getScale(), c.scale);
}

// How far apart two areas are: 0 when they touch or overlap.
float gapBetween (Area a, Area b)
{
    const float dx = juce::jmax (0.0f, juce::jmax (a.getX() - b.getRight(), b.getX() - a.getRight()));
    const float dy = juce::jmax (0.0f, juce::jmax (a.getY() - b.getBottom(), b.getY() - a.getBottom()));
    return std::hypot (dx, dy);
}

float gapToCircle (Area a, juce::Point<float> centre, float radius)
{
    const juce::Point<float> nearest { juce::jlimit (a.getX(), a.getRight(), centre.x), juce::jlimit (a.getY(), a.getBottom(), centre.y) };
    return nearest.getDistanceFrom (centre) - radius;
}

// The controls a player handles, wherever they sit on the board.
void collectControls (juce::Component& parent, std::vector<juce::Component*>& controls)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
            || dynamic_cast<SegmentSelector*> (child) != nullptr || dynamic_cast<QualityBoard::ChoiceRow*> (child) != nullptr)
            controls.push_back (child);
        else
            collectControls (*child, controls);
    }
}
} // namespace

using PanelLabels = EditorFixture;

// Every text the panel draws reads on its own: in window pixels, at both ends of the scale, in
// every view, collapsed or not, two texts (the title too) keep a gap of at least 0.6 of the
// smaller one's height between them, twice the word space inside a caption, so that two never
// read as one; none runs over a control, and each lies either wholly on one board, clear of its
// rim and its screws, or off every board.
TEST_F (PanelLabels, TextsKeepClearOfEachOtherTheControlsAndTheBoardEdges)
{
    auto in = inspect();
    for (const auto& c : everyViewAtBothEnds())
    {
        SCOPED_TRACE (c.name());
        showCase (*editor, in, c);
        const auto toWindow = in.board().getTransform();
        const float scale = c.scale;

        struct Text
        {
            juce::String name;
            float height;
            Area ink;
        };
        std::vector<Text> texts;
        for (const auto& label : editor->getLabels())
            texts.push_back ({ label.text, label.height * scale, PanelParts::inkOf (label).transformedBy (toWindow) });
        texts.push_back ({ "the title", 20.0f * scale, editor->getTitleBounds().transformedBy (toWindow) });

        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t k = i + 1; k < texts.size(); ++k)
                EXPECT_GE (gapBetween (texts[i].ink, texts[k].ink), 0.6f * juce::jmin (texts[i].height, texts[k].height))
                    << "\"" << texts[i].name << "\" and \"" << texts[k].name << "\"";

        std::vector<juce::Component*> controls;
        collectControls (in.board(), controls);
        for (const auto& text : texts)
            for (auto* control : controls)
            {
                const auto bounds = in.board().getLocalArea (control->getParentComponent(), control->getBounds()).toFloat();
                EXPECT_FALSE (bounds.transformedBy (toWindow).intersects (text.ink))
                    << "\"" << text.name << "\" over " << control->getTitle() << " " << control->getName();
            }

        const auto plates = editor->getPlates();
        ASSERT_FALSE (plates.empty());
        for (const auto& text : texts)
        {
            int on = 0;
            for (const auto& plate : plates)
            {
                const auto bounds = plate.bounds.transformedBy (toWindow);
                if (! bounds.intersects (text.ink))
                    continue;
                ++on;
                // Inside the red inner rim, 2.2 pixels in from the edge.
                EXPECT_TRUE (bounds.reduced (3.0f * scale).contains (text.ink)) << "\"" << text.name << "\" across a board's edge";
                for (const auto screw : PanelParts::screwsOf (plate.bounds, plate.screwInset))
                    EXPECT_GE (gapToCircle (text.ink, screw.transformedBy (toWindow), PanelParts::screwRadius * scale), 1.0f * scale)
                        << "\"" << text.name << "\" over a screw";
            }
            EXPECT_LE (on, 1) << "\"" << text.name << "\" across two boards";
        }
    }
}
