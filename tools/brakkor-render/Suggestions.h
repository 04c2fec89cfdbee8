#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

// "Did you mean" for names the user mistyped: option names, parameter ids, preset names.
// Each candidate is a text to compare with and the name to suggest for it (a parameter's display
// name suggests its id).
using SuggestionCandidates = std::vector<std::pair<juce::String, juce::String>>;

// The suggestions nearest to `typed` (case-insensitive edit distance), or none when even the
// nearest is too far off to be a slip: " (did you mean 'dirt'?)", or "" when there is none.
juce::String didYouMean (const juce::String& typed, const SuggestionCandidates& candidates);

// Case-insensitive edit distance (insertions, deletions, substitutions, swaps of neighbours).
int editDistance (const juce::String& a, const juce::String& b);
