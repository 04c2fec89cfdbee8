#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The band below the top bar where the title glow breathes and the title flickers, composed per
// pixel from still pictures instead of painting its layers again on every frame. Whatever lies
// over the glow there (the title, the captions, the grain) is laid over it, so a frame is the
// band painted without the glow plus the glow's share times its strength; where the title lies,
// the band is painted once per flicker step and the glow's share is dimmed by the title's cover.
class TitleBand
{
public:
    struct Source
    {
        // Paints the band's layers as the panel does, the glow at this opacity and the title at
        // this flicker step (none when negative), into a context whose pixels are the device's.
        std::function<void (juce::Graphics&, float glowOpacity, int titleStep)> paint;
        // The title's picture at a step and where it lies, in device pixels from the board's
        // origin; asked after the step was painted.
        std::function<std::pair<juce::Image, juce::Rectangle<int>> (int titleStep)> title;
    };

    void reset();

    // area: the band in device pixels from the board's origin.
    bool isPreparedFor (juce::Rectangle<int> area, float pixelScale) const;
    void prepare (juce::Rectangle<int> area, float pixelScale, const Source&);

    // The band for an 8-bit glow opacity and a flicker step, one device pixel to a pixel.
    const juce::Image& frame (int glowAlpha, int titleStep, const Source&);
    // Where the last frame() changed the band's pixels, in a few rectangles in device pixels from
    // the board's origin: all of it for the first frame after prepare(), nothing when the frame
    // was the same as before.
    const juce::RectangleList<int>& getChanged() const noexcept { return changed; }

    juce::Rectangle<int> getArea() const noexcept { return area; }

    // Off: the frames are composed in 16-byte lanes even where the processor has wider ones
    // (the tests compare the two).
    static void allowWideLanes (bool);
    float getPixelScale() const noexcept { return pixelScale; }

private:
    // The band under the title at one step: painted without the glow, and the title's cover.
    struct Step
    {
        std::vector<std::uint8_t> base;
        std::vector<std::uint8_t> cover;
    };

    const Step& stepFor (int titleStep, const Source&);
    // From the rows' changed spans: a few rectangles that hold them without much to spare.
    void collectChanged();

    juce::Rectangle<int> area;
    juce::Rectangle<int> titleBox; // from the band's origin
    float pixelScale = 0.0f;
    int rowBytes = 0;
    std::vector<std::uint8_t> base;  // the band without the glow, as the frame's bytes
    std::vector<std::uint8_t> lit;   // the band with the glow at full strength
    std::map<int, Step> steps;
    juce::Image output;
    std::vector<juce::Range<int>> changedRows; // in pixels, per row of the last frame
    juce::RectangleList<int> changed;
    int lastGlow = -1;
    int lastStep = -2;
};
