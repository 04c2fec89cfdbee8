#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PanelParts.h"
#include "processor/QualitySettings.h"

class BrakkorProcessor;

// The body of the effects view's QUALITY board: the oversampling factor while playing and for
// offline renders, the filters, and the latency they add. The settings are not parameters: a
// click sets them on the processor, which prepares again; the board follows the processor (a
// state the host restores) a few times a second.
class QualityBoard : public juce::Component,
                     private juce::Timer
{
public:
    static constexpr int preferredWidth = 532;

    explicit QualityBoard (BrakkorProcessor&);
    ~QualityBoard() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // The text of the latency display: "91 samples, 1.90 ms" (the time once the rate is known).
    juce::String getLatencyText() const;

    // The texts it draws, in its own coordinates: the latency and the four captions.
    std::vector<PanelParts::Label> getLabels() const;

    // A row of choices: 0 playing, 1 offline, 2 filters.
    class ChoiceRow;
    ChoiceRow& getRow (int index) const { return *rows[(size_t) index]; }

private:
    void timerCallback() override;
    void refresh();
    void choose (int row, int index);

    BrakkorProcessor& processor;
    std::vector<std::unique_ptr<ChoiceRow>> rows;
    juce::Rectangle<float> latencyArea;
    std::vector<juce::Rectangle<float>> captionAreas;
    juce::String latencyText;
};

class QualityBoard::ChoiceRow : public juce::Component
{
public:
    ChoiceRow (juce::StringArray texts, int segmentWidth);

    int getNumSegments() const { return texts.size(); }
    int getSelected() const noexcept { return selected; }
    int getSegmentWidth() const noexcept { return segmentWidth; }
    juce::Rectangle<int> getSegmentBounds (int index) const;
    void setSelected (int index);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void (int)> onChoose;

private:
    juce::StringArray texts;
    int segmentWidth;
    int selected = 0;
};
