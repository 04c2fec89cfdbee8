/*
 * Converts the oversampling settings to and from the saved state's child, each value written as
 * text. Reading starts from the defaults and replaces a setting only when its text is exactly one
 * that writing could have produced.
 */
#include "processor/QualitySettings.h"

namespace quality
{
namespace
{
const juce::Identifier playingId { "playing" }, offlineId { "offline" }, filtersId { "filters" };
constexpr const char* sameName = "same";

// A factor written as its digits alone ("4"); anything else ("4.0", " 4", "16") is refused.
std::optional<int> factorFromText (const juce::String& text)
{
    // Comparing with the written form is what makes this strict; getIntValue() would read "4x" as
    // 4.
    for (int factor : { 1, 2, 4, 8 })
        if (text == juce::String (factor))
            return factor;
    return std::nullopt;
}
} // namespace

bool isSupportedFactor (int f) noexcept { return f == 1 || f == 2 || f == 4 || f == 8; }

juce::String filtersName (Filters f) { return f == Filters::lowLatency ? "low latency" : "linear phase"; }

std::optional<Filters> filtersFromName (const juce::String& name)
{
    // A further filter kind must be added to this list and to filtersName(), which calls
    // everything but lowLatency "linear phase".
    for (auto f : { Filters::linearPhase, Filters::lowLatency })
        if (name == filtersName (f))
            return f;
    return std::nullopt;
}

juce::ValueTree toTree (const Settings& s)
{
    // A state without the child therefore means "the defaults", so changing a default in Settings
    // changes how those states are read.
    if (s == Settings {})
        return {};
    juce::ValueTree tree (stateType);
    tree.setProperty (playingId, juce::String (s.playing), nullptr);
    tree.setProperty (offlineId, s.offline == 0 ? juce::String (sameName) : juce::String (s.offline), nullptr);
    tree.setProperty (filtersId, filtersName (s.filters), nullptr);
    return tree;
}

Settings fromTree (const juce::ValueTree& tree)
{
    Settings s;
    if (! tree.isValid())
        return s;
    if (const auto playing = factorFromText (tree.getProperty (playingId).toString()))
        s.playing = *playing;
    // "same" needs no case of its own: it is no factor, so offline stays at its default 0, which
    // means the same as while playing.
    const auto offline = tree.getProperty (offlineId).toString();
    if (const auto factor = factorFromText (offline))
        s.offline = *factor;
    if (const auto filters = filtersFromName (tree.getProperty (filtersId).toString()))
        s.filters = *filters;
    return s;
}
} // namespace quality
