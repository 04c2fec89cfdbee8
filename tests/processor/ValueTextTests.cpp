#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "processor/ValueText.h"

// Hosts' generic controls read every setting as the window's bubbles do: the value at the
// precision of its steps with its unit, the same for a value the host hands back normalised
// (a trim's default 1 reads "1.00x", never "0.9999999"), and a typed text gives the value back.
TEST (ValueText, HostsReadEverySettingAsTheWindowDoes)
{
    BrakkorProcessor processor;
    for (const auto& row : parametertable::rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = processor.parameters.getParameter (row.id);
        ASSERT_NE (parameter, nullptr);
        const auto text = parameter->getText (parameter->convertTo0to1 (row.defaultValue), 128);
        EXPECT_EQ (text, valuetext::withUnit (row, row.defaultValue));
        EXPECT_EQ (parameter->getCurrentValueAsText(), text);
        if (row.kind == parametertable::Kind::floating)
        {
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (text)), row.defaultValue,
                         std::max (row.range.interval, 0.005f));
        }
    }

    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] {
        { "drive", 1.0f, "1.00x" }, { "cab", 1.4f, "1.40x" },   { "cross", 420.0f, "420 Hz" },  { "scatk", 8.0f, "8.0 ms" },
        { "screl", 230.0f, "230 ms" }, { "out", -1.3f, "-1.3 dB" }, { "out", -0.01f, "0.0 dB" }, { "dirt", 70.0f, "70 %" },
        { "dirt", 70.5f, "70.5 %" }, { "fenv", -40.0f, "-40 %" }, { "fcutoff", 1200.0f, "1200 Hz" }, { "filton", 1.0f, "On" },
        { "div", 3.0f, "1/8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto* row = valuetext::rowOf (c.id);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (valuetext::withUnit (*row, c.value), c.text);
        auto* parameter = processor.parameters.getParameter (c.id);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 128), c.text);
    }
    EXPECT_EQ (valuetext::nameWithoutUnit ("Crossover Hz"), "Crossover");
    EXPECT_EQ (valuetext::nameWithoutUnit ("Dirt"), "Dirt");
}
