#include "editor/BrakkorEditor.h"
#include "editor/EditorFonts.h"
#include "editor/EffectsView.h"
#include "editor/PanelParts.h"
#include "engine/ExactCompare.h"

using namespace EditorPalette;

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour emptyBoard { 0xff120c0c };
const juce::Colour topBar { 0xff0c0908 };

const juce::String makerLine { "T A N D R E L   A U D I O" };

using PanelParts::drawLabel;
using PanelParts::drawScrew;
using PanelParts::drawSectionBoard;
using PanelParts::drawText;
using PanelParts::Label;
using PanelParts::Plate;
using PanelParts::roundStroke;

// A text's outline, centred in area.
juce::Path neonOutline (const juce::String& text, float height, juce::Rectangle<float> area)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeFont (height), text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    const auto bounds = outline.getBounds();
    if (! bounds.isEmpty())
        outline.applyTransform (juce::AffineTransform::translation (area.getCentre() - bounds.getCentre()));
    return outline;
}

// The collapsed header's small title and, close under it, the maker line: the same in every
// view, above the first board.
const juce::Rectangle<float> collapsedTitleArea { 0.0f, 43.0f, 0.0f, 36.0f };
constexpr float collapsedMakerLineY = 71.0f;

// The console's section boards: input (COMP), bass rig, guitar rig, output.
std::array<Plate, 4> consoleBoards (float w, float t)
{
    const float c = w / 2.0f;
    return { { { { c - 62.0f, t + 64.0f, 124.0f, 78.0f } },
               { { 22.0f, t + 132.0f, 112.0f, 232.0f } },
               { { w - 134.0f, t + 132.0f, 112.0f, 232.0f } },
               { { c - 52.0f, t + 176.0f, 104.0f, 220.0f } } } };
}

// The front view's plate ends 8 pixels above the board's bottom edge, so its outline and lower
// corners show whole.
Plate frontPlate (float w, float t) { return { { 16.0f, t + 42.0f, w - 32.0f, 144.0f }, 13.0f }; }

// The console's titles over its boards (INPUT, BASS RIG, GUITAR RIG, OUTPUT) and OUT by the arrow.
std::array<Label, 5> consoleLabels (float w, float t, float inputLabelY)
{
    const float c = w / 2.0f;
    return { { { "INPUT", 12.5f, { c - 60.0f, t + inputLabelY, 120.0f, 14.0f } },
               { "BASS RIG", 11.5f, { 18.0f, t + 110.0f, 120.0f, 14.0f } },
               { "GUITAR RIG", 11.5f, { w - 138.0f, t + 110.0f, 120.0f, 14.0f } },
               { "OUTPUT", 11.5f, { c - 60.0f, t + 158.0f, 120.0f, 14.0f } },
               { "OUT", 9.0f, { c + 12.0f, t + 414.0f, 40.0f, 11.0f }, juce::Justification::centredLeft } } };
}

// An indicator lamp's brightness: it peaks once per sweep, at a point set by its phase.
float lampBrightness (float phase, float sweep)
{
    const float s = std::sin (juce::MathConstants<float>::twoPi * (phase + sweep));
    return 0.45f + 0.55f * std::pow (juce::jmax (s, 0.0f), 4.0f);
}

// The alphas a lamp of this brightness is drawn with, its ring's and its dot's, in one number.
int lampLight (float brightness)
{
    return accentRed.withAlpha (0.55f * brightness).getAlpha() * 256 + pale.withAlpha (0.5f + 0.5f * brightness).getAlpha();
}

// Rectangles along a path that together hold everything drawn within reach of it: one for each
// stretch of about 90 units. The renderer pays for every rectangle of a clip on every image it
// draws through it, so a curve is covered by a few boxes, not by many tight ones.
std::vector<juce::Rectangle<int>> areasAlong (const juce::Path& path, float reach)
{
    std::vector<juce::Rectangle<int>> areas;
    juce::PathFlatteningIterator segment (path, {}, 0.25f);
    juce::Rectangle<float> stretch;
    float length = 0.0f;
    bool open = false;
    const auto close = [&]
    {
        if (open)
            areas.push_back (stretch.expanded (reach).getSmallestIntegerContainer());
        length = 0.0f;
        open = false;
    };
    while (segment.next())
    {
        if (segment.subPathIndex == 0) // the first line of a sub-path
            close();
        // By its corners: a union would drop a straight line's empty box.
        const auto bounds = juce::Rectangle<float> ({ segment.x1, segment.y1 }, { segment.x2, segment.y2 });
        stretch = open ? juce::Rectangle<float>::leftTopRightBottom (juce::jmin (stretch.getX(), bounds.getX()), juce::jmin (stretch.getY(), bounds.getY()),
                                                                       juce::jmax (stretch.getRight(), bounds.getRight()), juce::jmax (stretch.getBottom(), bounds.getBottom()))
                       : bounds;
        open = true;
        length += juce::Point<float> (segment.x1, segment.y1).getDistanceFrom ({ segment.x2, segment.y2 });
        if (length >= 90.0f)
            close();
    }
    close();
    return areas;
}

