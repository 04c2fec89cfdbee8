/*
 * Produces the frames of a band of the board in which a glow changes strength under a title that
 * changes by steps. prepare() paints the band once without the glow and once with it at full
 * strength; stepFor() paints and caches what a title step adds. frame() then blends those stored
 * bytes into one kept output image, without painting the layers again for a new glow strength, and
 * records which pixels changed. prepare() has to come before frame(), which otherwise returns an
 * invalid image. The scalar, SSE2 and AVX2 paths use the same arithmetic and give the same bytes.
 */
#include "editor/TitleBand.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define BRAKKOR_TITLE_BAND_SSE2 1
#else
 #define BRAKKOR_TITLE_BAND_SSE2 0
#endif

// 32-byte lanes where the processor has them, chosen when the program runs (GCC and Clang).
#if BRAKKOR_TITLE_BAND_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define BRAKKOR_TITLE_BAND_AVX2 1
#else
 #define BRAKKOR_TITLE_BAND_AVX2 0
#endif

namespace
{
// The layers over a device-pixel area (from the board's origin), as the frame's pixel format.
juce::Image paintLayers (juce::Rectangle<int> area, float pixelScale, const TitleBand::Source& source,
                         float glowOpacity, int titleStep)
{
    // Starts transparent, so what the source leaves unpainted adds nothing.
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (image);
        // Scales first, then moves the area's corner to 0: at scale 2 with the area starting at x
        // = 6, board position 10 lands on 20 - 6 = 14.
        g.addTransform (juce::AffineTransform::scale (pixelScale).translated ((float) -area.getX(), (float) -area.getY()));
        source.paint (g, glowOpacity, titleStep);
    }
    return image.convertedToFormat (juce::Image::RGB);
}

// The bytes of a part of an image, row after row.
std::vector<std::uint8_t> bytesOf (const juce::Image& image, juce::Rectangle<int> part)
{
    // An image's lines may be padded; the copy is packed, so row y starts at y * rowBytes.
    const juce::Image::BitmapData data (image, part.getX(), part.getY(), part.getWidth(), part.getHeight());
    const int rowBytes = part.getWidth() * data.pixelStride;
    std::vector<std::uint8_t> bytes ((size_t) (rowBytes * part.getHeight()));
    for (int y = 0; y < part.getHeight(); ++y)
        std::copy_n (data.getLinePointer (y), rowBytes, bytes.data() + (size_t) (y * rowBytes));
    return bytes;
}

