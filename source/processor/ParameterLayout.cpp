/*
 * Builds the host's parameter list from the table's rows, one JUCE parameter per row in row order,
 * so moving a row changes the host order saved automation relies on.
 */
#include "processor/BrakkorProcessor.h"
#include "processor/ValueText.h"

juce::AudioProcessorValueTreeState::ParameterLayout BrakkorProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    for (const auto& row : parametertable::rows)
    {
        const juce::ParameterID id (row.id, 1);
        switch (row.kind)
        {
            case parametertable::Kind::floating:
            {
                // Hosts' generic controls read the values as the window's bubbles do.
                const auto* r = &row;
                // Both functions outlive this call, so they hold a pointer to the row itself,
                // which lives in the constant table for the whole run.
                const auto attributes = juce::AudioParameterFloatAttributes()
                                            .withStringFromValueFunction ([r] (float v, int) { return valuetext::withUnit (*r, v); })
                                            .withValueFromStringFunction ([r] (const juce::String& t) { return valuetext::fromText (*r, t); });
                params.push_back (std::make_unique<juce::AudioParameterFloat> (id, row.name, row.range.make(), row.defaultValue, attributes));
                break;
            }
            case parametertable::Kind::toggle:
                params.push_back (std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f));
                break;
            case parametertable::Kind::choice:
            {
                juce::StringArray texts;
                // Unused slots are null: "fmode" fills three of four, and a fourth entry would
                // move its index 1 from 0.5 to 1/3 in normalised terms.
                for (const auto* text : row.choices)
                    if (text != nullptr)
                        texts.add (text);
                params.push_back (std::make_unique<juce::AudioParameterChoice> (id, row.name, texts, (int) row.defaultValue));
                break;
            }
        }
    }
    // The layout moves the parameters out of the vector and owns them from here.
    return juce::AudioProcessorValueTreeState::ParameterLayout (params.begin(), params.end());
}