// Merges boxes that overlap or nearly touch into their union where that adds little area, so
// that the list the window repaints holds few rectangles.
juce::RectangleList<int> mergedAreas (std::vector<juce::Rectangle<int>> boxes)
{
    for (bool merged = true; merged;)
    {
        merged = false;
        for (size_t i = 0; i < boxes.size() && ! merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && ! merged; ++j)
            {
                const auto both = boxes[i].getUnion (boxes[j]);
                const auto area = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };
                if (area (both) <= (area (boxes[i]) + area (boxes[j])) * 5 / 4)
                {
                    boxes[i] = both;
                    boxes.erase (boxes.begin() + (std::ptrdiff_t) j);
                    merged = true;
                }
            }
    }
    juce::RectangleList<int> list;
    for (const auto& box : boxes)
        list.add (box);
    return list;
}

struct ConsoleCables
{
    juce::Path cables, trunk;
};

// Signal flow: input to both rigs, both rigs into the output board, output down to OUT.
ConsoleCables consoleCables (float w, float t)
{
    const float c = w / 2.0f;
    ConsoleCables paths;
    auto& cables = paths.cables;
    cables.startNewSubPath (c - 40.0f, t + 142.0f);
    cables.cubicTo (c - 80.0f, t + 166.0f, 78.0f, t + 98.0f, 78.0f, t + 132.0f);
    cables.startNewSubPath (c + 40.0f, t + 142.0f);
    cables.cubicTo (c + 80.0f, t + 166.0f, w - 78.0f, t + 98.0f, w - 78.0f, t + 132.0f);
    cables.startNewSubPath (134.0f, t + 204.0f);
    cables.cubicTo (174.0f, t + 204.0f, c - 92.0f, t + 204.0f, c - 52.0f, t + 204.0f);
    cables.startNewSubPath (w - 134.0f, t + 204.0f);
    cables.cubicTo (w - 174.0f, t + 204.0f, c + 92.0f, t + 204.0f, c + 52.0f, t + 204.0f);
    cables.startNewSubPath (c - 52.0f, t + 204.0f);
    cables.lineTo (c - 26.0f, t + 204.0f);
    cables.startNewSubPath (c + 52.0f, t + 204.0f);
    cables.lineTo (c + 26.0f, t + 204.0f);
    cables.startNewSubPath (c, t + 396.0f);
    cables.lineTo (c, t + 420.0f);

    paths.trunk.startNewSubPath (c, t + 204.0f);
    paths.trunk.lineTo (c, t + 396.0f);
    return paths;
}

struct ConsoleLamp
{
    float x, y, phase;
};

// The lamps light one after another along the signal flow.
std::array<ConsoleLamp, 10> consoleLamps (float w, float t, float inputLampY)
{
    const float c = w / 2.0f;
    return { {
        { c, t + inputLampY, 0.0f },
        { c - 40.0f, t + 142.0f, 0.1f },   { c + 40.0f, t + 142.0f, 0.1f },
        { 78.0f, t + 132.0f, 0.2f },       { w - 78.0f, t + 132.0f, 0.2f },
        { 134.0f, t + 204.0f, 0.35f },     { w - 134.0f, t + 204.0f, 0.35f },
        { c - 52.0f, t + 204.0f, 0.45f },  { c + 52.0f, t + 204.0f, 0.45f },
        { c, t + 396.0f, 0.6f },
    } };
}

} // namespace

void BrakkorEditor::paintPanel (juce::Graphics& g)
{
    const auto composed = drawTitleBand (g);

    // An animation frame's clip is a few small areas far apart; through their common bounds every
    // path and image would be scanned over most of the board. Each area, less what the title
    // band covered, is painted on its own instead, then whatever else the clip holds. Each pass
    // starts with the opaque background, so where two passes meet the pixels come out the same.
    const auto areas = getAnimatedAreas();
    auto pieces = areas;
    for (const auto& area : composed)
        pieces.subtract (area);

    juce::Graphics::ScopedSaveState outside (g);
    for (const auto& area : composed)
        g.excludeClipRegion (area);
    if (g.isClipEmpty())
        return;

    // At small scales the areas hold so few pixels that a pass's own cost (every path's outline
    // walked again) outweighs what painting them apart saves.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() < 0.8f)
    {
        paintPanelLayers (g);
        return;
    }
    for (const auto& piece : pieces)
    {
        juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (piece))
            paintPanelLayers (g);
    }
    for (const auto& area : areas)
        g.excludeClipRegion (area);
    if (! g.isClipEmpty())
        paintPanelLayers (g);
}

