#include "editor/PanelTexture.h"

#include "BrakkorAssets.h"

juce::Image PanelTexture::loadPicture()
{
    return juce::ImageCache::getFromMemory (BrakkorAssets::paneltexture_jpg, BrakkorAssets::paneltexture_jpgSize);
}

void PanelTexture::paintBackground (juce::Graphics& g, int width, int height, const juce::Image& picture)
{
    const float w = (float) width;
    const float h = (float) height;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff241d18), 0.0f, 0.0f, juce::Colour (0xff0a0807), w, h, false));
    g.fillAll();

    if (picture.isValid())
    {
        // Cover the board, centred, and keep the picture faint under a dark red tint.
        const float s = juce::jmax (h / (float) picture.getHeight(), w / (float) picture.getWidth());
        const int dw = (int) std::ceil ((float) picture.getWidth() * s);
        const int dh = (int) std::ceil ((float) picture.getHeight() * s);
        g.setOpacity (0.3f);
        g.drawImage (picture, (width - dw) / 2, (height - dh) / 2, dw, dh, 0, 0, picture.getWidth(), picture.getHeight());
        g.setOpacity (1.0f);
        g.fillAll (juce::Colour (0xff2a0d10).withAlpha (0.28f));
    }

    // The sheen fades to white with no alpha, not to transparent black, which JUCE 8 (blending
    // without premultiplied colours) would turn grey on the way.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x20ffffff), 0.28f * w, -20.0f, juce::Colour (0x00ffffff), 0.85f * w, h, false));
    g.fillAll();

    // The draw order (strength, y, x) is part of the fixed texture.
    juce::Random random (backgroundSeed);
    const int specks = height * width / 40;
    for (int i = 0; i < specks; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.09f * random.nextFloat()));
        const float y = random.nextFloat();
        const float x = random.nextFloat();
        g.fillRect (x * w, y * h, 1.0f, 1.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), 0.5f * w, 0.4f * h, juce::Colour (0xdd000000), 0.0f, h, true));
    g.fillAll();
}

void PanelTexture::paintGrain (juce::Graphics& g, int width, int height)
{
    const float w = (float) width;
    const float h = (float) height;

    // The draw order (light or dark, strength, y, x) is part of the fixed texture.
    juce::Random random (grainSeed);
    const int specks = height * width / 24;
    for (int i = 0; i < specks; ++i)
    {
        const bool light = random.nextBool();
        const float alpha = 0.05f * random.nextFloat();
        g.setColour ((light ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        const float y = random.nextFloat();
        const float x = random.nextFloat();
        g.fillRect (x * w, y * h, 1.0f, 1.0f);
    }
}

void PanelTexture::drawVisiblePart (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& toUser)
{
    const auto clip = g.getClipBounds().toFloat().transformedBy (toUser.inverted());
    const auto visible = clip.getSmallestIntegerContainer().expanded (2).getIntersection (image.getBounds());
    if (visible.isEmpty())
        return;
    if (visible == image.getBounds())
    {
        g.drawImageTransformed (image, toUser);
        return;
    }

    // Offset in device pixels, so that each pixel lands where the whole image would put it.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.drawImageTransformed (image.getClippedImage (visible),
                            toUser.translated ((float) visible.getX() / pixelScale, (float) visible.getY() / pixelScale));
}

void PanelTexture::ScaledCopy::draw (juce::Graphics& g, const juce::Image& source,
                                     const std::function<void (juce::Graphics&)>& paintOnCopy)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool unscaled = std::abs (pixelScale - 1.0f) < 0.001f;
    const int w = unscaled ? source.getWidth() : juce::roundToInt ((float) source.getWidth() * pixelScale);
    const int h = unscaled ? source.getHeight() : juce::roundToInt ((float) source.getHeight() * pixelScale);

    if (w <= 0 || h <= 0)
        return;

    if (unscaled && kind == Kind::overlay)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        drawVisiblePart (g, source, {});
        return;
    }

    if (copy.getWidth() != w || copy.getHeight() != h)
    {
        copy = unscaled ? source.createCopy() : source.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
        if (kind == Kind::opaqueLayer)
            copy = copy.convertedToFormat (juce::Image::RGB);

        if (paintOnCopy)
        {
            juce::Graphics onCopy (copy);
            onCopy.addTransform (juce::AffineTransform::scale ((float) w / (float) source.getWidth(),
                                                               (float) h / (float) source.getHeight()));
            paintOnCopy (onCopy);
        }
    }

    // The copy meets the device pixels one to one; nearest sampling makes that a plain blit
    // even where the board's offset falls between pixels.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    drawVisiblePart (g, copy, juce::AffineTransform::scale ((float) source.getWidth() / (float) w,
                                                            (float) source.getHeight() / (float) h));
}
