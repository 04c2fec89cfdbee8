// The tuner on the same plucked notes as its tests (B0..E6, detuned -50..+50 cents, decaying,
// a second partial from 0.4 to 2.5 times the fundamental, stiff strings, noise 54 dB down),
// 48 kHz mono in 256-sample blocks: the error of the steady reading in cents, how long after the
// attack the reading stays within 5 cents and within the accuracy limit (0.5 cent, 1 cent at B0)
// until the note has sounded 1.2 s, readings on the wrong note, and the CPU time per second of
// audio. The same figures for the instrument tuner of Debian's x42-plugins (tuna.lv2, through
// lilv) beside each, when it is installed.
//
//   tuner_bench            the table by register and the totals

#include "processor/BrakkorProcessor.h"
#include "support/TunerSignals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if BRAKKOR_BENCH_HAS_LILV
 #include <lilv/lilv.h>
 #include <lv2/atom/atom.h>
 #include <lv2/urid/urid.h>
#endif

using namespace tunersignals;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
// lead is where the attack sits in the generated signal. Both runners subtract it from their
// stream time, so time 0 is the attack and readings from before it come out negative and are not
// judged.
constexpr double lead = 0.2, judgedUntil = 1.2; // seconds after the attack

struct Sample
{
    double time;     // seconds from the attack
    double frequency; // 0: no reading
};

struct Run
{
    // In order of time; settleTime() depends on that.
    std::vector<Sample> readings;
    double cpuSeconds = 0.0;
};

using Detect = std::function<Run (const std::vector<float>&)>;

// Seconds on a monotonic clock with an arbitrary origin, so only differences mean anything. This
// is elapsed time: whatever else the machine runs can raise the cpuSeconds built from it, which is
// why the printed load average matters when comparing figures.
double now()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A new processor for each signal, so nothing learned from one note reaches the next. The mono
// layout has to be set before prepareToPlay(), and listening starts before the first block.
// Samples after the last whole block are not fed.
Run runBrakkor (const std::vector<float>& signal)
{
    BrakkorProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    processor.setBusesLayout (layout);
    processor.prepareToPlay (rate, blockSize);
    auto& brakkorTuner = processor.getTuner();
    brakkorTuner.startListening();

    Run run;
    juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (size_t at = 0; at + blockSize <= signal.size(); at += blockSize)
    {
        // processBlock() works in place, so the block still holds the previous output. Clearing it
        // also keeps any channel beyond the first silent.
        block.clear();
        block.copyFrom (0, 0, signal.data() + at, blockSize);
        processor.processBlock (block, midi);
        const double start = now();
        // Only update() is timed, with the callback's push_back inside it; processBlock() stays
        // outside the figure. Each call of the callback adds one reading, so the number per block
        // is up to the tuner. Anything but a pitched state is stored as 0, the mark for no
        // reading.
        brakkorTuner.update ([&] (const tuner::Reading& r, double time) {
            run.readings.push_back ({ time - lead, r.state == tuner::Reading::State::pitched ? r.frequency : 0.0 });
        });
        run.cpuSeconds += now() - start;
    }
    brakkorTuner.stopListening();
    return run;
}

#if BRAKKOR_BENCH_HAS_LILV
const char* const tunaUri = "http://gareus.org/oss/lv2/tuna#one";

// The host's side of the LV2 URID feature: the same URI has to give the same number for as long as
// the plug-in instance lives, so entries are not removed.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        // LV2 reserves 0 for a failed mapping, so numbering starts at 1: the first URI finds an
        // empty map and gets 1, the next new one 2.
        const auto id = (LV2_URID) ids.size() + 1;
        ids[uri] = id;
        return id;
    }
};