void BrakkorEditor::paintPanelLayers (juce::Graphics& g)
{
    const int top = getTop();

    // The console's section boards are static and nothing drawn before them in this order
    // reaches them, so they are painted once into the cached layer with the background.
    const auto paintStatic = [this, top] (juce::Graphics& layer)
    {
        if (view == consoleView)
            paintSectionBoards (layer, top);
        else if (view == effectsView)
            effects->paintPlates (layer, { 0.0f, (float) top });
    };

    if (backgroundImage.isValid())
    {
        staticLayer.draw (g, backgroundImage, paintStatic);
    }
    else
    {
        g.fillAll (emptyBoard);
        paintStatic (g);
    }

    // All of the top bar and title lies above top + 50; the console's pieces along its cables
    // lie below.
    if (view != consoleView || g.clipRegionIntersects ({ 0, 0, board.getWidth(), top + 50 }))
        paintTopBarAndTitle (g, top);

    if (view == consoleView)
        paintConsole (g, top);
    else if (view == frontView)
        paintFrontPlate (g, top);

    paintCaptions (g);
}

void BrakkorEditor::paintTopBarAndTitle (juce::Graphics& g, int top)
{
    const float width = (float) board.getWidth();

    g.setColour (topBar);
    g.fillRect (0.0f, 0.0f, width, 44.0f);
    g.setColour (juce::Colour (0xff2a2d31).withAlpha (0.6f));
    g.drawLine (0.0f, 1.0f, width, 1.0f, 1.0f);
    g.setColour (accentRed.withAlpha (0.55f + 0.3f * glow * flicker));
    g.fillRect (0.0f, 43.0f, width, 1.6f);
    g.setColour (accentRed.withAlpha (0.18f * flicker));
    g.fillRect (0.0f, 44.6f, width, 5.0f);

    // The title glow: round above its centre; below it the same gradient is squeezed
    // vertically so that it has faded out where the fill ends, instead of stopping in a hard
    // edge. Both halves agree on the centre row.
    if (! paintingBand)
        drawCachedGlow (g, top, glowOpacity());
    else if (bandGlowOpacity > 0.0f)
        drawCachedGlow (g, top, bandGlowOpacity);

    const int step = paintingBand ? bandTitleStep : titleStep();
    if (step >= 0)
        drawCachedTitle (g, top, step);
}

float BrakkorEditor::glowOpacity() const noexcept
{
    const float glowAlpha = headerCollapsed ? 0.18f : 0.3f + 0.18f * glow;
    return glowAlpha * flicker;
}

int BrakkorEditor::titleStep() const noexcept
{
    return juce::jlimit (0, 255, juce::roundToInt (flicker * 255.0f));
}

juce::RectangleList<int> BrakkorEditor::drawTitleBand (juce::Graphics& g)
{
    if (! composesTitleBand || paintingBand)
        return {};

    const auto band = getTitleBandArea();
    if (! g.clipRegionIntersects (band))
        return {};

    // The controls over the band are painted over its frame, and the grain over them; the band's
    // pictures leave the grain out under them.
    std::vector<juce::Rectangle<int>> controls;
    for (auto* child : board.getChildren())
        if (child->isVisible() && child->getBounds().intersects (band))
            controls.push_back (child->getBounds().getIntersection (band));

    // Every device pixel the band touches, within the board's own: the frame reaches past what
    // the rest of the painting leaves to it, however the board's pixels fall.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto device = (band.toFloat() * pixelScale).getSmallestIntegerContainer()
                            .getIntersection ({ juce::roundToInt ((float) board.getWidth() * pixelScale),
                                                juce::roundToInt ((float) board.getHeight() * pixelScale) });
    if (device.isEmpty())
        return {};

    const auto source = getTitleBandSource();
    if (! titleBand.isPreparedFor (device, pixelScale) || controls != titleBandControls)
    {
        // The controls' area in whole device pixels: the grain that the pictures leave out and
        // the grain drawn over the controls meet without blending a pixel in part.
        titleBandControls = controls;
        juce::RectangleList<int> pixels;
        for (const auto& control : controls)
            pixels.add ((control.toFloat() * pixelScale).getSmallestIntegerContainer());
        titleBandControlArea.clear();
        for (const auto& area : pixels)
            titleBandControlArea.addRectangle ((area.toFloat() / pixelScale).getIntersection (band.toFloat()));
        titleBand.prepare (device, pixelScale, source);
    }
    const auto& frame = titleBand.frame (titleGlowAlpha(), titleStep(), source);
    // The frame loop composes each frame before it asks for the parts that changed; a frame
    // composed here instead (the first, or after the scale changed) may reach beyond this clip.
    for (const auto& area : titleBand.getChanged())
        if (const auto changedArea = toBoardArea (area); ! g.getClipBounds().contains (changedArea))
            board.repaint (changedArea);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (band);
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / pixelScale)
                                           .translated ((float) device.getX() / pixelScale, (float) device.getY() / pixelScale));
    }

    composedThisPaint = band;
    return band;
}

juce::Rectangle<int> BrakkorEditor::getTitleBandArea() const
{
    // From clear of the red line under the top bar (whose faint edge ends at 49.6, even where a
    // device pixel reaches 1.7 units up) to the end of the glow and the title's fangs.
    return { 0, 52, board.getWidth(), getTop() + 47 - 52 };
}

