#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <optional>

// The oversampling settings: a factor while playing, one for offline renders (a host's bounce)
// and the filters that bring the signal up and down. They are not host parameters, so that no
// automation can change the latency in the middle of a song; the saved state carries them as
// its "QUALITY" child.
namespace quality
{
enum class Filters
{
    linearPhase, // every frequency delayed alike; the longer latency
    lowLatency   // the framework's polyphase IIR half-band filters
};

struct Settings
{
    int playing = 1; // 1, 2, 4 or 8
    int offline = 0; // 0: the same as while playing; else 1, 2, 4 or 8
    Filters filters = Filters::linearPhase;

    int offlineFactor() const noexcept { return offline == 0 ? playing : offline; }
    bool operator== (const Settings& other) const noexcept
    {
        return playing == other.playing && offline == other.offline && filters == other.filters;
    }
    bool operator!= (const Settings& other) const noexcept { return ! operator== (other); }
};

bool isSupportedFactor (int factor) noexcept;

// The texts of the saved state and the command line: "linear phase", "low latency".
juce::String filtersName (Filters);
std::optional<Filters> filtersFromName (const juce::String&);

inline const juce::Identifier stateType { "QUALITY" };

// The saved state's child, or an invalid tree for the defaults (which are not written).
juce::ValueTree toTree (const Settings&);

// Settings from a saved state's child (an invalid tree gives the defaults). Each attribute that
// holds no valid value leaves its setting at the default.
Settings fromTree (const juce::ValueTree&);
} // namespace quality