// The frame's bytes: the band's without the glow plus the glow's share at a strength out of 256,
// dimmed under the title by (256 - cover) / 256, in 16-bit lanes (the products' high halves); the
// share is the lit band's byte less the band's, times 128. They round down, as the renderer's
// blends do. Each function writes over the last frame's bytes and widens `changed` to the bytes
// (in steps of the lanes' width) that came out different.
std::int16_t highHalf (int a, int b) { return (std::int16_t) ((a * b) >> 16); }
// Clamps as the packus instructions do in the lane versions.
std::uint8_t toByte (int v) { return (std::uint8_t) (v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A byte range within one row, empty while end is not above begin. Adding joins the ranges, so
// unchanged bytes between two changed ones count as changed.
struct Changed
{
    int begin = std::numeric_limits<int>::max(), end = 0;
    void add (int b, int e) noexcept
    {
        begin = std::min (begin, b);
        end = std::max (end, e);
    }
};

// The pointers all refer to the same first byte. Where cover is null, base and band must point to
// the same bytes, since the lane versions then read band in place of base.
struct Bytes
{
    std::uint8_t* out;
    const std::uint8_t* base; // under the title: the step's band without the glow
    const std::uint8_t* band; // the band without the glow, and with it at full strength
    const std::uint8_t* lit;
    const std::uint8_t* cover; // null outside the title
};

// With lit 200 above band and strength 128, share is 25600 and 25600 * 256 >> 16 gives 100, half
// the glow. Under a cover of 128 that becomes 12800 * 256 >> 16 = 50.
std::uint8_t composeByte (const Bytes& b, int i, int strength)
{
    const int share = ((int) b.lit[i] - (int) b.band[i]) * 128;
    if (b.cover == nullptr)
        return toByte ((int) b.base[i] + highHalf (share, strength * 2));
    const int lit = highHalf (share, strength * 2) * 128;
    return toByte ((int) b.base[i] + highHalf (lit, (256 - (int) b.cover[i]) * 2));
}

// From byte `from` on; returns where the lanes stopped.
int composeTail (const Bytes& b, int from, int count, int strength, int offset, Changed& changed)
{
    for (int i = from; i < count; ++i)
        if (const auto value = composeByte (b, i, strength); b.out[i] != value)
        {
            b.out[i] = value;
            changed.add (offset + i, offset + i + 1);
        }
    return count;
}

#if BRAKKOR_TITLE_BAND_SSE2
// Handles whole groups of 16 bytes and returns how many bytes it did; the caller finishes the
// rest. Loads and stores are unaligned because a run can start at any pixel.
int composeSse2 (const Bytes& b, int count, int strength, int offset, Changed& changed)
{
    const auto twice = _mm_set1_epi16 ((short) (strength * 2));
    const auto zero = _mm_setzero_si128();
    // 512 less twice the cover is (256 - cover) * 2, the factor composeByte() uses.
    const auto full = _mm_set1_epi16 (512);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const auto band = _mm_loadu_si128 ((const __m128i*) (b.band + i));
        const auto lit = _mm_loadu_si128 ((const __m128i*) (b.lit + i));
        const auto base = b.cover == nullptr ? band : _mm_loadu_si128 ((const __m128i*) (b.base + i));
        const auto cover = b.cover == nullptr ? zero : _mm_loadu_si128 ((const __m128i*) (b.cover + i));
        const auto half = [&] (__m128i bandHalf, __m128i litHalf, __m128i baseHalf, __m128i coverHalf)
        {
            // The difference is at most 255 either way, and 255 * 128 = 32640 still fits a signed
            // 16-bit lane.
            const auto share = _mm_slli_epi16 (_mm_sub_epi16 (litHalf, bandHalf), 7);
            const auto added = _mm_mulhi_epi16 (share, twice);
            if (b.cover == nullptr)
                return _mm_add_epi16 (baseHalf, added);
            return _mm_add_epi16 (baseHalf, _mm_mulhi_epi16 (_mm_slli_epi16 (added, 7), _mm_sub_epi16 (full, _mm_slli_epi16 (coverHalf, 1))));
        };
        const auto low = half (_mm_unpacklo_epi8 (band, zero), _mm_unpacklo_epi8 (lit, zero), _mm_unpacklo_epi8 (base, zero), _mm_unpacklo_epi8 (cover, zero));
        const auto high = half (_mm_unpackhi_epi8 (band, zero), _mm_unpackhi_epi8 (lit, zero), _mm_unpackhi_epi8 (base, zero), _mm_unpackhi_epi8 (cover, zero));
        const auto value = _mm_packus_epi16 (low, high);
        // A group that came out the same is neither stored nor reported. If one byte differs, all
        // 16 are reported.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (value, _mm_loadu_si128 ((const __m128i*) (b.out + i)))) != 0xffff)
        {
            _mm_storeu_si128 ((__m128i*) (b.out + i), value);
            changed.add (offset + i, offset + i + 16);
        }
    }
    return i;
}
#endif

#if BRAKKOR_TITLE_BAND_AVX2
// The same in 32-byte lanes; unpacking and packing both work within each 16-byte half, so the
// bytes come back in their order.
__attribute__ ((target ("avx2"))) inline __m256i composeAvx2Half (__m256i band, __m256i lit, __m256i base, __m256i cover,
                                                                   __m256i twice, bool covered)
{
    const auto added = _mm256_mulhi_epi16 (_mm256_slli_epi16 (_mm256_sub_epi16 (lit, band), 7), twice);
    if (! covered)
        return _mm256_add_epi16 (base, added);
    return _mm256_add_epi16 (base, _mm256_mulhi_epi16 (_mm256_slli_epi16 (added, 7),
                                                       _mm256_sub_epi16 (_mm256_set1_epi16 (512), _mm256_slli_epi16 (cover, 1))));
}

__attribute__ ((target ("avx2"))) int composeAvx2 (const Bytes& b, int count, int strength, int offset, Changed& changed)
{
    const auto twice = _mm256_set1_epi16 ((short) (strength * 2));
    const auto zero = _mm256_setzero_si256();
    const bool covered = b.cover != nullptr;
    int i = 0;
    for (; i + 32 <= count; i += 32)
    {
        const auto band = _mm256_loadu_si256 ((const __m256i*) (b.band + i));
        const auto lit = _mm256_loadu_si256 ((const __m256i*) (b.lit + i));
        const auto base = covered ? _mm256_loadu_si256 ((const __m256i*) (b.base + i)) : band;
        const auto cover = covered ? _mm256_loadu_si256 ((const __m256i*) (b.cover + i)) : zero;
        const auto low = composeAvx2Half (_mm256_unpacklo_epi8 (band, zero), _mm256_unpacklo_epi8 (lit, zero),
                                          _mm256_unpacklo_epi8 (base, zero), _mm256_unpacklo_epi8 (cover, zero), twice, covered);
        const auto high = composeAvx2Half (_mm256_unpackhi_epi8 (band, zero), _mm256_unpackhi_epi8 (lit, zero),
                                           _mm256_unpackhi_epi8 (base, zero), _mm256_unpackhi_epi8 (cover, zero), twice, covered);
        const auto value = _mm256_packus_epi16 (low, high);
        // All 32 mask bits set read as -1, meaning the group is unchanged.
        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi8 (value, _mm256_loadu_si256 ((const __m256i*) (b.out + i)))) != -1)
        {
            _mm256_storeu_si256 ((__m256i*) (b.out + i), value);
            changed.add (offset + i, offset + i + 32);
        }
    }
    return i;
}