TitleBand::Source BrakkorEditor::getTitleBandSource()
{
    return {
        [this] (juce::Graphics& layers, float opacity, int step) { paintBandLayers (layers, opacity, step); },
        [this] (int step) { return std::make_pair (titleCache.byStep[(size_t) juce::jlimit (0, 255, step)], titleCache.area); },
    };
}

int BrakkorEditor::titleGlowAlpha() const noexcept
{
    return juce::Colour().withAlpha (glowOpacity()).getAlpha();
}

juce::Rectangle<int> BrakkorEditor::toBoardArea (juce::Rectangle<int> deviceArea) const
{
    // A pixel more round it: the board's offset in the window may fall between device pixels.
    const float pixelScale = titleBand.getPixelScale();
    if (pixelScale <= 0.0f)
        return getTitleBandArea();
    return (deviceArea.toFloat() / pixelScale).getSmallestIntegerContainer().expanded (1);
}

juce::RectangleList<int> BrakkorEditor::getFrameAreas()
{
    auto areas = getViewFrameAreas();
    // Below scale 0.8 the grain over the controls on the band is drawn from a copy that is not
    // exactly the board's size times the scale; through a clip of other bounds it would land
    // on other pixels. There the band is repainted whole, as the panel paints in one pass.
    if (! composesTitleBand || titleBand.getArea().isEmpty() || titleBand.getPixelScale() < 0.8f)
        return areas;

    // The band composed now: only the parts of it that came out different are painted again.
    // A control over it is painted with them where they meet it.
    titleBand.frame (titleGlowAlpha(), titleStep(), getTitleBandSource());
    const auto band = getTitleBandArea();
    areas.subtract (band);
    // The renderer clamps a shape's edges to the clip's bounds, so where such an edge cuts the
    // veil over a switched-off board its last column would come out a level lighter: in the
    // effects view the band's parts take whole rows, and a row of it within the view keeps the
    // bounds of the view's clip as wide as the view, as the whole band did.
    for (const auto& area : titleBand.getChanged())
    {
        auto part = toBoardArea (area).getIntersection (band);
        if (view == effectsView)
            part = part.withX (band.getX()).withWidth (band.getWidth());
        areas.add (part);
    }
    if (view == effectsView && band.getBottom() > getTop())
        areas.add ({ band.getX(), getTop(), band.getWidth(), 1 });
    return areas;
}

void BrakkorEditor::paintBandLayers (juce::Graphics& g, float opacity, int step)
{
    const juce::ScopedValueSetter<bool> painting (paintingBand, true);
    bandGlowOpacity = opacity;
    bandTitleStep = step;
    // As the board paints them: what lies over the children starts from a fresh state (the
    // grain is drawn at the context's opacity, which the layers leave at their last colour's).
    {
        juce::Graphics::ScopedSaveState state (g);
        paintPanelLayers (g);
    }
    auto outsideControls = titleBandControlArea;
    outsideControls.addRectangle (board.getLocalBounds().toFloat().expanded (64.0f));
    outsideControls.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outsideControls);
    if (! g.isClipEmpty())
        paintGrainAndFrameLayers (g);
}

void BrakkorEditor::paintTitleGlow (juce::Graphics& g, int top, float alpha)
{
    const float width = (float) board.getWidth();
    const float topF = (float) top;
    const float glowCentreY = topF / 2.0f + 50.0f;
    const float glowBottom = topF + 44.0f;
    // Fading to the same red with no alpha: JUCE 8 blends gradient colours without premultiplying
    // them, so a fade to transparent black would darken on the way.
    const juce::ColourGradient titleGlow (accentRed.withAlpha (alpha), width / 2.0f, glowCentreY,
                                          accentRed.withAlpha (0.0f), 0.0f, glowBottom, true);
    g.setGradientFill (titleGlow);
    g.fillRect (0.0f, 44.0f, width, glowCentreY - 44.0f);

    const float glowRadius = titleGlow.point1.getDistanceFrom (titleGlow.point2);
    const float squeeze = (glowBottom - glowCentreY) / glowRadius;
    juce::FillType squeezedGlow (titleGlow);
    squeezedGlow.transform = juce::AffineTransform::scale (1.0f, squeeze, width / 2.0f, glowCentreY);
    g.setFillType (squeezedGlow);
    g.fillRect (0.0f, glowCentreY, width, glowBottom - glowCentreY);
}

void BrakkorEditor::useCachesAt (float pixelScale)
{
    if (std::abs (pixelScale - titleCache.pixelScale) > 1.0e-4f)
    {
        titleCache = {};
        titleCache.pixelScale = pixelScale;
    }
}

