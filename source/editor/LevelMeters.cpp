/*
 * Turns two polled audio levels into falling bars, peak-hold marks and clip lamps. Each refresh()
 * derives the next Shown from the previous one and the new readings, stores it, and asks for a
 * repaint if something moved; paint() draws from that stored state alone. Bar geometry comes from
 * barArea(), on which the lamps, the dB scale and the click test all rely, so a layout change
 * belongs there.
 */
#include "editor/LevelMeters.h"

#include "editor/PanelLook.h"
#include "processor/LevelMeter.h"

#include <cmath>

using namespace EditorPalette;

namespace
{
// About 0.87 dB a tick at 30 Hz, so a bar at 0 dB takes some 2.3 s to reach the -60 dB floor.
constexpr float fallDbPerSecond = 26.0f;
// The fall uses this fixed step, not measured time, so it has to match the rate passed to
// startTimerHz().
constexpr double frameSeconds = 1.0 / 30.0;
// A meter whose audio has stopped (no block for a third of a second) shows silence.
constexpr int staleTicks = 10;
constexpr float lampSize = 6.0f;
constexpr float gap = 16.0f; // between the input and the output meter

bool differs (float a, float b) { return std::abs (a - b) >= 0.05f; }
} // namespace

// Only pointers are kept, so both meters must outlive this component.
LevelMeters::LevelMeters (LevelMeter& in, LevelMeter& out)
{
    sides[input].meter = &in;
    sides[output].meter = &out;
    setOpaque (false);
    startTimerHz (30);
}

LevelMeters::~LevelMeters() { stopTimer(); }

void LevelMeters::refresh()
{
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    bool moved = false;
    for (auto& side : sides)
    {
        auto& m = *side.meter;
        const auto blocks = m.getBlockCount();
        // Counts the ticks in a row without a new block; a single new block sets it back to zero.
        side.quietTicks = blocks == side.lastBlocks ? side.quietTicks + 1 : 0;
        side.lastBlocks = blocks;
        const bool stale = side.quietTicks >= staleTicks;

        const float peakDb = LevelMeter::toDb (m.takePeak());
        // Staleness overrides the RMS only; the peak bar and the hold mark still go down through
        // their own fall below.
        const float rmsDb = stale ? -100.0f : LevelMeter::toDb (m.getRms());

        Shown next = side.shown;
        next.rmsDb = rmsDb;
        // The peak bar jumps up and falls back at a steady rate.
        next.peakDb = std::max (peakDb, std::max (side.shown.peakDb - fallDbPerSecond * (float) frameSeconds, -100.0f));
        // A peak level with the mark or above it moves the mark and restarts the hold time. Once
        // that time is over the mark falls like the bar but stops at it: with the mark at -6 dB
        // and the bar at -20 dB, the next tick gives -6.87 dB.
        if (peakDb >= side.shown.holdDb || now >= side.holdUntil)
        {
            if (peakDb >= side.shown.holdDb)
            {
                next.holdDb = peakDb;
                side.holdUntil = now + holdSeconds;
            }
            else
            {
                next.holdDb = std::max (next.peakDb, side.shown.holdDb - fallDbPerSecond * (float) frameSeconds);
            }
        }
        next.clipped = m.isClipped();

        moved = moved || differs (next.rmsDb, side.shown.rmsDb) || differs (next.peakDb, side.shown.peakDb)
                || differs (next.holdDb, side.shown.holdDb) || next.clipped != side.shown.clipped;
        side.shown = next;
    }
    if (moved)
        repaint();
}

juce::Rectangle<float> LevelMeters::barArea (Side side) const
{
    // Stacked (the input above) when there is height for two bars, else side by side.
    auto r = getLocalBounds().toFloat();
    juce::Rectangle<float> area;
    // Two lamps' height, 12 px, is the limit for stacking. At a height of 14 the bars are 6 px
    // each with 2 px between them; below 12 each side gets half the width left after the gap.
    if (r.getHeight() >= 2.0f * lampSize)
    {
        const float half = (r.getHeight() - 2.0f) * 0.5f;
        area = side == input ? r.withHeight (half) : r.withTop (r.getBottom() - half);
    }
    else
    {
        const float half = (r.getWidth() - gap) * 0.5f;
        area = side == input ? r.withWidth (half) : r.withLeft (r.getRight() - half);
    }
    // Leaves room at the right end for the lamp and the 3 px before it, which lampArea() fills.
    return area.withTrimmedRight (lampSize + 3.0f);
}

juce::Rectangle<float> LevelMeters::lampArea (Side side) const
{
    const auto bar = barArea (side);
    const float size = std::min (lampSize, bar.getHeight());
    return { bar.getRight() + 3.0f, bar.getCentreY() - size * 0.5f, size, size };
}

float LevelMeters::xFor (Side side, float db) const
{
    const auto bar = barArea (side);
    // Linear in dB: -30 gives 0.5, the middle of the bar. The clamp keeps -100 at the left edge
    // and levels above 0 dB at the right.
    const float t = juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb);
    return bar.getX() + t * bar.getWidth();
}

void LevelMeters::paint (juce::Graphics& g)
{
    for (const auto side : { input, output })
    {
        const auto& s = sides[side].shown;
        const auto bar = barArea (side);
        g.setColour (juce::Colour (0xff0c0908));
        g.fillRoundedRectangle (bar, 1.5f);

        const auto upTo = [&] (float db) { return bar.withRight (xFor (side, db)); };
        // The fainter peak goes first so that the RMS bar covers its lower part; at the floor or
        // below nothing is drawn.
        if (s.peakDb > floorDb)
        {
            g.setColour (accentRed.withAlpha (0.4f));
            g.fillRect (upTo (s.peakDb).reduced (0.0f, 0.5f));
        }
        if (s.rmsDb > floorDb)
        {
            g.setColour (accentRed);
            g.fillRect (upTo (s.rmsDb).reduced (0.0f, 1.0f));
        }
        if (s.holdDb > floorDb)
        {
            g.setColour (pale.withAlpha (0.85f));
            const float x = xFor (side, s.holdDb);
            g.fillRect (juce::Rectangle<float> (x - 1.0f, bar.getY(), 1.5f, bar.getHeight()));
        }
        // Ticks every 12 dB, so that a level can be read off the bar.
        g.setColour (cream.withAlpha (0.25f));
        for (float db = floorDb + 12.0f; db < 0.0f; db += 12.0f)
            g.fillRect (juce::Rectangle<float> (xFor (side, db), bar.getY(), 0.6f, bar.getHeight()));

        const auto lamp = lampArea (side);
        if (s.clipped)
        {
            g.setColour (accentRed.withAlpha (0.35f));
            g.fillEllipse (lamp.expanded (1.0f));
            g.setColour (juce::Colour (0xffff5a6a));
            g.fillEllipse (lamp);
        }
        else
        {
            g.setColour (juce::Colour (0xff2a1416));
            g.fillEllipse (lamp);
        }
    }
}

void LevelMeters::mouseDown (const juce::MouseEvent& e)
{
    // A click on a side (its lamp or its bar) puts its clip lamp out.
    const auto side = barArea (output).getY() > barArea (input).getY() ? (e.position.y < (float) getHeight() * 0.5f ? input : output)
                                                                       : (e.position.x < (float) getWidth() * 0.5f ? input : output);
    // Clear before refreshing, so that the lamp's new state is picked up now and not at the next
    // tick.
    sides[side].meter->clearClip();
    refresh();
}