// The processor is asked once and the answer kept, as compose() runs up to three times a row.
bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}
#endif

// Shared by all bands. Turning it off leaves the SSE2 path in use.
bool wideLanesAllowed = true;

// 70 bytes go as 64 in AVX2 lanes and 6 in the tail; 20 bytes are too few for AVX2 and go as 16 in
// SSE2 lanes and 4 in the tail. composeSse2() counts from 0, so it runs only if nothing has been
// done yet.
void compose (const Bytes& b, int count, int strength, int offset, Changed& changed)
{
    int i = 0;
#if BRAKKOR_TITLE_BAND_AVX2
    if (wideLanesAllowed && processorHasAvx2())
        i = composeAvx2 (b, count, strength, offset, changed);
#endif
#if BRAKKOR_TITLE_BAND_SSE2
    if (i == 0)
        i = composeSse2 (b, count, strength, offset, changed);
#endif
    // The pointers and the offset move on together, so the reported positions stay relative to the
    // row.
    composeTail ({ b.out + i, b.base + i, b.band + i, b.lit + i, b.cover != nullptr ? b.cover + i : nullptr },
                 0, count - i, strength, offset + i, changed);
}
} // namespace

void TitleBand::reset()
{
    area = {};
    titleBox = {};
    pixelScale = 0.0f;
    base.clear();
    lit.clear();
    steps.clear();
    output = {};
    changedRows.clear();
    changed.clear();
    // A negative glow tells frame() that no frame has been made yet.
    lastGlow = -1;
    lastStep = -2;
}

// The scale is compared with a tolerance, so rounding in the caller's arithmetic does not force a
// new prepare().
bool TitleBand::isPreparedFor (juce::Rectangle<int> a, float scale) const
{
    return output.isValid() && a == area && std::abs (scale - pixelScale) < 1.0e-4f;
}

void TitleBand::prepare (juce::Rectangle<int> a, float scale, const Source& source)
{
    // With an empty area the output stays invalid after this, so isPreparedFor() remains false.
    reset();
    if (a.isEmpty())
        return;

    area = a;
    pixelScale = scale;
    // Both are painted at the same title step, so their difference is the glow alone.
    const auto without = paintLayers (area, pixelScale, source, 0.0f, -1);
    const auto full = paintLayers (area, pixelScale, source, 1.0f, -1);
    const juce::Rectangle<int> all (area.getWidth(), area.getHeight());
    base = bytesOf (without, all);
    lit = bytesOf (full, all);

    // Not cleared: the first frame sets each byte and reports the whole area.
    output = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    rowBytes = area.getWidth() * juce::Image::BitmapData (output, juce::Image::BitmapData::readOnly).pixelStride;
}