void BrakkorEditor::drawCachedGlow (juce::Graphics& g, int top, float alpha)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    useCachesAt (pixelScale);

    // The glow's shape never changes, only its strength: one image at full strength, drawn at
    // the frame's opacity.
    const auto area = (juce::Rectangle<float> (0.0f, 44.0f, (float) board.getWidth(), (float) top) * pixelScale)
                          .getSmallestIntegerContainer();
    auto& image = titleCache.glow;
    if (area.isEmpty())
        return;
    if (! image.isValid())
    {
        image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (pixelScale).translated ((float) -area.getX(), (float) -area.getY()));
        paintTitleGlow (ig, top, 1.0f);
    }

    // Clipped to the image first: through a clip of many pieces a transformed image costs far
    // more than through the few it meets.
    juce::Graphics::ScopedSaveState state (g);
    if (! g.reduceClipRegion ((area.toFloat() / pixelScale).getSmallestIntegerContainer()))
        return;
    g.setOpacity (alpha);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    PanelTexture::drawVisiblePart (g, image, juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                                                 .scaled (1.0f / pixelScale));
}

void BrakkorEditor::drawCachedTitle (juce::Graphics& g, int top, int step)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    useCachesAt (pixelScale);

    auto& image = titleCache.byStep[(size_t) step];
    auto& area = titleCache.area;

    if (! image.isValid())
    {
        if (area.isEmpty())
        {
            // Where the brightest title leaves any trace, found once per layout and scale.
            const int w = juce::roundToInt ((float) board.getWidth() * pixelScale);
            const int h = juce::roundToInt ((float) (top + 50) * pixelScale);
            if (w <= 0 || h <= 0)
                return;
            juce::Image probe (juce::Image::ARGB, w, h, true);
            {
                juce::Graphics pg (probe);
                pg.addTransform (juce::AffineTransform::scale (pixelScale));
                paintTitle (pg, top, 1.0f);
            }
            const juce::Image::BitmapData pixels (probe, juce::Image::BitmapData::readOnly);
            int x0 = w, y0 = h, x1 = -1, y1 = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (pixels.getPixelColour (x, y).getAlpha() != 0)
                    {
                        x0 = juce::jmin (x0, x); x1 = juce::jmax (x1, x);
                        y0 = juce::jmin (y0, y); y1 = juce::jmax (y1, y);
                    }
            if (x1 < x0)
                return;
            area = juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
        }

        image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (pixelScale).translated ((float) -area.getX(), (float) -area.getY()));
        paintTitle (ig, top, (float) step / 255.0f);
    }

    // The image meets the device pixels one to one, as the cached background does; drawn
    // whole, whatever colour was set last.
    juce::Graphics::ScopedSaveState state (g);
    if (! g.reduceClipRegion ((area.toFloat() / pixelScale).getSmallestIntegerContainer()))
        return;
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    PanelTexture::drawVisiblePart (g, image, juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                                                 .scaled (1.0f / pixelScale));
}

void BrakkorEditor::paintTitle (juce::Graphics& g, int, float light)
{
    const float width = (float) board.getWidth();
    const auto layout = getTitleLayout();
    paintNeonText (g, "BRAKKOR", layout.height, layout.area, light);

    if (const auto maker = getMakerLine())
    {
        g.setColour (cream.withAlpha (0.5f));
        drawLabel (g, *maker);
    }
    if (headerCollapsed)
        return;

    // The fang line under the title: seven zigzag teeth.
    const float fangBase = this->fangBase();
    for (int i = 0; i < 7; ++i)
    {
        const float x = width / 2.0f - 45.5f + 13.0f * (float) i;
        juce::Path tooth;
        tooth.startNewSubPath (x, fangBase);
        tooth.lineTo (x + 6.5f, fangBase - 10.0f);
        tooth.lineTo (x + 13.0f, fangBase);

        g.setColour (accentRed.withAlpha (0.25f * light));
        g.strokePath (tooth, { 5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
        g.setColour (accentRed.withAlpha (0.95f * light));
        g.strokePath (tooth, { 1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
    }
}

void BrakkorEditor::paintNeonText (juce::Graphics& g, const juce::String& text, float height, juce::Rectangle<float> area, float light)
{
    const auto outline = neonOutline (text, height, area);
    if (outline.isEmpty())
        return;

    // Three widening halos, then the tube and its hot core.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (accentRed.withAlpha (light * 0.11f * (float) n / 3.0f));
        g.strokePath (outline, roundStroke ((float) (n * n) * 1.7f + 2.0f));
    }
    g.setColour (accentRed.withAlpha (0.92f * light));
    g.strokePath (outline, roundStroke (3.0f));
    g.setColour (pale.withAlpha (0.95f * light));
    g.strokePath (outline, roundStroke (1.1f));
}

void BrakkorEditor::paintFrontPlate (juce::Graphics& g, int top)
{
    const float width = (float) board.getWidth();
    const float topF = (float) top;
    const auto plate = frontPlate (width, topF).bounds;
    // Its outlines are stroked whatever the clip; an animation frame rarely reaches the plate.
    if (! g.clipRegionIntersects (plate.getSmallestIntegerContainer().expanded (2)))
        return;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff201a17), 0.0f, plate.getY(), deepBrown, 0.0f, plate.getBottom(), false));
    g.fillRoundedRectangle (plate, 8.0f);
    g.setColour (black.withAlpha (0.6f));
    g.drawRoundedRectangle (plate, 8.0f, 1.4f);
    g.setColour (accentRed.withAlpha (0.14f));
    g.drawRoundedRectangle ({ 18.0f, topF + 44.0f, juce::jmax (width - 36.0f, 0.0f), 140.0f }, 7.0f, 1.0f);

    for (const auto screw : PanelParts::screwsOf (plate, frontPlate (width, topF).screwInset))
        drawScrew (g, screw.x, screw.y);
}

