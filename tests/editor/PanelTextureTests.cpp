/*
 * Checks the panel's two procedural layers, the background and the grain, for their size,
 * repeatability and strength. They are painted both straight into images through PanelTexture and
 * through whole editors, whose cached images an EditorInspector hands out. A renderer that counts
 * specks while it paints lets a test compare the draws with a juce::Random started from the same
 * seed, so a changed seed, density or draw order fails here.
 */
#include "EditorTestSupport.h"
#include "editor/PanelTexture.h"
#include "engine/ExactCompare.h"

#include <optional>

namespace
{
// Counts the single-pixel fills (the specks) that a painting makes, and notes the first one.
class SpeckCountingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    using juce::LowLevelGraphicsSoftwareRenderer::fillRect;

    // Only fills of exactly 1 by 1 count, so fills of other sizes don't disturb the tally. Each
    // fill is still passed on to the base class, which does the actual painting.
    void fillRect (const juce::Rectangle<float>& r) override
    {
        if (exact::equal (r.getWidth(), 1.0f) && exact::equal (r.getHeight(), 1.0f))
        {
            if (! first)
                first = r.getPosition();
            ++specks;
        }
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    int specks = 0;
    std::optional<juce::Point<float>> first;
};

juce::Image renderBackground (int w, int h, const juce::Image& picture)
{
    // The image starts fully transparent, so the alpha check in the picture test would reveal a
    // pixel the painting left uncovered.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    PanelTexture::paintBackground (g, w, h, picture);
    return image;
}
} // namespace

TEST (PanelTexture, EmbeddedPictureDecodes)
{
    const auto picture = PanelTexture::loadPicture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1400);
    EXPECT_EQ (picture.getHeight(), 933);
}

TEST (PanelTexture, SpeckCountsAndOrderOfDraws)
{
    struct Case
    {
        int w, h, backgroundSpecks, grainSpecks;
    };

    // The counts follow the area in whole numbers: 420 * 426 = 178920 gives 178920 / 40 = 4473 and
    // 178920 / 24 = 7455. At 3 by 3 the area of 9 rounds down to no specks at all.
    for (const auto& c : { Case { 420, 426, 4473, 7455 }, Case { 600, 532, 7980, 13300 }, Case { 3, 3, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);

        SpeckCountingRenderer background (image);
        {
            juce::Graphics g (background);
            PanelTexture::paintBackground (g, c.w, c.h, PanelTexture::loadPicture());
        }
        EXPECT_EQ (background.specks, c.backgroundSpecks);

        // A fresh renderer starts again at zero specks and no first position, though it paints
        // over the same image.
        SpeckCountingRenderer grain (image);
        {
            juce::Graphics g (grain);
            PanelTexture::paintGrain (g, c.w, c.h);
        }
        EXPECT_EQ (grain.specks, c.grainSpecks);

        // Without specks there is no first position, and the assertions below would end the test.
        if (c.backgroundSpecks == 0)
            continue;

        // Background specks draw strength, y, x; grain specks light-or-dark, strength, y, x.
        juce::Random r (7767);
        // The strength is drawn and dropped only to move the generator on; y must then be drawn
        // before x, or the two positions swap their random values.
        r.nextFloat();
        const float by = r.nextFloat() * (float) c.h;
        const float bx = r.nextFloat() * (float) c.w;
        ASSERT_TRUE (background.first);
        EXPECT_FLOAT_EQ (background.first->x, bx);
        EXPECT_FLOAT_EQ (background.first->y, by);

        juce::Random q (27166);
        q.nextBool();
        q.nextFloat();
        const float gy = q.nextFloat() * (float) c.h;
        const float gx = q.nextFloat() * (float) c.w;
        ASSERT_TRUE (grain.first);
        EXPECT_FLOAT_EQ (grain.first->x, gx);
        EXPECT_FLOAT_EQ (grain.first->y, gy);
    }
}

TEST (PanelTexture, FixedSeedsGiveTheSameImagesEveryTime)
{
    BrakkorProcessor processor;
    BrakkorEditor first (processor);
    BrakkorEditor second (processor);
    EditorInspector a (first), b (second);

    EXPECT_TRUE (imagesEqual (a.backgroundImage(), b.backgroundImage()));
    EXPECT_TRUE (imagesEqual (a.grainImage(), b.grainImage()));

    // Rebuilt for every layout: other size in the console view, the same again on the way back.
    const auto frontBackground = a.backgroundImage().createCopy();
    // Copies of a juce::Image share their pixels, so the deep copy taken above stays as it was
    // whatever the editor does to its own image.
    first.setView (BrakkorEditor::consoleView);
    EXPECT_EQ (a.backgroundImage().getBounds(), juce::Rectangle<int> (600, 532));
    EXPECT_EQ (a.grainImage().getBounds(), juce::Rectangle<int> (600, 532));
    first.setView (BrakkorEditor::frontView);
    EXPECT_TRUE (imagesEqual (a.backgroundImage(), frontBackground));
}

TEST (PanelTexture, PictureShowsFaintlyAndIsOptional)
{
    const auto withPicture = renderBackground (420, 426, PanelTexture::loadPicture());
    const auto without = renderBackground (420, 426, {});

    EXPECT_FALSE (imagesEqual (withPicture, without));

    // Both are opaque all over, and the picture's contrast shows through as local variation.
    auto spread = [] (const juce::Image& image)
    {
        float lo = 1.0f, hi = 0.0f;
        for (int x = 150; x < 270; ++x)
        {
            const auto c = image.getPixelAt (x, 200);
            // An ASSERT would not compile here, as it returns void from a lambda that returns a
            // float.
            EXPECT_EQ (c.getAlpha(), 255);
            lo = juce::jmin (lo, c.getBrightness());
            hi = juce::jmax (hi, c.getBrightness());
        }
        return hi - lo;
    };
    // Brightness runs from 0 to 1, so the margin of 0.03 is about 8 of 255 levels.
    EXPECT_GT (spread (withPicture), spread (without) + 0.03f);
}

TEST (PanelTexture, GrainIsFaintAndMostlyTransparent)
{
    juce::Image grain (juce::Image::ARGB, 420, 426, true);
    {
        juce::Graphics g (grain);
        PanelTexture::paintGrain (g, 420, 426);
    }

    int covered = 0, strongest = 0;
    for (int y = 0; y < grain.getHeight(); ++y)
        for (int x = 0; x < grain.getWidth(); ++x)
        {
            const int alpha = grain.getPixelAt (x, y).getAlpha();
            strongest = juce::jmax (strongest, alpha);
            covered += alpha > 0 ? 1 : 0;
        }

    // One speck reaches about 0.05 * 255 = 13, so 40 leaves room for three on one pixel.
    EXPECT_LE (strongest, 40); // at most 0.05 a speck; only a few overlap
    EXPECT_GT (covered, 7455);           // each speck lands across up to four pixels
    // Four pixels for each of 7455 specks make 29820 at most, half the limit of 59640.
    EXPECT_LT (covered, 420 * 426 / 3);
}
