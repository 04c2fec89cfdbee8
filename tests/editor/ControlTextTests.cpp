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
        { "out", -6.0f, "Output -6.0 dB" },         // the name without its unit, then value and unit
        { "cross", 420.0f, "Crossover 420 Hz" },
        { "screl", 230.0f, "SC Release 230 ms" },
        { "out", -1.3f, "Output -1.3 dB" },
        { "out", -0.04f, "Output 0.0 dB" },       // no "-0.0"
        { "scatk", 8.0f, "SC Attack 8.0 ms" },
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
