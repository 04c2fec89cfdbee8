#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LevelMeter;

// The input and output meters, one above the other (side by side in a strip too low for that):
// for each a bar of the RMS level over a fainter bar
// of the peak, a peak-hold mark and a clip lamp at the end that stays lit until it is clicked.
// Reads the processor's meters on its own 30 Hz timer and repaints only itself, and only when
// what it shows has moved; it can sit anywhere on the board.
class LevelMeters : public juce::Component,
                    private juce::Timer
{
public:
    // The bars span this range of dBFS.
    static constexpr float floorDb = -60.0f;
    // A peak holds this long, then falls.
    static constexpr double holdSeconds = 1.5;

    LevelMeters (LevelMeter& input, LevelMeter& output);
    ~LevelMeters() override;

    struct Shown
    {
        float rmsDb = -100.0f, peakDb = -100.0f, holdDb = -100.0f;
        bool clipped = false;
    };
    enum Side { input = 0, output = 1 };
    const Shown& getShown (Side side) const noexcept { return sides[side].shown; }

    // Takes the meters' latest readings (the timer does it 30 times a second).
    void refresh();

    // Where each side's bar and lamp lie in the component.
    juce::Rectangle<float> barArea (Side) const;
    juce::Rectangle<float> lampArea (Side) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    struct SideState
    {
        LevelMeter* meter = nullptr;
        Shown shown;
        double holdUntil = 0.0;
        juce::uint32 lastBlocks = 0;
        int quietTicks = 0;
    };
    SideState sides[2];

    void timerCallback() override { refresh(); }
    float xFor (Side, float db) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeters)
};