// tuna.lv2 with its default settings: its detected frequency after each block (0: none).
class Tuna
{
public:
    // The lookup gives null when the plug-in is not installed, which available() reports. The URI
    // node belongs to the caller and is freed here; the plug-in collection belongs to the world
    // and is not.
    Tuna()
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, tunaUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }
    ~Tuna() { lilv_world_free (world); }

    bool available() const { return plugin != nullptr; }

    // Runs one signal through a fresh instance, in the order LV2 asks for: instantiate, connect
    // the ports, activate, run, deactivate, free. The instance keeps pointers to the feature
    // structs and buffers below, so these locals must live until it is freed. If instantiation
    // fails the Run is empty, which judge() turns into NAN figures.
    Run operator() (const std::vector<float>& signal)
    {
        UridMap urids;
        LV2_URID_Map map { &urids, &UridMap::map };
        LV2_Feature mapFeature { LV2_URID__map, &map };
        const LV2_Feature* features[] { &mapFeature, nullptr };
        auto* instance = lilv_plugin_instantiate (plugin, rate, features);
        Run run;
        if (instance == nullptr)
            return run;

        const auto ports = lilv_plugin_get_num_ports (plugin);
        // The ports are connected to addresses inside controls, so it must not be resized after
        // this.
        std::vector<float> controls (ports, 0.0f), defaults (ports, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        std::vector<float> in (blockSize), out (blockSize);
        // LV2 atoms need 64-bit alignment, which a plain byte array does not promise; alignas
        // applies to both arrays.
        alignas (8) std::uint8_t controlIn[256] {}, notesOut[8192] {};
        auto* inputSequence = reinterpret_cast<LV2_Atom_Sequence*> (controlIn);
        const auto sequenceType = UridMap::map (&urids, LV2_ATOM__Sequence);
        const auto chunkType = UridMap::map (&urids, LV2_ATOM__Chunk);

        auto* isAudio = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        auto* isInput = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        auto* isControl = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
        auto* frequencySymbol = lilv_new_string (world, "freq_out");
        // Found by symbol, since port indices may differ between plug-in versions. The value is
        // read from controls[frequencyPort] after each run.
        const auto frequencyPort = lilv_port_get_index (plugin, lilv_plugin_get_port_by_symbol (plugin, frequencySymbol));
        bool inputAudioTaken = false;
        for (uint32_t p = 0; p < ports; ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            if (lilv_port_is_a (plugin, port, isAudio))
            {
                // The first audio input reads the signal; every other audio port shares out, whose
                // contents are never looked at.
                const bool input = lilv_port_is_a (plugin, port, isInput) && ! inputAudioTaken;
                inputAudioTaken = inputAudioTaken || input;
                lilv_instance_connect_port (instance, p, input ? in.data() : out.data());
            }
            else if (lilv_port_is_a (plugin, port, isControl))
            {
                // lilv gives NAN for a port without a default; such a port starts at 0. Output
                // controls get their slot here too, and the plug-in writes into it.
                controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else
            {
                // Ports that are neither audio nor control are taken as atom ports.
                lilv_instance_connect_port (instance, p, lilv_port_is_a (plugin, port, isInput) ? (void*) controlIn : (void*) notesOut);
            }
        }
        for (auto* node : { isAudio, isInput, isControl, frequencySymbol })
            lilv_node_free (node);

        lilv_instance_activate (instance);
        for (size_t at = 0; at + blockSize <= signal.size(); at += blockSize)
        {
            std::copy (signal.begin() + (long) at, signal.begin() + (long) at + blockSize, in.begin());
            // An empty sequence: the atom's size leaves out its own header, so with no events it
            // is just the sequence body's size.
            inputSequence->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
            inputSequence->body = { 0, 0 };
            auto* output = reinterpret_cast<LV2_Atom_Sequence*> (notesOut);
            // Before each run an output atom must state the room it has, here 8192 - 8 = 8184
            // bytes. The plug-in overwrites this header with what it wrote, so it has to be set
            // again for every block.
            output->atom = { sizeof (notesOut) - sizeof (LV2_Atom), chunkType };
            const double start = now();
            lilv_instance_run (instance, blockSize);
            run.cpuSeconds += now() - start;
            // One reading per block, stamped with the block's end: the first is at 256 / 48000 -
            // 0.2 = -0.195 s.
            run.readings.push_back ({ (double) (at + blockSize) / rate - lead, controls[frequencyPort] });
        }
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
        return run;
    }

private:
    LilvWorld* world = nullptr;
    // Owned by world, so valid only until the destructor frees that.
    const LilvPlugin* plugin = nullptr;
};
#endif

// NAN stands for never: no steady reading, or not settled by the end of the judged time. Totals
// tests for it before adding.
struct Figures
{
    double error = NAN;          // the steady reading's, in cents
    double settleCoarse = NAN;   // seconds until within 5 cents for good
    double settleFine = NAN;     // seconds until within the accuracy limit for good
    int wrongNotes = 0;          // readings more than 50 cents off
};

// Signed, positive when sharp: 442 Hz against 440 Hz is +7.85 cents. f must be above 0, so callers
// sort out missing readings first.
double cents (double f, double truth) { return 1200.0 * std::log2 (f / truth); }

// The first time after which every reading up to `judgedUntil` is within `limit` cents.
double settleTime (const Run& run, double truth, double limit)
{
    // Start of the current unbroken stretch of good readings. A miss, or a block without a
    // reading, clears it: good at 0.10 s, off at 0.15 s and good from 0.20 s on gives 0.20. It
    // ends as NAN if the last judged reading is bad or there was none.
    double since = NAN;
    for (const auto& s : run.readings)
    {
        if (s.time < 0.0 || s.time > judgedUntil)
            continue;
        const bool good = s.frequency > 0.0 && std::abs (cents (s.frequency, truth)) <= limit;
        if (! good)
            since = NAN;
        else if (std::isnan (since))
            since = s.time;
    }
    return since;
}

// truth is the detuned pitch itself, not the nearest semitone, so the 50 cents for a wrong note
// are counted from what was really played. Wrong notes count from the attack on, while the steady
// error uses only readings from 0.3 s; limit affects settleFine alone.
Figures judge (const Run& run, double truth, double limit)
{
    Figures f;
    std::vector<double> steady;
    for (const auto& s : run.readings)
        if (s.frequency > 0.0 && s.time >= 0.0 && s.time <= judgedUntil)
        {
            if (std::abs (cents (s.frequency, truth)) > 50.0)
                ++f.wrongNotes;
            if (s.time >= 0.3)
                steady.push_back (cents (s.frequency, truth));
        }
    if (! steady.empty())
    {
        std::sort (steady.begin(), steady.end());
        // The median, so a few stray readings do not move it; with an even count it is the upper
        // of the middle two. The sign is kept, and Totals takes the absolute value.
        f.error = steady[steady.size() / 2];
    }
    f.settleCoarse = settleTime (run, truth, 5.0);
    f.settleFine = settleTime (run, truth, limit);
    return f;
}

// Sums over many notes for one tuner. Settling times are averaged over the notes that settled, so
// they must be read beside the settled/cases counts: a note that never settles lowers the count
// but leaves mean and worst alone.
struct Totals
{
    int cases = 0, withinLimit = 0, settledFine = 0, settledCoarse = 0, wrongNotes = 0;
    double worstError = 0.0, sumError = 0.0, worstCoarse = 0.0, sumCoarse = 0.0, worstFine = 0.0, sumFine = 0.0;
    double cpu = 0.0, audio = 0.0;

    void add (const Figures& f, double limit, const Run& run, double seconds)
    {
        ++cases;
        if (! std::isnan (f.error))
        {
            worstError = std::max (worstError, std::abs (f.error));
            sumError += std::abs (f.error);
            withinLimit += std::abs (f.error) <= limit ? 1 : 0;
        }
        else
        {
            // Stays for the rest of the run, as std::max() with infinity gives infinity again.
            worstError = INFINITY;
        }
        // The commas make all three updates one statement under the if.
        if (! std::isnan (f.settleCoarse))
            ++settledCoarse, sumCoarse += f.settleCoarse, worstCoarse = std::max (worstCoarse, f.settleCoarse);
        if (! std::isnan (f.settleFine))
            ++settledFine, sumFine += f.settleFine, worstFine = std::max (worstFine, f.settleFine);
        wrongNotes += f.wrongNotes;
        cpu += run.cpuSeconds;
        audio += seconds;
    }

    void print (const char* name, const char* who) const
    {
        // Seconds become milliseconds and CPU time a percentage of the audio's length: 0.01 s
        // spent on 2 s of audio prints 0.5. With no settled note the mean would divide by zero, so
        // it prints NAN.
        std::printf ("%-7s %-8s %4d  %6.3f %7.3f  %3d/%-3d  %5.0f %6.0f %3d/%-3d  %5.0f %6.0f %3d/%-3d  %5d  %8.4f\n", name, who, cases,
                     cases > 0 ? sumError / cases : 0.0, worstError, withinLimit, cases,
                     settledCoarse > 0 ? 1000.0 * sumCoarse / settledCoarse : NAN, 1000.0 * worstCoarse, settledCoarse, cases,
                     settledFine > 0 ? 1000.0 * sumFine / settledFine : NAN, 1000.0 * worstFine, settledFine, cases,
                     wrongNotes, audio > 0.0 ? 100.0 * cpu / audio : 0.0);
    }
};

// The first three fields of /proc/loadavg; where that cannot be read the strings stay empty and
// the result is "unknown".
std::string loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a.empty() ? "unknown" : a + " " + b + " " + c;
}
} // namespace

