#include "EditorTestSupport.h"
#include "editor/ControlText.h"

TEST (ControlText, NameValueAndTheUnitAPlayerExpects)
{
    BrakkorProcessor processor;
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] {
        { "out", -6.0f, "Output dB -6.0" },         // the unit is in the name: no second one
        { "cross", 420.0f, "Crossover Hz 420" },
        { "scatk", 8.0f, "SC Attack ms 8.0" },
        { "fcutoff", 1200.0f, "Filter Cutoff 1200 Hz" },
        { "dirt", 70.0f, "Dirt 70 %" },              // a whole percentage without its ".0"
        { "dirt", 70.5f, "Dirt 70.5 %" },
        { "fenv", -40.0f, "Filter Env -40 %" },
        { "drive", 1.0f, "Drive Trim 1.00x" },       // a factor, not the host's seven decimals
        { "cab", 0.25f, "Cab Trim 0.25x" },
        { "filton", 1.0f, "Filter On" },
        { "monolow", 0.0f, "Mono Low Off" },
        { "fmode", 1.0f, "Filter Mode BP" },
        { "div", 2.0f, "Pump Rate 1/4" },
        { "octon", 1.0f, "Octave On" },              // the switch and the float "Octave" read apart
        { "gtroct", 50.0f, "Octave 50 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (controlValueText (*parameter, c.value), c.text);
    }
}
