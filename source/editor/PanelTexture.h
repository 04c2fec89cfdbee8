#pragma once

#include <juce_graphics/juce_graphics.h>

// The board's worn look, rendered once per layout into the editor's cached images.
namespace PanelTexture
{
constexpr int backgroundSeed = 7767;
constexpr int grainSeed = 27166;

// The embedded surface picture, decoded through the image cache (null if it cannot be decoded).
juce::Image loadPicture();

// Gradient, faint picture with a red tint, sheen, dark specks and vignette over a w x h board.
void paintBackground (juce::Graphics&, int width, int height, const juce::Image& picture);

// Light and dark specks that lie over every control.
void paintGrain (juce::Graphics&, int width, int height);

// Draws a board-sized image at (0, 0). When the board is scaled, the image is resampled once for
// that pixel scale and then blitted pixel for pixel, instead of being resampled on every frame.
// An opaque source is kept without alpha, so that its copy blits as a plain pixel copy.
class ScaledCopy
{
public:
    explicit ScaledCopy (bool sourceIsOpaque) : opaque (sourceIsOpaque) {}

    void draw (juce::Graphics&, const juce::Image& source);
    void reset() { copy = {}; }

private:
    bool opaque;
    juce::Image copy;
};
} // namespace PanelTexture