int main()
{
    // Declared first so that it outlives every processor made during the runs.
    juce::ScopedJuceInitialiser_GUI framework;
    std::printf ("tuner_bench: %d cores, load average %s\n", (int) std::thread::hardware_concurrency(), loadAverage().c_str());

    // This order is also the order of the printed rows; the names are the keys into the Totals
    // maps.
    std::vector<std::pair<const char*, Detect>> tuners { { "brakkor", runBrakkor } };
#if BRAKKOR_BENCH_HAS_LILV
    Tuna tuna;
    if (tuna.available())
        tuners.push_back ({ "tuna", std::ref (tuna) });
    else
        std::printf ("tuna.lv2 is not installed (Debian package x42-plugins): Brakkor's figures alone\n");
#else
    std::printf ("built without lilv: Brakkor's figures alone\n");
#endif

    struct Register
    {
        const char* name;
        std::vector<int> notes;
    };
    // MIDI note numbers. The 17 notes at 7 detunings each make 119 cases per tuner in the "all"
    // rows, 14 of them in the B0 row.
    const Register registers[] { { "B0", { 23, 26 } },         { "E1-A1", { 28, 31, 33 } },  { "D2-B2", { 38, 40, 43, 47 } },
                                 { "E3-B3", { 52, 57, 59 } }, { "E4-A4", { 64, 69 } },       { "E5-E6", { 76, 81, 88 } } };
    const double detunes[] { -50.0, -31.0, -7.5, 0.0, 12.0, 38.0, 50.0 };

    std::printf ("\n%-7s %-8s %4s  %14s  %-7s  %-20s  %-20s  %5s  %8s\n", "notes", "tuner", "n", "|error| cents", "<=limit",
                 "settle 5 cents ms", "settle limit ms", "wrong", "CPU %");
    std::printf ("%-7s %-8s %4s  %6s %7s  %7s  %5s %6s %7s  %5s %6s %7s  %5s  %8s\n", "", "", "", "mean", "worst", "", "mean",
                 "worst", "settled", "mean", "worst", "settled", "notes", "of audio");

    std::map<std::string, Totals> overall;
    int index = 0;
    for (const auto& reg : registers)
    {
        std::map<std::string, Totals> totals;
        for (const int midi : reg.notes)
            for (const double detune : detunes)
            {
                Pluck p;
                p.frequency = noteFrequency (midi, detune);
                // Seven detunings do not divide by three, so a detuning meets another partial
                // level on the next note: -50 cents has index 0, 7 and 14 on the first three
                // notes, giving 0.4, 1.2 and 2.5.
                p.second = index % 3 == 0 ? 0.4 : index % 3 == 1 ? 1.2 : 2.5;
                p.inharmonicity = midi < 40 ? 4.0e-4 : midi < 64 ? 1.5e-4 : 4.0e-5;
                p.noise = 0.002;
                p.lead = lead;
                // Fixed per case, so every run sees the same noise. The truncated detunings span
                // 100, less than the 131 between neighbouring notes, so no two cases share a seed.
                p.seed = (std::uint32_t) (midi * 131 + (int) detune);
                ++index;
                const auto signal = pluck (p, rate);
                // Takes in both notes of the B0 row, 23 and 26; from 28 (E1) up the tighter limit
                // holds.
                const double limit = midi < 28 ? 1.0 : 0.5;
                // All tuners hear the identical signal, and each result goes into both the
                // register's totals and the overall ones.
                for (auto& [who, run] : tuners)
                {
                    const auto result = run (signal);
                    const auto figures = judge (result, p.frequency, limit);
                    totals[who].add (figures, limit, result, (double) signal.size() / rate);
                    overall[who].add (figures, limit, result, (double) signal.size() / rate);
                }
            }
        for (const auto& [who, _] : tuners)
            totals[who].print (reg.name, who);
    }
    std::printf ("\n");
    for (const auto& [who, _] : tuners)
        overall[who].print ("all", who);
    std::printf ("\nlimit: 0.5 cent from E1 up, 1 cent at B0; settle: from the attack until the reading stays within\n"
                 "5 cents / the limit up to 1.2 s; wrong notes: readings more than 50 cents off; a worst of inf is a\n"
                 "note never read steadily\n");
    return 0;
}
