/*
 * Turns the argument list into a RenderOptions, or into one message saying why it is refused.
 * parseOptions() runs a Parser, whose parse() looks each option up in a table, works out where its
 * value stands and hands it to apply(), which checks the value and stores it. Arguments that are
 * not options are only collected on the way; checkCombination() gives them their meaning at the
 * end, since that depends on options that may come after them. Throughout, an empty string means
 * success and the first error ends the parse. The strict number readers and the help text are here
 * as well.
 */
#include "Options.h"

#include "Suggestions.h"
#include "processor/PresetNames.h"

#include <charconv>
#include <cmath>

namespace
{
// These limits are inclusive, and apply() prints them in its messages, so a changed limit changes
// its message too.
constexpr int maxBlockSize = 65536;
constexpr double maxBpm = 1000.0;
constexpr double maxPrerollSeconds = 60.0;
constexpr int maxJobs = 1024;

// A flag stands alone and refuses "=VALUE"; a value option takes the text after "=" or the next
// argument.
enum class Kind { flag, value };

// One row of the table that drives parse(): how an option is spelled, whether it consumes a value
// and whether it may come more than once.
struct OptionSpec
{
    const char* name;
    Kind kind;
    bool repeatable;
};

// Each row needs a matching branch in apply(): a name listed here without one would be accepted
// and then have no effect. The same table supplies the candidates for the suggestion after an
// unknown option. "-h" has no row because parse() rewrites it to "--help" before the lookup.
const OptionSpec optionSpecs[] = {
    { "--block", Kind::value, false },     { "--state", Kind::value, false },
    { "--preset", Kind::value, false },    { "--set", Kind::value, true },
    { "--sidechain", Kind::value, false }, { "--bpm", Kind::value, false },
    { "--ppq", Kind::value, false },       { "--playing", Kind::flag, false },
    { "--save-state", Kind::value, false }, { "--list-params", Kind::flag, false },
    { "--list-presets", Kind::flag, false }, { "--help", Kind::flag, false },
    { "--preroll", Kind::value, false },
    { "--oversample", Kind::value, false },
    { "--version", Kind::flag, false },
    { "--save-preset", Kind::value, false },
    { "--realtime-oversample", Kind::value, false },
    { "--oversample-filters", Kind::value, false },
    { "--as-realtime", Kind::flag, false },
    { "--cabinet", Kind::value, false },
    { "--tune", Kind::flag, false },
    { "--out-dir", Kind::value, false },
    { "--suffix", Kind::value, false },
    { "-j", Kind::value, false },
};

// Matches the whole name, case included. The result points into the static table, so it stays
// valid; nullptr means the option is unknown.
const OptionSpec* findSpec (const juce::String& name)
{
    for (const auto& spec : optionSpecs)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// The state of one parse. It starts with empty lists and serves a single call of parse(), because
// options, seen and positional only accumulate.
struct Parser
{
    // Held by reference, so the caller's File must outlive the parser.
    const juce::File& workingDirectory;
    RenderOptions options;
    // Names as they stand after aliases are resolved. Besides catching repeats, this tells an
    // option given with its default value from one not given at all, which checkCombination()
    // needs for --ppq and --suffix.
    juce::StringArray seen;
    juce::StringArray positional;

    // Stores the path in target and returns an error or "". An absolute value replaces the working
    // directory, a relative one is appended to it.
    juce::String fileArgument (const juce::String& name, const juce::String& value, juce::File& target)
    {
        // An empty path would resolve to the working directory itself, and the option would then
        // look set.
        if (value.isEmpty())
            return name + " needs a file name";
        target = workingDirectory.getChildFile (value);
        return {};
    }

    // Checks one value and stores it, returning an error message or "". It judges each option by
    // itself; rules between options wait for checkCombination(), so the order on the command line
    // does not matter. For a flag the value is empty and unused.
    juce::String apply (const OptionSpec& spec, const juce::String& value)
    {
        const juce::String name (spec.name);

        if (name == "--block")
        {
            const auto n = parseInteger (value);
            if (! n || *n < 1 || *n > maxBlockSize)
                return "--block needs a whole number of samples from 1 to " + juce::String (maxBlockSize) + ", not "
                       + quoted (value);
            options.blockSize = *n;
            return {};
        }
        if (name == "--preroll")
        {
            const auto seconds = parseNumber (value);
            // The range test relies on parseNumber() refusing NaN, since NaN would pass both
            // comparisons. The same holds for --bpm below.
            if (! seconds || *seconds < 0.0 || *seconds > maxPrerollSeconds)
                return "--preroll needs a time in seconds from 0 to " + juce::String (maxPrerollSeconds, 0) + ", not "
                       + quoted (value);
            options.prerollSeconds = *seconds;
            return {};
        }
        // Both factors obey the same rule and differ only in the field they fill, so name is used
        // both in the message and to pick the target.
        if (name == "--oversample" || name == "--realtime-oversample")
        {
            const auto n = parseInteger (value);
            if (! n || ! quality::isSupportedFactor (*n))
                return name + " needs 1, 2, 4 or 8, not " + quoted (value);
            (name == "--oversample" ? options.oversample : options.realtimeOversample) = *n;
            return {};
        }
        if (name == "--oversample-filters")
        {
            if (value == "linear-phase")
                options.oversampleFilters = quality::Filters::linearPhase;
            else if (value == "low-latency")
                options.oversampleFilters = quality::Filters::lowLatency;
            else
                return "--oversample-filters needs linear-phase or low-latency, not " + quoted (value);
            return {};
        }
        if (name == "--state")
            return fileArgument (name, value, options.stateFile);
        if (name == "--save-state")
            return fileArgument (name, value, options.saveStateFile);
        if (name == "--sidechain")
            return fileArgument (name, value, options.sidechainFile);
        if (name == "--out-dir")
            return fileArgument (name, value, options.outDir);
        if (name == "--suffix")
        {
            // Both separators are refused on every platform, as either could move OUTPUT out of
            // --out-dir. An empty suffix is accepted and adds nothing.
            if (value.containsAnyOf ("/\\"))
                return "--suffix is added to a file's name and cannot hold a folder separator: " + quoted (value);
            options.suffix = value;
            return {};
        }
        if (name == "-j")
        {
            const auto n = parseInteger (value);
            if (! n || *n < 1 || *n > maxJobs)
                return "-j needs a whole number of renders at once from 1 to " + juce::String (maxJobs) + ", not "
                       + quoted (value);
            options.jobs = *n;
            return {};
        }
        if (name == "--cabinet")
        {
            if (value.isEmpty())
                return "--cabinet needs off, builtin or a WAV file";
            // The two keywords are stored in lower case because cabinetFileOf() compares them
            // exactly: "OFF" becomes "off". Anything else becomes a full path, which can never
            // equal a keyword, so "./off" reaches the file of that name.
            if (value.equalsIgnoreCase ("off") || value.equalsIgnoreCase ("builtin"))
                options.cabinet = value.toLowerCase();
            else
                options.cabinet = workingDirectory.getChildFile (value).getFullPathName();
            return {};
        }
        if (name == "--preset")
        {
            if (value.isEmpty())
                return "--preset needs a preset name or index";
            options.preset = value;
            return {};
        }
        if (name == "--save-preset")
        {
            // Refused before anything runs, so that nothing is written.
            if (auto why = presetnames::whyInvalid (value); why.isNotEmpty())
                return "--save-preset cannot use the name " + quoted (value) + ": " + why;
            options.savePreset = value;
            return {};
        }
        if (name == "--set")
        {
            // Splits at the first "=", so "a=b=c" gives the ID "a" and the value "b=c". A result
            // of -1 means there is no "=", and 0 means the ID is empty; both are refused. An empty
            // value passes here, as does an unknown ID.
            const auto equals = value.indexOfChar ('=');
            if (equals <= 0)
                return "--set needs ID=VALUE, not " + quoted (value);
            options.settings.push_back ({ value.substring (0, equals), value.substring (equals + 1) });
            return {};
        }
        if (name == "--bpm")
        {
            const auto bpm = parseNumber (value);
            if (! bpm || *bpm <= 0.0 || *bpm > maxBpm)
                return "--bpm needs a tempo above 0 and up to " + juce::String (maxBpm, 0) + ", not " + quoted (value);
            options.bpm = *bpm;
            return {};
        }
        if (name == "--ppq")
        {
            // Any finite position will do, negative ones included, so there is no range to check.
            const auto ppq = parseNumber (value);
            if (! ppq)
                return "--ppq needs a position in quarter notes, not " + quoted (value);
            options.ppqStart = *ppq;
            return {};
        }
        // The options left over are flags: being present is all they say, and the value is not
        // looked at.
        if (name == "--playing")
            options.playing = true;
        else if (name == "--tune")
            options.tune = true;
        else if (name == "--as-realtime")
            options.asRealtime = true;
        else if (name == "--list-params")
            options.listParams = true;
        else if (name == "--list-presets")
            options.listPresets = true;
        else if (name == "--help")
            options.help = true;
        else if (name == "--version")
            options.version = true;
        return {};
    }

    // Walks the arguments once and returns the first error, or "" when the whole line is valid.
    // Options and files may be mixed in any order.
    juce::String parse (const juce::StringArray& args)
    {
        bool optionsEnded = false;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // A lone "-" counts as a file name. After "--" everything does, which is how a file
            // whose name starts with a dash can be given.
            if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
            {
                positional.add (arg);
                continue;
            }
            if (arg == "--")
            {
                optionsEnded = true;
                continue;
            }

            // Cuts "--block=256" down to "--block"; an argument without "=" is kept whole.
            auto name = arg.upToFirstOccurrenceOf ("=", false, false);
            if (name == "-h")
                name = "--help";
            // -j8 as well as -j 8 and -j=8, as make takes it.
            const bool inlineJobs = name.startsWith ("-j") && name.length() > 2 && ! arg.containsChar ('=');
            // "-j8" has no row of its own, so the name is cut to "-j" for the lookup and the "8"
            // is taken from the argument further down. "-j=8" is not inline in this sense: its
            // name is already "-j" and it follows the usual "=" path.
            if (inlineJobs)
                name = "-j";

            const auto* spec = findSpec (name);
            if (spec == nullptr)
            {
                SuggestionCandidates names;
                for (const auto& known : optionSpecs)
                    names.push_back ({ known.name, known.name });
                const auto suggestion = didYouMean (name, names);
                return "unknown option " + quoted (name) + (suggestion.isNotEmpty() ? suggestion : " (see --help)");
            }

            // Compares resolved names, so "-j8 -j 4" and "-h --help" both count as given twice.
            // Only --set is exempt.
            if (! spec->repeatable && seen.contains (name))
                return name + " is given twice";
            seen.add (name);

            const bool inlineValue = arg.containsChar ('=');
            juce::String value;

            // This comes before the test for "=", because the inline form has none and would
            // otherwise swallow the next argument. For "-jx" the value is "x", which apply()
            // refuses as a number.
            if (inlineJobs)
                value = arg.substring (2);
            else if (spec->kind == Kind::flag)
            {
                if (inlineValue)
                    return name + " takes no value";
            }
            else if (inlineValue)
            {
                // Takes everything after the first "=", so "--set=div=1/8" passes on "div=1/8".
                // For "--block=" the value is empty, and whether that is allowed is up to apply().
                value = arg.fromFirstOccurrenceOf ("=", false, false);
            }
            else
            {
                if (i + 1 >= args.size())
                    return name + " needs a value";
                // Moves the loop index on, so the value is not read again as an argument. It is
                // taken even when it starts with a dash, which lets "--ppq -4" work.
                value = args[++i];
            }

            if (auto error = apply (*spec, value); error.isNotEmpty())
                return error;
        }

        return checkCombination();
    }

    // Runs once all arguments are read and decides which kind of job the line describes: help, a
    // listing, tuning, a batch, a save alone, or one render. The order matters, as each kind
    // returns before the rules of the next ones apply. It also turns the positional arguments into
    // files.
    juce::String checkCombination()
    {
        // Asking for help or the version succeeds even when the rest of the line is incomplete.
        if (options.help || options.version)
            return {};

        // Asks seen rather than ppqStart, whose default of 0 cannot be told from "--ppq 0".
        if (! options.bpm && seen.contains ("--ppq"))
            return "--ppq needs --bpm";
        if (! options.bpm && options.playing)
            return "--playing needs --bpm";

        const bool listing = options.listParams || options.listPresets;
        if (listing)
            return positional.isEmpty() ? juce::String() : "--list-params and --list-presets take no INPUT or OUTPUT";

        if (options.tune)
        {
            // Saving and --out-dir are refused here, ahead of the batch branch, so that tuning is
            // never mistaken for a batch.
            if (options.saveStateFile != juce::File() || options.savePreset)
                return "--tune writes nothing; it takes no --save-state or --save-preset";
            if (options.isBatch())
                return "--tune writes nothing; it takes no --out-dir";
            if (positional.size() != 1 || positional[0].isEmpty())
                return positional.size() > 1 ? "--tune takes INPUT.wav alone and writes no audio"
                                             : "--tune needs INPUT.wav";
            // OUTPUT stays unset; with tune on, rendersAudio() is false although there is an
            // INPUT.
            options.input = workingDirectory.getChildFile (positional[0]);
            return {};
        }

        if (options.isBatch())
            return checkBatch();
        // Reached only without --out-dir. It looks in seen because an empty suffix is a valid
        // value and equals the default.
        if (seen.contains ("--suffix"))
            return "--suffix needs --out-dir DIR";

        // Without files the only job left is writing a saved state or a preset.
        if (positional.isEmpty() && (options.saveStateFile != juce::File() || options.savePreset))
            return {};

        // Beyond two files, the message quotes the third, the first one that has no role.
        if (positional.size() != 2)
            return positional.size() < 2 ? "expected INPUT.wav and OUTPUT.wav (see --help)"
                                         : "too many arguments: " + quoted (positional[2])
                                               + " (several INPUT files need --out-dir DIR)";

        for (const auto& path : positional)
            if (path.isEmpty())
                return "INPUT and OUTPUT need file names";

        options.input = workingDirectory.getChildFile (positional[0]);
        options.output = workingDirectory.getChildFile (positional[1]);
        return {};
    }

    // Every positional argument is an INPUT; the OUTPUT names come from them.
    juce::String checkBatch()
    {
        // Fills batchInputs and leaves input and output unset, so rendersAudio() is false for the
        // options of a batch as a whole.
        if (positional.isEmpty())
            return "--out-dir needs INPUT.wav files to render into it";
        if (options.sidechainFile != juce::File() && positional.size() > 1)
            return "--sidechain feeds one INPUT: render the files that need it one at a time";
        for (const auto& path : positional)
        {
            if (path.isEmpty())
                return "INPUT needs a file name";
            options.batchInputs.push_back (workingDirectory.getChildFile (path));
        }
        return {};
    }
};
} // namespace

