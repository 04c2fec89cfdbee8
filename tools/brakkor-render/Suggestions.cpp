/*
 * Turns a mistyped name into a hint naming the closest candidates, with a leading space so it can
 * follow other text. didYouMean scores each candidate with editDistance, drops those too far off
 * and keeps ties for the smallest distance.
 */
#include "Suggestions.h"

#include "Options.h"

#include <algorithm>

int editDistance (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    const int n = x.length(), m = y.length();

    // Three rows of the optimal-string-alignment table: the swap looks two rows back.
    std::vector<int> before (size_t (m + 1)), previous (size_t (m + 1)), current (size_t (m + 1));
    for (int j = 0; j <= m; ++j)
        previous[(size_t) j] = j;

    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            int d = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, previous[(size_t) j - 1] + cost });
            // "drit" against "dirt": at i = 3, j = 3 the last two letters are crossed, so the cost
            // is before[1] + 1 = 1 instead of two substitutions.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d = std::min (d, before[(size_t) j - 2] + 1);
            current[(size_t) j] = d;
        }
        // Rotates the rows: the finished one becomes previous, and the oldest is reused as current
        // and overwritten.
        std::swap (before, previous);
        std::swap (previous, current);
    }
    return previous[(size_t) m];
}

juce::String didYouMean (const juce::String& typed, const SuggestionCandidates& candidates)
{
    int best = std::numeric_limits<int>::max();
    juce::StringArray nearest;

    for (const auto& [text, suggestion] : candidates)
    {
        // A slip is about one wrong letter in three; more than that is another word.
        const int distance = editDistance (typed, text);
        // A 4-letter candidate allows 1 edit, a 9-letter one 3.
        if (distance > std::max (1, text.length() / 3))
            continue;
        if (distance < best)
        {
            best = distance;
            nearest.clear();
        }
        if (distance == best)
            nearest.addIfNotAlreadyThere (suggestion);
    }

    if (nearest.isEmpty())
        return {};

    juce::StringArray shown;
    for (const auto& name : nearest)
        shown.add (quoted (name));
    return " (did you mean " + shown.joinIntoString (" or ") + "?)";
}
