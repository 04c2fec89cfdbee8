/*
 * Lets the user pick oversampling and filter settings from three rows of segments and shows the
 * latency the processor reports. The processor holds the settings; the board keeps just what it
 * displays. A click goes from a row's mouseDown() through onChoose to choose(), which writes to
 * the processor, and refresh() then reads the settings back into the rows. A timer runs the same
 * refresh(), so changes made elsewhere show up too.
 */
#include "editor/QualityBoard.h"

#include "editor/EditorFonts.h"
#include "editor/PanelLook.h"
#include "editor/PanelParts.h"
#include "processor/BrakkorProcessor.h"

using namespace EditorPalette;

namespace
{
constexpr int knobSize = 46;     // the height the other boards' controls take above their captions
constexpr int segmentHeight = 20;
constexpr float captionHeight = 9.5f;
// Row 0 uses these positions directly; row 1 is shifted by one for its SAME segment.
constexpr int factors[] = { 1, 2, 4, 8 };

const char* const captions[] = { "PLAYING", "OFFLINE", "FILTERS", "LATENCY" };

// A factor that is not in the table gives 0, so the 1x segment is marked.
int factorIndex (int factor)
{
    for (int i = 0; i < 4; ++i)
        if (factors[i] == factor)
            return i;
    return 0;
}
} // namespace

//==============================================================================
QualityBoard::ChoiceRow::ChoiceRow (juce::StringArray newTexts, int width)
    : texts (std::move (newTexts)), segmentWidth (width)
{
    setRepaintsOnMouseActivity (true);
}

// Both edges come from the same cumulative division, so neighbours meet without gaps and the last
// one ends at the full width: 100 pixels over 3 segments give 33, 33 and 34.
juce::Rectangle<int> QualityBoard::ChoiceRow::getSegmentBounds (int index) const
{
    const int n = juce::jmax (1, getNumSegments());
    return { index * getWidth() / n, 0, (index + 1) * getWidth() / n - index * getWidth() / n, getHeight() };
}

// Does not call onChoose, so refresh() can set a row without writing to the processor again.
void QualityBoard::ChoiceRow::setSelected (int index)
{
    if (index != selected)
    {
        selected = index;
        repaint();
    }
}

// The look of the effects view's segment rows.
void QualityBoard::ChoiceRow::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0c0908));
    g.fillRoundedRectangle (area, 4.0f);

    // -1 matches no segment. The width is tested first because it is the divisor.
    const int hovered = isMouseOver() && getWidth() > 0
                            ? juce::jlimit (0, getNumSegments() - 1, getMouseXYRelative().x * getNumSegments() / getWidth())
                            : -1;
    for (int i = 0; i < getNumSegments(); ++i)
        PanelParts::drawSegment (g, getSegmentBounds (i).toFloat(), texts[i], i, selected, i == hovered);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (accentRed.withAlpha (0.25f));
    g.drawRoundedRectangle (area.reduced (1.5f), 3.0f, 0.8f);
}

void QualityBoard::ChoiceRow::mouseDown (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getNumSegments() <= 0)
        return;
    // In a row 104 wide with 4 segments, a click at x = 60 gives 240 / 104 = 2. The selection does
    // not move here; it moves when the owner calls setSelected().
    const int i = juce::jlimit (0, getNumSegments() - 1, e.x * getNumSegments() / getWidth());
    if (i != selected && onChoose)
        onChoose (i);
}

//==============================================================================
QualityBoard::QualityBoard (BrakkorProcessor& p) : processor (p)
{
    // choose() and refresh() address the rows by position, so a change of order has to be made in
    // both.
    rows.push_back (std::make_unique<ChoiceRow> (juce::StringArray { "1x", "2x", "4x", "8x" }, 26));
    rows.push_back (std::make_unique<ChoiceRow> (juce::StringArray { "SAME", "1x", "2x", "4x", "8x" }, 30));
    rows.push_back (std::make_unique<ChoiceRow> (juce::StringArray { "LINEAR", "LOW LAT" }, 48));
    const char* const titles[] = { "Oversampling while playing", "Oversampling offline", "Oversampling filters" };
    for (int i = 0; i < 3; ++i)
    {
        auto& row = *rows[(size_t) i];
        row.setTitle (titles[i]);
        row.onChoose = [this, i] (int index) { choose (i, index); };
        addAndMakeVisible (row);
    }
    setTitle ("Quality");
    refresh();
    startTimerHz (4);
}

