/*
 * Builds an LV2 bundle's Turtle text by joining strings and writes it to disk. writeBundle asks
 * manifest, dsp, ui and presets for one text each, and these lean on small helpers for numbers,
 * quoted strings, URIs and port bodies. Settings come from the rows of the parameter table: a
 * row's position fixes its port index, and its id is the symbol that dsp, ui and presets all use
 * for it. The port indexes written here must agree with those the running plug-in and its window
 * use. Only presets needs live processors, to save the state that goes with each preset.
 */
#include "Lv2Turtle.h"
#include "engine/ExactCompare.h"
#include "Lv2Shell.h"

#include "processor/FactoryPresets.h"
#include "processor/UserPresets.h"
#include "processor/ValueText.h"

#include <cmath>
#include <iostream>

namespace lv2shell::turtle
{
namespace
{
using namespace parametertable;

// Relative to the bundle's directory. The plug-in and its window both load from this one library,
// so the built file must carry exactly this name.
const char* binaryName = "libBrakkor.so";

// Formats a finite number so that Turtle reads it as a decimal or a double, never as an integer:
// 20 gives "20.0", 0.25 gives "0.25" and 2e9 gives "2e+09".
juce::String number (double v)
{
    char text[40];
    // Whole numbers below 1e9 get one decimal; the rest get nine significant digits, enough to
    // bring a float back exactly.
    if (exact::equal (std::floor (v), v) && std::abs (v) < 1.0e9)
        std::snprintf (text, sizeof text, "%.1f", v);
    else
        std::snprintf (text, sizeof text, "%.9g", v);
    juce::String s (text);
    // Nine digits can round a fraction away: 2.0000000001 prints as "2" and gets its ".0" here.
    if (! s.containsAnyOf (".eE"))
        s << ".0";
    return s;
}

juce::String quoted (const juce::String& s)
{
    // Backslashes are doubled first; the other way round, the ones added before the quotes would
    // be doubled too and the string would end early.
    return "\"" + s.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// Adds the brackets and escapes nothing, so s must already be a valid URI.
juce::String uri (const juce::String& s) { return "<" + s + ">"; }

// Each file is parsed on its own, so each of the four texts starts with a copy of this. The plug
// prefix is the plug-in's URI and a colon, which makes plug:input_group_1 a name under that URI.
const juce::String prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                              "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                              "@prefix plug:  <" BRAKKOR_LV2_URI ":> .\n\n";

// The unit of a float setting: one of the plug-in's own, whose render format gives hosts the
// text the window's bubbles show ("420 Hz", "-1.3 dB", "70 %"), under the standard unit's symbol.
juce::String unitOf (const Row& row)
{
    // An empty format means the setting has no unit, and parameterPort then leaves the units line
    // out.
    const auto format = valuetext::format (row);
    if (format.isEmpty())
        return {};
    // The symbol is what follows the last space, with printf's doubled percent sign made single:
    // "%.0f %%" gives "%". Without a space the whole format comes back, which is why a format
    // ending in "x", such as "%.1fx", is given its symbol separately below.
    const auto symbol = format.fromLastOccurrenceOf (" ", false, false).replace ("%%", "%");
    // Chosen by the format's ending, so a format with a new unit needs its own case here or it is
    // labelled "factor".
    const auto name = format.endsWith ("Hz") ? "hertz" : format.endsWith ("dB") ? "decibels" : format.endsWith ("ms") ? "milliseconds"
                      : format.endsWith ("%%") ? "percent" : "factor";
    return "[ a units:Unit ; rdfs:label \"" + juce::String (name) + "\" ; units:symbol \"" + (format.endsWith ("x") ? "x" : symbol)
           + "\" ; units:render \"" + format + "\" ]";
}

// The body of one audio port, without its brackets, which dsp adds. index is the port's place
// among all ports, while number only names it and counts inputs and outputs apart: the sidechain
// pair is audio_in_3 and audio_in_4, and the outputs start again at audio_out_1.
juce::String audioPort (uint32_t index, bool input, int number, const char* group, bool left, bool sidechain)
{
    juce::String s;
    s << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"audio_" << (input ? "in_" : "out_") << number << "\" ;\n"
      << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << number << "\" ;\n"
      << "\t\tpg:group plug:" << group << " ;\n";
    if (sidechain)
        s << "\t\tlv2:portProperty lv2:isSideChain ;\n";
    s << "\t\tlv2:designation pg:" << (left ? "left" : "right") << " ;\n";
    return s;
}

// The body of the port for row i of the table. The window computes the same index,
// firstParameterPort + i, so inserting or moving a row shifts the ports after it for both.
juce::String parameterPort (int i)
{
    const auto& row = rows[i];
    juce::String s;
    s << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) (firstParameterPort + (uint32_t) i) << " ;\n"
      << "\t\tlv2:symbol " << quoted (row.id) << " ;\n"
      << "\t\tlv2:name " << quoted (row.name) << " ;\n"
      << "\t\tlv2:default " << number (row.defaultValue) << " ;\n";
    switch (row.kind)
    {
        case Kind::floating:
        {
            s << "\t\tlv2:minimum " << number (row.range.start) << " ;\n"
              << "\t\tlv2:maximum " << number (row.range.end) << " ;\n";
            if (const auto unit = unitOf (row); unit.isNotEmpty())
                s << "\t\tunits:unit " << unit << " ;\n";
            // The trims' and the cutoff's knobs put their centre near the geometric mean.
            if (! exact::equal (row.range.skewCentre, 0.0f))
                s << "\t\tlv2:portProperty pprop:logarithmic ;\n";
            break;
        }
        case Kind::toggle:
            s << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n\t\tlv2:portProperty lv2:toggled ;\n";
            break;
        case Kind::choice:
        {
            // The list ends at the first null or at maxChoices. The bound is tested first, so a
            // full list is not read past its end.
            int count = 0;
            while (count < maxChoices && row.choices[(size_t) count] != nullptr)
                ++count;
            // Values are the choices' positions, so the maximum is one less than the count: three
            // choices give 0.0 to 2.0 with scale points 0.0, 1.0 and 2.0. A choice row needs at
            // least one entry.
            s << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum " << number (count - 1) << " ;\n"
              << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
            for (int c = 0; c < count; ++c)
                s << (c > 0 ? " , " : "") << "[ rdfs:label " << quoted (row.choices[(size_t) c]) << " ; rdf:value "
                  << number (c) << " ]";
            s << " ;\n";
            break;
        }
    }
    return s;
}

// For the ports that are not settings: latency, free wheeling and enabled. symbol and name go in
// unescaped, so they must hold no quotes or backslashes, and extra must be complete lines that
// each end in a semicolon.
juce::String controlPort (uint32_t index, const char* symbol, const char* name, bool input, const char* designation,
                          const char* extra)
{
    juce::String s;
    s << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
      << "\t\tlv2:name \"" << name << "\" ;\n"
      << "\t\tlv2:designation " << designation << " ;\n"
      << extra;
    return s;
}

// A processor with the preset loaded.
std::unique_ptr<BrakkorProcessor> processorWithPreset (int index)
{
    // A new processor for each preset, so nothing set by one preset can end up in the saved state
    // of the next.
    auto processor = std::make_unique<BrakkorProcessor>();
    // As the plug-in's own menu loads it, the preset's name then shown as the current one.
    userpresets::loadFactory (*processor, index);
    return processor;
}
} // namespace

// manifest and presets both call this, so their entries for a preset meet under one URI. Names
// must therefore still differ once reduced: "Lead 1" and "Lead-1" both become "lead-1". Renaming a
// preset changes its URI.
juce::String presetUri (const juce::String& name)
{
    juce::String slug;
    bool gap = false;
    for (auto c : name.toLowerCase())
    {
        // Letters outside ASCII count as gaps too: "Café 2" becomes "caf-2".
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
        {
            // A gap is written only when another letter or digit follows, so the result neither
            // starts nor ends with a dash: "(A/B) Mix!" becomes "a-b-mix".
            if (gap && slug.isNotEmpty())
                slug << "-";
            slug << juce::String::charToString (c);
            gap = false;
        }
        else
            gap = true;
    }
    return juce::String (BRAKKOR_LV2_URI) + "/presets/" + slug;
}

// The file a host reads first to learn what the bundle holds. It names the plug-in, the window and
// each preset, and its seeAlso lines lead to the files with the details.
juce::String manifest()
{
    juce::String s = prefixes;
    s << uri (pluginUri) << "\n\ta lv2:Plugin ;\n\tlv2:binary <" << binaryName << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
      << uri (uiUri) << "\n\ta ui:X11UI ;\n\tlv2:binary <" << binaryName << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    for (const auto& preset : getFactoryPresets())
        s << "\n" << uri (presetUri (preset.name)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (pluginUri)
          << " ;\n\trdfs:label " << quoted (preset.name) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return s;
}

// Port groups and the state property come first, then the plug-in itself with its ports. The group
// names here must match the ones passed to audioPort below.
juce::String dsp()
{
    juce::String s = prefixes;
    s << "plug:input_group_1\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:name \"Input\" ;\n\trdfs:label \"Input\" ;\n"
         "\tlv2:symbol \"input_group_1\" .\n\n"
         "plug:input_group_2\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:name \"Sidechain\" ;\n\trdfs:label \"Sidechain\" ;\n"
         "\tlv2:symbol \"input_group_2\" ;\n\tpg:sideChainOf plug:output_group_1 .\n\n"
         "plug:output_group_1\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:name \"Output\" ;\n\trdfs:label \"Output\" ;\n"
         "\tlv2:symbol \"output_group_1\" .\n\n";

    // presets writes its saved state under this same key, as a string to match the declared range.
    s << uri (stateKey) << "\n\ta rdf:Property ;\n\trdfs:label \"Saved state\" ;\n"
      << "\trdfs:comment \"Every setting, as the plug-in's other formats save it.\" ;\n\trdfs:range atom:String .\n\n";

    s << uri (pluginUri) << "\n"
      << "\ta lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;\n"
      << "\tdoap:name \"Brakkor\" ;\n"
      << "\trdfs:comment \"A distorted amp rig for bass and guitar.\" ;\n"
      << "\tdoap:maintainer [\n\t\tfoaf:name \"Tandrel Audio\"\n\t] ;\n"
      << "\tdoap:release [\n\t\tdoap:revision \"1.0.0\"\n\t] ;\n"
      << "\tlv2:minorVersion 0 ;\n\tlv2:microVersion 0 ;\n"
      << "\tui:ui " << uri (uiUri) << " ;\n"
      << "\tlv2:requiredFeature urid:map ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufs:boundedBlockLength ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\topts:supportedOption bufs:maxBlockLength ;\n"
      << "\tpg:mainInput plug:input_group_1 ;\n"
      << "\tpg:mainOutput plug:output_group_1 ;\n"
      << "\tlv2:port [\n";

    // Hosts go by the lv2:index inside each text, not by the order of this list.
    juce::StringArray portTexts;
    portTexts.add (audioPort (audioIn1, true, 1, "input_group_1", true, false));
    portTexts.add (audioPort (audioIn2, true, 2, "input_group_1", false, false));
    portTexts.add (audioPort (sidechainIn1, true, 3, "input_group_2", true, true));
    portTexts.add (audioPort (sidechainIn2, true, 4, "input_group_2", false, true));
    portTexts.add (audioPort (audioOut1, false, 1, "output_group_1", true, false));
    portTexts.add (audioPort (audioOut2, false, 2, "output_group_1", false, false));
    // The two event ports have their indexes, 6 and 7, written into the text instead of taken from
    // a constant, so renumbering the ports means changing them here by hand.
    portTexts.add ("\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
                   "\t\tatom:supports time:Position ;\n\t\tlv2:designation lv2:control ;\n"
                   "\t\tlv2:index 6 ;\n\t\tlv2:symbol \"events_in\" ;\n\t\tlv2:name \"Events In\" ;\n");
    portTexts.add ("\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
                   "\t\tlv2:designation lv2:control ;\n"
                   "\t\tlv2:index 7 ;\n\t\tlv2:symbol \"events_out\" ;\n\t\tlv2:name \"Events Out\" ;\n");
    // This port and the next two are connectionOptional: a host may leave them unconnected, and
    // the plug-in has to run without them.
    portTexts.add (controlPort (latencyOut, "latency", "Latency", false, "lv2:latency",
                                "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 192000.0 ;\n"
                                "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
                                "\t\tunits:unit units:frame ;\n"));
    portTexts.add (controlPort (freeWheelingIn, "freeWheeling", "Free Wheeling", true, "lv2:freeWheeling",
                                "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
                                "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"));
    // The inverse of the processor's bypass: the default of 1.0 means bypass off, and the window
    // flips the value in both directions.
    portTexts.add (controlPort (enabledIn, "enabled", "Enabled", true, "lv2:enabled",
                                "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
                                "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"));
    for (int i = 0; i < numParameters; ++i)
        portTexts.add (parameterPort (i));

    // The separator closes one port's bracket and opens the next. The first was opened by
    // "lv2:port [" above and the last is closed here.
    s << portTexts.joinIntoString ("\t] , [\n") << "\t] .\n";
    return s;
}

// Describes the window. Instance access and the parent window are required because the window
// refuses to start without them, and the idle interface because its messages are handled in the
// host's idle calls. Resize and touch are optional, and the window checks for each before using
// it.
juce::String ui()
{
    juce::String s = prefixes;
    s << uri (uiUri) << "\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:binary <" << binaryName << "> ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
      << "\tui:portNotification ";
    // Asks the host to report each setting's port to the window as a plain float, the form its
    // portEvent accepts.
    for (int i = 0; i < numParameters; ++i)
        s << (i > 0 ? " , " : "") << "[\n\t\tui:plugin " << uri (pluginUri) << " ;\n\t\tlv2:symbol "
          << quoted (rows[i].id) << " ;\n\t\tui:protocol ui:floatProtocol\n\t]";
    s << " .\n";
    return s;
}

// Gives each preset twice over: as port values, which the host can put on its controls, and as the
// plug-in's own saved state.
juce::String presets()
{
    juce::String s = prefixes;
    const auto& all = getFactoryPresets();
    for (int p = 0; p < (int) all.size(); ++p)
    {
        // p picks both the list entry and the preset to load, so loadFactory must count the
        // presets in the order of getFactoryPresets.
        auto processor = processorWithPreset (p);
        s << uri (presetUri (all[(size_t) p].name)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (pluginUri)
          << " ;\n\trdfs:label " << quoted (all[(size_t) p].name) << " ;\n\tlv2:port ";
        for (int i = 0; i < numParameters; ++i)
        {
            // The value as the preset gives it (1.4, not the 1.39999998 the range's conversion
            // makes of it): hosts show it, and it sets the same parameter value.
            float value = rows[i].defaultValue;
            // A setting the preset does not mention keeps the table's default. The loop does not
            // stop at a match, so if an id is listed twice the last value wins.
            for (const auto& [id, presetValue] : all[(size_t) p].values)
                if (juce::String (id) == rows[i].id)
                    value = presetValue;
            // In the setting's own units, as in the port's minimum and maximum, not scaled to
            // 0..1.
            s << (i > 0 ? " , " : "") << "[\n\t\tlv2:symbol " << quoted (rows[i].id) << " ;\n\t\tpset:value "
              << number (value) << "\n\t]";
        }
        juce::MemoryBlock block;
        // JUCE's base64 text is its own form, with the size in front, so it has to be read back
        // with MemoryBlock::fromBase64Encoding.
        processor->getStateInformation (block);
        s << " ;\n\tstate:state [\n\t\t" << uri (stateKey) << " " << quoted (block.toBase64Encoding()) << "\n\t] .\n\n";
    }
    return s;
}

// A directory that already exists is fine, and its files are replaced. Writing stops at the first
// failure, which leaves the files before it in place.
bool writeBundle (const juce::File& bundle)
{
    if (! bundle.createDirectory())
    {
        std::cerr << "cannot make " << bundle.getFullPathName() << "\n";
        return false;
    }
    // All four texts are made before the first file is touched. JUCE must be running by now, since
    // presets creates processors.
    const std::pair<const char*, juce::String> files[] = {
        { "manifest.ttl", manifest() }, { "dsp.ttl", dsp() }, { "ui.ttl", ui() }, { "presets.ttl", presets() }
    };
    // UTF-8 without a byte order mark, and plain "\n" line ends in place of JUCE's default "\r\n".
    for (const auto& [name, text] : files)
        if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
        {
            std::cerr << "cannot write " << bundle.getChildFile (name).getFullPathName() << "\n";
            return false;
        }
    return true;
}
} // namespace lv2shell::turtle
