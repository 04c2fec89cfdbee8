#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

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

// Draws the part of an image that the clip lets through, placed by toUser (which maps its
// pixels one to one onto the device's): through a clip of few small pieces, the renderer's
// cost follows the area of the image it is given, not that of the pieces.
void drawVisiblePart (juce::Graphics&, const juce::Image&, const juce::AffineTransform& toUser);

// Draws a board-sized image at (0, 0) from a copy made for the context's pixel scale, so that a
// scaled board blits it pixel for pixel instead of resampling it on every frame. An opaque
// layer is always copied, without alpha (it then blits as a plain pixel copy), and may carry
// static drawing that is added once, when the copy is made.
class ScaledCopy
{
public:
    enum class Kind { opaqueLayer, overlay };

    explicit ScaledCopy (Kind k) : kind (k) {}

    void draw (juce::Graphics&, const juce::Image& source,
               const std::function<void (juce::Graphics&)>& paintOnCopy = {});
    void reset() { copy = {}; }

private:
    Kind kind;
    juce::Image copy;
};
} // namespace PanelTexture
