/*
 * Compares the README's controls table with the processor's parameters, in both directions. The
 * table is parsed into rows keyed by parameter id; then each parameter looks up its row and checks
 * the name, range and default, and finally each row's id must belong to a parameter. How a range
 * and a default are written depends on whether the parameter is a choice, a switch or a number.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"

#include <map>
#include <sstream>

// The README's controls table is what players read to learn every setting: it must name each
// parameter the processor has, with its range and default, and nothing that is gone.
namespace
{
// The trimmed text of a row's first, third and fourth cells; the id from the second is the map's
// key.
struct ControlsRow
{
    juce::String name, range, defaultValue;
};

juce::StringArray cellsOf (const juce::String& line)
{
    juce::StringArray cells;
    // The outer bars go first, or they would add empty cells at both ends and shift the indices.
    // "| Mix | `mix` | 0 to 100 | 100 |" gives four cells; a bar inside a cell would split it.
    cells.addTokens (line.trim().trimCharactersAtStart ("|").trimCharactersAtEnd ("|"), "|", {});
    cells.trim();
    return cells;
}

// Rows of the "## The controls" section whose second cell is a backticked id.
std::map<juce::String, ControlsRow> readControlsTable (const juce::File& readme)
{
    juce::StringArray lines;
    readme.readLines (lines);

    std::map<juce::String, ControlsRow> rows;
    bool inSection = false;
    for (const auto& line : lines)
    {
        // A heading of whatever level ends the section, so a sub-heading inside it would hide the
        // rows that follow.
        if (line.startsWith ("#"))
            inSection = line.trim() == "## The controls";
        if (! inSection || ! line.startsWith ("|"))
            continue;

        // The header and the dashed line below it drop out here, as their second cells are not in
        // backticks.
        const auto cells = cellsOf (line);
        if (cells.size() < 4 || ! cells[1].startsWith ("`") || ! cells[1].endsWith ("`"))
            continue;

        const auto id = cells[1].substring (1, cells[1].length() - 1);
        EXPECT_EQ (rows.count (id), 0u) << "two rows for " << id;
        // After a duplicate the later row wins, but the test has failed already.
        rows[id] = { cells[0], cells[2], cells[3] };
    }
    return rows;
}

// Stream formatting drops trailing zeros, so 100.0f becomes "100" and 0.5f stays "0.5", as a
// person would write them in the table.
juce::String plain (float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}
} // namespace

TEST (ControlsTable, ReadmeHasOneRowForEveryParameterWithItsRangeAndDefault)
{
    const auto rows = readControlsTable (juce::File (BRAKKOR_SOURCE_DIR "/README.md"));
    ASSERT_FALSE (rows.empty()) << "no controls table found under \"## The controls\"";

    BrakkorProcessor processor;
    juce::StringArray ids;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        ids.add (id);
        SCOPED_TRACE (id);

        const auto found = rows.find (id);
        if (found == rows.end())
        {
            // Noted without stopping, so that one run names all the missing rows.
            ADD_FAILURE() << "the README's controls table has no row for " << id;
            continue;
        }
        const auto& row = found->second;
        EXPECT_EQ (row.name, ranged->getName (100));

        // The default is stored as 0 to 1; this turns it into the setting's own units, or the
        // index of a choice.
        const auto defaultPlain = ranged->convertFrom0to1 (ranged->getDefaultValue());
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            EXPECT_EQ (row.range, choice->choices.joinIntoString (", "));
            EXPECT_EQ (row.defaultValue, choice->choices[juce::roundToInt (defaultPlain)]);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
        {
            EXPECT_EQ (row.range, "off / on");
            EXPECT_EQ (row.defaultValue, defaultPlain >= 0.5f ? "on" : "off");
        }
        else
        {
            const auto& range = ranged->getNormalisableRange();
            // Only the start is compared, so a unit may follow, as in "0 to 100 %".
            EXPECT_TRUE (row.range.startsWith (plain (range.start) + " to " + plain (range.end)))
                << "range cell " << row.range;
            EXPECT_NEAR (row.defaultValue.getFloatValue(), defaultPlain, 1.0e-4f)
                << "default cell " << row.defaultValue;
        }
    }

    for (const auto& [id, row] : rows)
        EXPECT_TRUE (ids.contains (id)) << "the README's controls table names " << id << ", which is no parameter";
}