QualityBoard::~QualityBoard() = default;

void QualityBoard::resized()
{
    // Each group a segment row with its caption below, as the other boards' controls; the
    // latency display last. The groups share the spare width.
    const int latencyWidth = 110;
    int used = latencyWidth;
    for (const auto& row : rows)
        used += row->getNumSegments() * row->getSegmentWidth();
    const int slots = (int) rows.size() + 1;
    // At 532 wide the rows take 104 + 150 + 96 and the display 110, leaving 72, or 18 for each of
    // the 4 slots. Below 460 the slack is 0 and the groups run past the right edge.
    const int slack = juce::jmax (0, getWidth() - used) / slots;
    const int centreY = 2 + knobSize / 2;

    captionAreas.clear();
    int x = 0;
    for (const auto& row : rows)
    {
        const int w = row->getNumSegments() * row->getSegmentWidth();
        const int cx = x + (w + slack) / 2;
        row->setBounds (cx - w / 2, centreY - segmentHeight / 2, w, segmentHeight);
        captionAreas.push_back ({ (float) cx - 40.0f, (float) knobSize, 80.0f, 14.0f });
        x += w + slack;
    }
    const int cx = x + (latencyWidth + slack) / 2;
    latencyArea = { (float) (cx - latencyWidth / 2), (float) (centreY - segmentHeight / 2), (float) latencyWidth,
                    (float) segmentHeight };
    captionAreas.push_back ({ (float) cx - 40.0f, (float) knobSize, 80.0f, 14.0f });
}

void QualityBoard::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff0c0908));
    g.fillRoundedRectangle (latencyArea, 4.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (latencyArea.reduced (0.5f), 4.0f, 1.0f);
    const auto labels = getLabels();
    g.setColour (pale.withAlpha (0.9f));
    PanelParts::drawLabel (g, labels[0]);

    // The captions, each over its shadow a pixel lower.
    for (size_t i = 1; i < labels.size(); ++i)
    {
        auto shadow = labels[i];
        shadow.box.translate (0.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        PanelParts::drawLabel (g, shadow);
        g.setColour (cream.withAlpha (0.92f));
        PanelParts::drawLabel (g, labels[i]);
    }
}

// Before the first resized() there are no caption areas, and just the latency label is returned.
std::vector<PanelParts::Label> QualityBoard::getLabels() const
{
    std::vector<PanelParts::Label> labels { { latencyText, 9.0f, latencyArea } };
    for (size_t i = 0; i < captionAreas.size(); ++i)
        labels.push_back ({ captions[i], captionHeight, captionAreas[i] });
    return labels;
}

juce::String QualityBoard::getLatencyText() const
{
    const int samples = processor.getLatencySamples();
    juce::String text = juce::String (samples) + (samples == 1 ? " sample" : " samples");
    // 91 samples at 48000 Hz: 1000 * 91 / 48000 = 1.896, shown as 1.90.
    if (const double rate = processor.getSampleRate(); rate > 0.0)
        text << ", " << juce::String (1000.0 * samples / rate, 2) << " ms";
    return text;
}

void QualityBoard::timerCallback() { refresh(); }

void QualityBoard::refresh()
{
    const auto settings = processor.getQualitySettings();
    rows[0]->setSelected (factorIndex (settings.playing));
    // An offline value of 0 is SAME; 4 has table index 2 and so marks segment 3.
    rows[1]->setSelected (settings.offline == 0 ? 0 : 1 + factorIndex (settings.offline));
    rows[2]->setSelected (settings.filters == quality::Filters::lowLatency ? 1 : 0);
    // The timer comes here four times a second, so the board is repainted only when the text
    // differs.
    if (const auto text = getLatencyText(); text != latencyText)
    {
        latencyText = text;
        repaint();
    }
}

void QualityBoard::choose (int row, int index)
{
    // Starts from the current settings so that the values of the other two rows are kept.
    auto settings = processor.getQualitySettings();
    if (row == 0)
        settings.playing = factors[index];
    else if (row == 1)
        settings.offline = index == 0 ? 0 : factors[index - 1];
    else
        settings.filters = index == 1 ? quality::Filters::lowLatency : quality::Filters::linearPhase;
    const UndoHistory::Scope step (processor.getUndoHistory());
    processor.setQualitySettings (settings);
    refresh();
}