// The reference points into the cache and holds until a later call clears it.
const TitleBand::Step& TitleBand::stepFor (int titleStep, const Source& source)
{
    if (auto found = steps.find (titleStep); found != steps.end())
        return found->second;

    // A handful of steps recur (the shimmer and the bursts); the rest are let go now and then.
    if (steps.size() >= 48)
        steps.clear();

    // The title's place is known once a step was painted; later steps paint just that.
    const bool boxKnown = ! steps.empty();
    // The title did not meet the band, so there is nothing to store; frame() composes whole rows
    // and does not read the step.
    if (boxKnown && titleBox.isEmpty())
        return steps.emplace (titleStep, Step {}).first->second;
    const auto painted = paintLayers (boxKnown ? titleBox + area.getPosition() : area, pixelScale, source, 0.0f, titleStep);
    const auto [title, titleArea] = source.title (titleStep);
    // titleBox is relative to the band and clipped to it, whereas titleArea is in the board's
    // device pixels.
    const auto box = (titleArea - area.getPosition()).getIntersection ({ area.getWidth(), area.getHeight() });
    // The cached steps were cut to the old box and no longer fit. With the cache empty the second
    // call paints the whole area, so it does not come back here.
    if (boxKnown && box != titleBox)
    {
        steps.clear();
        return stepFor (titleStep, source);
    }
    titleBox = box;

    Step step;
    // The first painting covers the whole band and the box is cut out of it; later ones are just
    // the box.
    step.base = bytesOf (painted, boxKnown ? juce::Rectangle<int> (titleBox.getWidth(), titleBox.getHeight()) : titleBox);
    // Filled with zeros, which let the full glow through where the title has no pixel.
    step.cover.resize (step.base.size());
    if (title.isValid() && ! titleBox.isEmpty())
    {
        const juce::Image::BitmapData pixels (title, juce::Image::BitmapData::readOnly);
        const int bytesPerPixel = (int) (step.base.size() / (size_t) (titleBox.getWidth() * titleBox.getHeight()));
        for (int y = 0; y < titleBox.getHeight(); ++y)
            for (int x = 0; x < titleBox.getWidth(); ++x)
            {
                // From the box to the band, to the board, to the title's own image. If the title
                // starts 5 pixels left of the band, box column 0 reads title column 5.
                const int tx = x + titleBox.getX() + area.getX() - titleArea.getX();
                const int ty = y + titleBox.getY() + area.getY() - titleArea.getY();
                const auto alpha = (tx >= 0 && ty >= 0 && tx < title.getWidth() && ty < title.getHeight())
                                       ? pixels.getPixelColour (tx, ty).getAlpha() : (std::uint8_t) 0;
                // The alpha is repeated for each byte of the pixel, so that cover and colour share
                // one index.
                std::fill_n (step.cover.data() + (size_t) ((y * titleBox.getWidth() + x) * bytesPerPixel), bytesPerPixel, alpha);
            }
    }
    return steps.emplace (titleStep, std::move (step)).first->second;
}