void BrakkorEditor::paintSectionBoards (juce::Graphics& g, int top)
{
    for (const auto& plate : consoleBoards ((float) board.getWidth(), (float) top))
        drawSectionBoard (g, plate.bounds);
}

void BrakkorEditor::prepareConsoleParts()
{
    const float w = (float) board.getWidth(), t = (float) getTop();
    auto& parts = consoleParts;
    if (exact::equal (parts.width, w) && exact::equal (parts.top, t))
        return;

    // Stroking is the cables' cost: the outlines are made once per layout, and filled into their
    // pictures as strokePath would fill them.
    parts = {};
    parts.width = w;
    parts.top = t;
    const auto cables = consoleCables (w, t);
    juce::Rectangle<float> bounds;
    std::vector<juce::Rectangle<int>> halo, core;
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& path = i == 0 ? cables.cables : cables.trunk;
        roundStroke (9.0f).createStrokedPath (parts.halo[i], path);
        roundStroke (3.6f).createStrokedPath (parts.core[i], path);
        bounds = bounds.getUnion (parts.halo[i].getBounds());
        // Reaching a unit past each stroke: its edge pixels are partly covered.
        for (const auto& box : areasAlong (path, 4.5f + 1.0f))
            halo.push_back (box);
        for (const auto& box : areasAlong (path, 1.8f + 1.0f))
            core.push_back (box);
    }
    parts.cableBounds = bounds.getSmallestIntegerContainer().expanded (1);
    parts.haloAreas = mergedAreas (halo);
    parts.coreAreas = mergedAreas (core);

    const auto lamps = consoleLamps (w, t, inputLampY);
    for (size_t i = 0; i < lamps.size(); ++i)
    {
        const juce::Point<float> centre { lamps[i].x, lamps[i].y };
        // The housing with its rim reaches 9.6 units out; its light, the ring and the dot, 7.5.
        parts.lampAreas[i] = juce::Rectangle<float> (24.0f, 24.0f).withCentre (centre).getSmallestIntegerContainer();
        parts.lightAreas[i] = juce::Rectangle<float> (18.0f, 18.0f).withCentre (centre).getSmallestIntegerContainer();
        parts.lampLights[i] = -1;
    }
}

int BrakkorEditor::consoleHaloAlpha() const noexcept { return accentRed.withAlpha (0.2f * flicker).getAlpha(); }

int BrakkorEditor::consoleCoreAlpha() const noexcept { return accentRed.withAlpha ((0.55f + 0.25f * glow) * flicker).getAlpha(); }

int BrakkorEditor::consoleLampLight (size_t lamp) const noexcept
{
    const auto lamps = consoleLamps (consoleParts.width, consoleParts.top, inputLampY);
    return lampLight (lampBrightness (lamps[lamp].phase, sweep));
}

void BrakkorEditor::paintConsole (juce::Graphics& g, int top)
{
    const float w = (float) board.getWidth();
    const float c = w / 2.0f;
    const float t = (float) top;
    prepareConsoleParts();
    auto& parts = consoleParts;

    // The halos and cores in full red, each blended at the strength the frame gives it (the
    // cables and the trunk never meet, so halos first, then cores, is the order of each).
    const PanelLook::CachedPicture::Key layout { (double) w, (double) t };
    const auto fill = [] (const std::array<juce::Path, 2>& paths)
    {
        return [&paths] (juce::Graphics& pg)
        {
            pg.setColour (accentRed);
            for (const auto& path : paths)
                pg.fillPath (path);
        };
    };
    parts.haloPicture.draw (g, parts.cableBounds, layout, fill (parts.halo), (float) consoleHaloAlpha() / 255.0f);
    parts.corePicture.draw (g, parts.cableBounds, layout, fill (parts.core), (float) consoleCoreAlpha() / 255.0f);

    if (g.clipRegionIntersects (juce::Rectangle<float> (c - 7.0f, t + 419.0f, 14.0f, 13.0f).getSmallestIntegerContainer().expanded (1)))
    {
        juce::Path arrow;
        arrow.addTriangle (c - 7.0f, t + 419.0f, c + 7.0f, t + 419.0f, c, t + 432.0f);
        g.setColour (accentRed);
        g.fillPath (arrow);
    }

    // A lamp outside the clip is not drawn; one inside, from its picture at its light.
    const auto lamps = consoleLamps (w, t, inputLampY);
    for (size_t i = 0; i < lamps.size(); ++i)
        if (g.clipRegionIntersects (parts.lampAreas[i]))
        {
            const auto& lamp = lamps[i];
            const float brightness = lampBrightness (lamp.phase, sweep);
            const int light = lampLight (brightness);
            const PanelLook::CachedPicture::Key key { (double) lamp.x, (double) lamp.y, (double) light };
            parts.lampPictures[i][light].draw (g, parts.lampAreas[i], key, [&lamp, brightness] (juce::Graphics& pg)
            {
                PanelParts::drawLampAt (pg, lamp.x, lamp.y, brightness);
            });
        }

    const auto labels = consoleLabels (w, t, inputLabelY);
    const juce::Colour colours[] { accentRed.withAlpha (0.85f), cream.withAlpha (0.9f), cream.withAlpha (0.9f),
                                   accentRed.withAlpha (0.9f), cream.withAlpha (0.8f) };
    for (size_t i = 0; i < labels.size(); ++i)
        if (g.clipRegionIntersects (labels[i].box.getSmallestIntegerContainer().expanded (4)))
        {
            g.setColour (colours[i]);
            drawLabel (g, labels[i]);
        }
}

