/*
 * Pins down the parameters as a host sees them: their order, identity, ranges, defaults, rounding
 * and text. One test walks the processor's parameter list in step with the shared parameterTable;
 * the others look up single parameters by ID and check chosen values. Values come in two forms,
 * the host's 0 to 1 and the real unit, and the tests convert between them through each parameter's
 * range. Every test builds its own processor, so a value set in one doesn't reach another.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ParameterTable.h"
#include "support/ProcessorTestSupport.h"

using namespace brakkor::testing;
using testsupport::setParameter;

namespace
{
// The reference points into the processor, so it is good only while that processor lives.
juce::RangedAudioParameter& param (BrakkorProcessor& p, const char* id)
{
    auto* found = p.parameters.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}
} // namespace

TEST (ParameterSet, LayoutMatchesTheTableInHostOrder)
{
    BrakkorProcessor processor;
    const auto& params = processor.getParameters();
    // Asserted, because the loop uses one index for both the table and this list.
    ASSERT_EQ (params.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));
        // The table's row number is the host's index, so inserting or moving a parameter without
        // doing the same in the table fails from that row on.
        EXPECT_EQ (ranged->getParameterIndex(), i);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        // The unit is already part of the parameter's text, as in "75 %", so a label would repeat
        // it in hosts that show both.
        EXPECT_EQ (ranged->getLabel(), juce::String());

        const auto& range = ranged->getNormalisableRange();
        switch (row.kind)
        {
            case Kind::Float:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_FLOAT_EQ (range.start, row.min);
                EXPECT_FLOAT_EQ (range.end, row.max);
                EXPECT_FLOAT_EQ (range.interval, row.step);
                EXPECT_NEAR (range.skew, row.skew, 1e-6f);
                EXPECT_FALSE (range.symmetricSkew);
                // getDefaultValue() is in the 0 to 1 form while the table holds real units; the
                // tolerance takes up the rounding of the conversion.
                EXPECT_NEAR (range.convertFrom0to1 (ranged->getDefaultValue()), row.def, 1e-3f);
                break;
            case Kind::Bool:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                // No conversion is needed: off and on are 0 and 1 in both forms.
                EXPECT_EQ (ranged->getDefaultValue(), row.def);
                break;
            case Kind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                // For a choice the table's max is the last index, so three entries go with a max
                // of 2.
                EXPECT_EQ (choice->choices.size(), (int) row.max + 1);
                EXPECT_EQ (choice->getIndex(), (int) row.def);
                break;
            }
        }
        // A fresh processor holds every default.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.def, 1e-3f);
    }
}

TEST (ParameterSet, ChoiceTexts)
{
    BrakkorProcessor processor;
    auto* div = dynamic_cast<juce::AudioParameterChoice*> (&param (processor, "div"));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&param (processor, "fmode"));
    ASSERT_TRUE (div != nullptr && mode != nullptr);
    EXPECT_EQ (div->choices, juce::StringArray ({ "1/1", "1/2", "1/4", "1/8" }));
    EXPECT_EQ (mode->choices, juce::StringArray ({ "LP", "BP", "HP" }));
    // These are the texts of the defaults, since nothing has been set: "1/4" is index 2.
    EXPECT_EQ (div->getCurrentValueAsText(), "1/4");
    EXPECT_EQ (mode->getCurrentValueAsText(), "LP");
}

TEST (ParameterSet, SkewedRangesCentreAndEnds)
{
    BrakkorProcessor processor;
    for (auto* id : { "drive", "comp", "cab" })
    {
        const auto& range = param (processor, id).getNormalisableRange();
        // The skew puts 1 in the middle of the travel although it lies only (1 - 0.25) / (4 -
        // 0.25) = 0.2 of the way along the range. Cutting to a quarter and boosting to four times
        // thus get equal travel.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.5f), 1.0f) << id;
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.0f), 0.25f) << id;
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (1.0f), 4.0f) << id;
    }
    const auto& cutoff = param (processor, "fcutoff").getNormalisableRange();
    EXPECT_NEAR (cutoff.convertFrom0to1 (0.5f), 600.0f, 0.5f);
    // Checks the opposite direction as well: an octave above the centre lies only about a tenth of
    // the travel further on.
    EXPECT_NEAR (cutoff.convertTo0to1 (1200.0f), 0.604f, 0.001f);
}

TEST (ParameterSet, ValuesSnapToTheirStep)
{
    BrakkorProcessor processor;
    struct Case { const char* id; float set; float expected; };
    // Both rounding and limits are covered: 60.4 goes down to 60 and 180.6 up to 181, so values go
    // to the nearest step and are not cut off; 33.333 keeps one decimal; 1000 and -250 stop at the
    // ends of their ranges, 500 and -100.
    for (const auto& c : { Case { "cross", 60.4f, 60.0f }, Case { "dirt", 33.333f, 33.3f }, Case { "cross", 1000.0f, 500.0f },
                           Case { "fenv", -250.0f, -100.0f }, Case { "screl", 180.6f, 181.0f } })
    {
        setParameter (processor, c.id, c.set);
        auto& p = param (processor, c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), c.expected, 1e-4f) << c.id << " " << c.set;
    }
}

// The host's text is the window's: the precision of the step, then the unit.
TEST (ParameterSet, HostTextFollowsTheStep)
{
    BrakkorProcessor processor;
    struct Case { const char* id; float value; const char* text; };
    // A finer step gives more decimals: none for "75 %", one for "-3.5 dB", two for "4.00x", whose
    // unit follows without a space.
    for (const auto& c : { Case { "bassdrv", 75.0f, "75 %" }, Case { "cross", 420.0f, "420 Hz" }, Case { "out", -3.5f, "-3.5 dB" },
                           Case { "fcutoff", 1200.0f, "1200 Hz" }, Case { "drive", 4.0f, "4.00x" } })
    {
        auto& p = param (processor, c.id);
        // getText() takes the 0 to 1 form and formats it without changing the parameter; the
        // length of 1024 is ample, so nothing is cut short.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1024), juce::String (c.text)) << c.id;
    }
    auto& scext = param (processor, "scext");
    EXPECT_EQ (scext.getText (0.0f, 1024), "Off");
    EXPECT_EQ (scext.getText (1.0f, 1024), "On");
}