const juce::Image& TitleBand::frame (int glowAlpha, int titleStep, const Source& source)
{
    // Cleared before the early return, so a repeated frame reports no change.
    changed.clear();
    if (! output.isValid() || (glowAlpha == lastGlow && titleStep == lastStep))
        return output;

    // Has to come before titleBox is read below, since it can move the box.
    const auto& step = stepFor (titleStep, source);
    const bool first = lastGlow < 0;
    lastGlow = glowAlpha;
    lastStep = titleStep;

    // The renderer scales an image's pixels by (alpha + 1) / 256 and what lies under them by
    // (256 - cover) / 256.
    const int strength = glowAlpha > 0 ? glowAlpha + 1 : 0;
    const int bytesPerPixel = rowBytes / juce::jmax (1, area.getWidth());
    const int boxStart = titleBox.getX() * bytesPerPixel;
    const int boxEnd = titleBox.getRight() * bytesPerPixel;
    const int boxRowBytes = titleBox.getWidth() * bytesPerPixel;

    changedRows.assign ((size_t) area.getHeight(), {});
    juce::Image::BitmapData out (output, juce::Image::BitmapData::readWrite);
    // The whole band is composed each time, so a place the title has left gets its background
    // back.
    for (int y = 0; y < area.getHeight(); ++y)
    {
        auto* line = out.getLinePointer (y);
        const auto* b = base.data() + (size_t) (y * rowBytes);
        const auto* l = lit.data() + (size_t) (y * rowBytes);
        Changed bytes;
        if (y < titleBox.getY() || y >= titleBox.getBottom() || titleBox.isEmpty())
        {
            compose ({ line, b, b, l, nullptr }, rowBytes, strength, 0, bytes);
        }
        else
        {
            // A row through the title is three runs: left of the box, the box with its cover, and
            // right of it. They share one range in row bytes.
            compose ({ line, b, b, l, nullptr }, boxStart, strength, 0, bytes);
            const auto row = (size_t) ((y - titleBox.getY()) * boxRowBytes);
            compose ({ line + boxStart, step.base.data() + row, b + boxStart, l + boxStart, step.cover.data() + row },
                     boxRowBytes, strength, boxStart, bytes);
            compose ({ line + boxEnd, b + boxEnd, b + boxEnd, l + boxEnd, nullptr }, rowBytes - boxEnd, strength, boxEnd, bytes);
        }
        // Rounded outwards to whole pixels: with 3 bytes a pixel, bytes 4 up to 8 become pixels 1
        // up to 3.
        if (bytes.end > bytes.begin)
            changedRows[(size_t) y] = { bytes.begin / bytesPerPixel, (bytes.end + bytesPerPixel - 1) / bytesPerPixel };
    }

    // The output held no earlier frame, so comparing with it says nothing about what is on screen.
    if (first)
        changed.add (area);
    else
        collectChanged();
    return output;
}

void TitleBand::collectChanged()
{
    // Every rectangle costs the window system a blit and the renderer a pass of its own, so the
    // rows are gathered into a few, each at most a quarter larger than the spans it holds.
    constexpr int mostRectangles = 6;
    // held counts the pixels of the row spans put into the box, which the box's area is measured
    // against.
    struct Gathered
    {
        juce::Rectangle<int> box;
        int held = 0;
    };
    std::vector<Gathered> gathered;
    for (int y = 0; y < (int) changedRows.size(); ++y)
    {
        const auto span = changedRows[(size_t) y];
        if (span.isEmpty())
            continue;
        const juce::Rectangle<int> row (span.getStart(), y, span.getLength(), 1);
        if (! gathered.empty())
        {
            auto& last = gathered.back();
            const auto joined = last.box.getUnion (row);
            // Spans of 40 and 50 from the same left edge fill a box of 100: 400 <= 450, so they
            // join. Spans of 20 and 50 do not: 400 > 350. Empty rows in between enlarge the box
            // and count against joining.
            if ((juce::int64) joined.getWidth() * joined.getHeight() * 4 <= (juce::int64) (last.held + row.getWidth()) * 5)
            {
                last.box = joined;
                last.held += row.getWidth();
                continue;
            }
        }
        gathered.push_back ({ row, row.getWidth() });
    }

    // Beyond that, the neighbours whose joining adds the least area are joined.
    const auto areaOf = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };
    // Each pass removes one box, and the limit of a quarter no longer applies. The boxes run from
    // top to bottom, so joining neighbours keeps them from overlapping.
    while (gathered.size() > (size_t) mostRectangles)
    {
        size_t best = 0;
        juce::int64 bestCost = std::numeric_limits<juce::int64>::max();
        for (size_t i = 0; i + 1 < gathered.size(); ++i)
        {
            const auto cost = areaOf (gathered[i].box.getUnion (gathered[i + 1].box)) - areaOf (gathered[i].box) - areaOf (gathered[i + 1].box);
            if (cost < bestCost)
            {
                bestCost = cost;
                best = i;
            }
        }
        gathered[best].box = gathered[best].box.getUnion (gathered[best + 1].box);
        gathered[best].held += gathered[best + 1].held;
        gathered.erase (gathered.begin() + (std::ptrdiff_t) best + 1);
    }

    // Back from the band's coordinates to the board's device pixels.
    for (const auto& g : gathered)
        changed.addWithoutMerging (g.box + area.getPosition());
}

// Takes effect for all bands from their next composed frame.
void TitleBand::allowWideLanes (bool allowed) { wideLanesAllowed = allowed; }