std::vector<Label> BrakkorEditor::getCaptions() const
{
    std::vector<Label> captions;
    const float height = view == consoleView ? 9.5f : 11.0f;
    for (const auto& knob : knobs)
        if (knob.slider.isVisible())
        {
            const auto b = knob.slider.getBounds().toFloat();
            captions.push_back ({ knob.caption, height, { b.getX() - 10.0f, b.getBottom() - 2.0f, b.getWidth() + 20.0f, 14.0f } });
        }

    if (inputKnob.isVisible())
    {
        const auto b = inputKnob.getBounds().toFloat();
        captions.push_back ({ "INPUT", 9.5f, { b.getX() - 10.0f, b.getBottom() - 2.0f, b.getWidth() + 20.0f, 12.0f } });
    }
    return captions;
}

void BrakkorEditor::paintCaptions (juce::Graphics& g)
{
    // Each over its shadow, a pixel lower. Laying out a caption's glyphs costs the same whatever
    // the clip, and an animation frame's clip rarely meets one.
    for (const auto& caption : getCaptions())
    {
        if (! g.clipRegionIntersects (caption.box.expanded (4.0f).getSmallestIntegerContainer()))
            continue;
        g.setColour (black.withAlpha (0.6f));
        drawLabel (g, { caption.text, caption.height, caption.box.translated (0.0f, 1.0f) });
        g.setColour (cream.withAlpha (0.92f));
        drawLabel (g, caption);
    }
}

std::optional<Label> BrakkorEditor::getMakerLine() const
{
    const float width = (float) board.getWidth();
    if (headerCollapsed)
        return Label { makerLine, 8.0f, { 0.0f, collapsedMakerLineY, width, 12.0f } };
    if (view != frontView)
        return {};
    return Label { makerLine, 10.5f, { 0.0f, fangBase() + 12.0f, width, 16.0f } };
}

float BrakkorEditor::fangBase() const
{
    return (float) getTop() / 2.0f + 44.0f + (view != frontView ? 16.0f : 32.0f);
}

BrakkorEditor::TitleLayout BrakkorEditor::getTitleLayout() const
{
    const float width = (float) board.getWidth();
    const float topF = (float) getTop();
    if (headerCollapsed)
        return { 20.0f, collapsedTitleArea.withWidth (width) };
    // The effects view has the console's title.
    const bool console = view != frontView;
    return { console ? 30.0f : 52.0f, { 0.0f, console ? 36.0f : 26.0f, width, topF } };
}

std::vector<Label> BrakkorEditor::getLabels() const
{
    auto labels = getCaptions();
    if (const auto maker = getMakerLine())
        labels.push_back (*maker);
    if (view == consoleView)
        for (const auto& label : consoleLabels ((float) board.getWidth(), (float) getTop(), inputLabelY))
            labels.push_back (label);
    if (view == effectsView)
        for (auto label : effects->getLabels())
        {
            label.box += effects->getPosition().toFloat();
            labels.push_back (label);
        }
    return labels;
}

std::vector<Plate> BrakkorEditor::getPlates() const
{
    const float w = (float) board.getWidth(), t = (float) getTop();
    std::vector<Plate> plates;
    if (view == frontView)
        plates.push_back (frontPlate (w, t));
    else if (view == consoleView)
        for (const auto& plate : consoleBoards (w, t))
            plates.push_back (plate);
    else
        for (int i = 0; i < effects->getNumBoards(); ++i)
            plates.push_back ({ (effects->getBoardBounds (i) + effects->getPosition()).toFloat() });
    return plates;
}

