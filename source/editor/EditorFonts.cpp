/*
 * Turns the embedded font data into one shared typeface, created by the first makeFont call, with
 * a bold default font as the fallback when there is no typeface.
 */
#include "editor/EditorFonts.h"

#include <juce_events/juce_events.h>

#include "BrakkorAssets.h"

namespace
{
// Created on first use and released when the framework shuts down, not at static destruction.
class PanelTypeface : public juce::DeletedAtShutdown
{
public:
    PanelTypeface()
        : typeface (juce::Typeface::createSystemTypefaceFor (BrakkorAssets::PanelFont_ttf,
                                                             (size_t) BrakkorAssets::PanelFont_ttfSize))
    {
    }

    // Resets the static instance pointer, which would otherwise still point at the deleted object.
    ~PanelTypeface() override { clearSingletonInstance(); }

    juce::Typeface::Ptr typeface;

    // This variant creates the instance without a lock, so makeFont must stay on one thread.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PanelTypeface)
};

JUCE_IMPLEMENT_SINGLETON (PanelTypeface)
} // namespace

juce::Font makeFont (float height)
{
    const auto& typeface = PanelTypeface::getInstance()->typeface;

   #if JUCE_MAJOR_VERSION >= 8
    if (typeface != nullptr)
        return juce::Font (juce::FontOptions (typeface).withHeight (height));
    return juce::Font (juce::FontOptions (height, juce::Font::bold));
   #else
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, juce::Font::bold);
   #endif
}