// When error is set, options holds whatever was stored before the parse stopped, so callers must
// look at error first.
ParsedOptions parseOptions (const juce::StringArray& args, const juce::File& workingDirectory)
{
    Parser parser { workingDirectory, {}, {}, {} };
    ParsedOptions result;
    result.error = parser.parse (args);
    result.options = std::move (parser.options);
    return result;
}

// Reads with from_chars, which ignores the locale: the decimal separator is a point everywhere.
// Spaces, units or other trailing text make it return nullopt.
std::optional<double> parseNumber (const juce::String& text)
{
    // Has to stay a named local, because begin and end point into it.
    auto utf8 = text.toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();

    // from_chars takes no leading plus; people type "+3" for decibels.
    if (begin != end && *begin == '+')
        ++begin;

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars (begin, end, value);
    // Each test catches something different: begin == end an empty text or a lone "+", ec text
    // that is no number or is out of range, ptr != end leftovers as in "3dB", and isfinite the
    // words "inf" and "nan", which from_chars accepts.
    if (begin == end || ec != std::errc() || ptr != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Decimal only and without a leading plus. "1.5" fails because reading stops at the point, and a
// number too large for int fails through ec instead of wrapping.
std::optional<int> parseInteger (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    int value = 0;
    const auto [ptr, ec] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    if (utf8.empty() || ec != std::errc() || ptr != utf8.data() + utf8.size())
        return std::nullopt;
    return value;
}

// The defaults quoted here, such as 512 and 0.1, are typed by hand and must follow RenderOptions
// when those change. The raw string is printed as laid out, and a closing bracket directly
// followed by a double quote would end it early.
juce::String getUsageText()
{
    return R"(usage: brakkor-render [options] INPUT.wav OUTPUT.wav
       brakkor-render [options] --out-dir DIR [--suffix TEXT] [-j N] INPUT.wav...
       brakkor-render [settings] --save-state FILE
       brakkor-render [settings] --save-preset NAME
       brakkor-render [settings] INPUT.wav --tune
       brakkor-render --list-params | --list-presets

Runs INPUT (mono or stereo WAV, 16/24/32-bit PCM or 32-bit float, any rate) through the
Brakkor processor and writes OUTPUT as a 32-bit float WAV of the same rate, channels and length.

Settings, applied in this order before the first block:
  --state FILE          restore a saved state
  --preset NAME|INDEX   apply a factory preset, or the user preset NAME when no factory preset
                        has that name (a sub-folder's as FOLDER/NAME; see --list-presets)
  --set ID=VALUE        set one parameter to a plain value; repeatable, applied in order
                        (booleans also take on/off/true/false, choices their text, e.g. div=1/8)
  --cabinet off|builtin|FILE
                        the cabinet response: none (the default), the built-in one, or the
                        first channel of a WAV file, which the saved state then carries
                        (a file named off or builtin is given as ./off)

Rendering:
  --block N             block size in samples of INPUT's rate (default 512)
  --oversample N        run the engine at N times INPUT's rate (1, 2, 4 or 8) and bring the
                        result back, for renders without aliasing; the offline factor, which
                        --save-state writes (default: the state's, else 1)
  --realtime-oversample N
                        the factor while playing, which --save-state writes and --as-realtime
                        renders at (1, 2, 4 or 8; default: the state's, else 1)
  --oversample-filters linear-phase|low-latency
                        the filters up and down (default: the state's, else linear-phase)
  --as-realtime         render as a live host plays: at the factor while playing (without it
                        the render is offline, as a host's bounce); OUTPUT stays aligned with
                        INPUT either way
  --preroll SECONDS     before INPUT, run ceil(SECONDS x rate / N) blocks of silence through
                        the processor and discard them, so that the render starts settled as in
                        a running host (default 0.1; 0 starts straight after preparation)
  --sidechain FILE      feed FILE (mono or stereo, INPUT's rate) to the sidechain bus;
                        it acts when External Sidechain is on (--set scext=on)
  --bpm X               give the processor a host play head at tempo X
  --ppq START           position at the first sample, in quarter notes (default 0); during
                        the preroll the play head stands still there, not playing
  --playing             report the transport as playing
  --save-state FILE     write the state after all settings are applied
  --save-preset NAME    write the settings as user preset NAME in the preset folder, replacing
                        a preset of that name

Tuning:
  --tune                read INPUT's dry signal with the tuner and print, on stdout, one line
                        per change of the reading (seconds, note, cents, Hz; "unstable" for a
                        chord, "-" for silence or noise) and a summary line: the longest steady
                        note, its median cents and Hz and when it held; writes no audio. The
                        reference pitch is the state's (A4 = 440 Hz unless --state sets it)

Batches:
  --out-dir DIR         render every INPUT into DIR, each OUTPUT named after its INPUT
                        (take.wav gives DIR/take.wav); the same settings for all
  --suffix TEXT         add TEXT to each OUTPUT's name (--suffix -lead: DIR/take-lead.wav)
  -j N                  render N files at once (default: the cores it may use)
                        A file that fails does not stop the others; the exit status is then 1.

Information:
  --list-params         id, name, range and default of every parameter
  --list-presets        index and name of every factory preset, then each user preset and its file
  --version             the product and version
  -h, --help            this text

OUTPUT's name ends in .wav, and neither OUTPUT nor the saved state may be INPUT or the sidechain
file. Errors exit with status 2 and leave OUTPUT untouched.
)";
}