juce::Rectangle<float> BrakkorEditor::getTitleBounds() const
{
    const auto layout = getTitleLayout();
    // The tube, 3 pixels wide, without its faint halos.
    return neonOutline ("BRAKKOR", layout.height, layout.area).getBounds().expanded (1.5f);
}

juce::Rectangle<int> BrakkorEditor::getTitleAnimatedArea() const
{
    // The red line under the top bar, the title glow down to top + 44, the neon title and its
    // fangs; the bar itself and its buttons lie above.
    return { 0, 42, board.getWidth(), getTop() + 47 - 42 };
}

juce::RectangleList<int> BrakkorEditor::getAnimatedAreas() const
{
    juce::RectangleList<int> areas (getTitleAnimatedArea());

    if (view == consoleView)
    {
        // Along the cables as far as their halos reach, and round each lamp.
        areas.add (consoleParts.haloAreas);
        for (const auto& lamp : consoleParts.lightAreas)
            areas.add (lamp);
    }
    else if (view == effectsView)
    {
        auto own = effects->getAnimatedAreas();
        own.offsetAll (effects->getPosition());
        areas.add (own);
    }
    return areas;
}

juce::RectangleList<int> BrakkorEditor::getViewFrameAreas()
{
    if (view == effectsView)
    {
        juce::RectangleList<int> areas (getTitleAnimatedArea());
        auto own = effects->getFrameAreas();
        own.offsetAll (effects->getPosition());
        areas.add (own);
        return areas;
    }
    if (view != consoleView)
        return getAnimatedAreas();

    prepareConsoleParts();
    auto& parts = consoleParts;
    juce::RectangleList<int> areas (getTitleAnimatedArea());

    // The halo holds the core; each is drawn from its alpha alone, a lamp from its two.
    const int halo = consoleHaloAlpha(), core = consoleCoreAlpha();
    if (halo != parts.haloAlpha)
        areas.add (parts.haloAreas);
    else if (core != parts.coreAlpha)
        areas.add (parts.coreAreas);
    parts.haloAlpha = halo;
    parts.coreAlpha = core;

    for (size_t i = 0; i < parts.lampLights.size(); ++i)
    {
        const int light = consoleLampLight (i);
        if (light != parts.lampLights[i])
            areas.add (parts.lightAreas[i]);
        parts.lampLights[i] = light;
    }
    return areas;
}

void BrakkorEditor::paintGrainAndFrame (juce::Graphics& g)
{
    // Over the controls on the title band, whose part of the band's pictures leaves it out.
    if (! composedThisPaint.isEmpty() && ! titleBandControlArea.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (titleBandControlArea);
        if (! g.isClipEmpty())
            paintGrainAndFrameLayers (g);
    }

    juce::Graphics::ScopedSaveState state (g);
    for (const auto& area : composedThisPaint)
        g.excludeClipRegion (area);
    if (g.isClipEmpty())
    {
        composedThisPaint.clear();
        return;
    }

    // As the panel below: an image drawn through a clip of areas far apart costs what the clip's
    // bounds hold, so each area takes the grain on its own, then whatever else the clip holds.
    const auto areas = getAnimatedAreas();
    auto pieces = areas;
    for (const auto& area : composedThisPaint)
        pieces.subtract (area);
    composedThisPaint.clear();
    // Below scale 0.8, as for the panel, in one pass: there the grain's copy is not exactly the
    // board's size times the scale, and a piece of it would not land on the whole copy's pixels.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() < 0.8f)
    {
        paintGrainAndFrameLayers (g);
        return;
    }
    for (const auto& piece : pieces)
    {
        juce::Graphics::ScopedSaveState pieceState (g);
        if (g.reduceClipRegion (piece))
            paintGrainAndFrameLayers (g);
    }
    for (const auto& area : areas)
        g.excludeClipRegion (area);
    if (! g.isClipEmpty())
        paintGrainAndFrameLayers (g);
}

void BrakkorEditor::paintGrainAndFrameLayers (juce::Graphics& g)
{
    if (grainImage.isValid())
        scaledGrain.draw (g, grainImage);

    // The frame's outline is one board-sized shape: drawn only where the clip meets its edges,
    // through that part of the clip alone.
    const auto bounds = board.getLocalBounds();
    juce::RectangleList<int> edges (bounds);
    edges.subtract (bounds.reduced (4));
    juce::Graphics::ScopedSaveState state (g);
    if (! g.reduceClipRegion (edges))
        return;
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.drawRect (bounds.toFloat(), 3.0f);
}

void BrakkorEditor::rebuildBackground()
{
    const int w = board.getWidth();
    const int h = board.getHeight();

    if (w <= 0 || h <= 0)
        return;

    staticLayer.reset();
    scaledGrain.reset();
    titleCache = {};
    titleBand.reset();
    titleBandControls.clear();
    titleBandControlArea.clear();

    backgroundImage = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (backgroundImage);
        PanelTexture::paintBackground (g, w, h, PanelTexture::loadPicture());
    }

    grainImage = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (grainImage);
        PanelTexture::paintGrain (g, w, h);
    }
}
