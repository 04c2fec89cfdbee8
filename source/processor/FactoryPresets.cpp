/*
 * Holds the table of factory sounds and puts one of them on a processor. Applying goes in two
 * passes, defaults first and then the preset's few values, so that settings the preset leaves out
 * do not carry over from the previous sound. Both passes notify the host of what they set.
 */
#include "processor/FactoryPresets.h"
#include "processor/BrakkorProcessor.h"

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static: the first call builds it once, even when several threads race.
    static const std::vector<FactoryPreset> presets {
        { "Init", { { "dirt", 65 }, { "blend", 35 }, { "bassdrv", 70 }, { "sub", 55 }, { "bassgrowl", 35 },
                    { "gtrfuzz", 55 }, { "bite", 55 } } },
        { "Clean Sub", { { "dirt", 10 }, { "blend", 8 }, { "bassdrv", 20 }, { "sub", 72 }, { "bassgrowl", 5 },
                         { "bcomp", 60 }, { "bite", 22 } } },
        { "SVT Growl", { { "dirt", 60 }, { "blend", 14 }, { "bassdrv", 82 }, { "sub", 55 }, { "bassgrowl", 90 },
                         { "bcomp", 66 }, { "bite", 52 } } },
        { "The Brakkor", { { "dirt", 95 }, { "blend", 44 }, { "bassdrv", 90 }, { "sub", 64 }, { "bassgrowl", 78 },
                           { "gtrfuzz", 85 }, { "bite", 80 }, { "griton", 1 }, { "gritdrv", 55 }, { "gritchar", 70 } } },
        { "Royal", { { "dirt", 80 }, { "blend", 55 }, { "bassdrv", 78 }, { "sub", 54 }, { "bassgrowl", 45 },
                     { "gtrfuzz", 76 }, { "gtroct", 66 }, { "bite", 72 }, { "octon", 1 }, { "octup", 55 } } },
        { "Dance-Punk Wall", { { "dirt", 84 }, { "blend", 42 }, { "bassdrv", 86 }, { "sub", 58 }, { "bassgrowl", 72 },
                               { "gtrfuzz", 72 }, { "bite", 68 }, { "cross", 200 } } },
        { "Wah Punk", { { "dirt", 72 }, { "blend", 40 }, { "bassdrv", 74 }, { "bassgrowl", 50 }, { "gtrfuzz", 64 },
                        { "bite", 60 }, { "filton", 1 }, { "fmode", 1 }, { "fcutoff", 700 }, { "freso", 72 },
                        { "fenv", 55 } } },
        { "Synth Bass", { { "dirt", 62 }, { "blend", 20 }, { "bassdrv", 66 }, { "sub", 66 }, { "bassgrowl", 30 },
                          { "bite", 66 }, { "octon", 1 }, { "octsub", 60 }, { "choron", 1 }, { "chormix", 40 } } },
        { "Fizz Riot", { { "dirt", 90 }, { "blend", 66 }, { "bassdrv", 74 }, { "bassgrowl", 60 }, { "gtrfuzz", 92 },
                         { "bite", 90 }, { "cab", 1.4f } } },
    };
    return presets;
}

void applyFactoryPreset (BrakkorProcessor& processor, int index)
{
    const auto& presets = getFactoryPresets();
    // The check comes before the reset, so a bad index leaves the current sound alone.
    if (index < 0 || index >= (int) presets.size())
        return;

    // getDefaultValue is already normalised to 0 to 1, as setValueNotifyingHost expects, so it
    // needs no conversion.
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // The table has plain values, such as 200 for "cross" or 700 for "fcutoff", which the
    // parameter's own range turns into 0 to 1. An id that no parameter has is skipped without a
    // word, so a misspelt one shows only as a setting left at its default.
    for (const auto& [id, value] : presets[(size_t) index].values)
        if (auto* param = processor.parameters.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}
