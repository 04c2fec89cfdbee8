// Engine speed at 48 kHz stereo in 512-sample blocks: nanoseconds per stereo frame and realtime
// factor (seconds of audio per second of CPU) for the default sound, every effect on, and the
// cabinet FIR; each beside the same sound through the plain per-sample chain (ScalarRig.h). Then
// the plug-in's whole path (PlugInPath/...): the processor with the default sound at each
// oversampling factor and filter choice, the engine at the higher rate and both resamplers.
//
//   engine_bench [benchmark options]   timed runs; --instructions FILE adds the instructions per
//                                      stereo frame that FILE lists ("name count" lines)
//   engine_bench --count NAME          runs NAME for a fixed stretch inside countedBlocks(), for
//                                      an instruction counter (scripts/bench.sh uses callgrind)
//   engine_bench --baseline ...        either of the above on the SSE2 code alone
//   engine_bench --eight-wide ...      the AVX2 code with its eight-wide tanh even where the
//                                      processor has AVX-512 (callgrind, which offers no AVX-512,
//                                      always counts this one)

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "ScalarRig.h"
#include "engine/FastMath.h"
#include "engine/RigEngine.h"
#include "processor/BrakkorProcessor.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A few seconds of a decaying, slightly detuned bass-like tone with some noise, stereo.
juce::AudioBuffer<float> makeSignal()
{
    const int length = (int) rate * 2;
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (7);
    for (int i = 0; i < length; ++i)
    {
        const double t = (double) (i % 24000) / rate;
        const float env = (float) std::exp (-4.0 * t);
        const float tone = (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * (double) i / rate)
                                    + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.3 * (double) i / rate));
        signal.setSample (0, i, 0.5f * env * tone + 0.01f * (random.nextFloat() - 0.5f));
        signal.setSample (1, i, 0.5f * env * tone * 0.9f + 0.01f * (random.nextFloat() - 0.5f));
    }
    return signal;
}

enum class Sound { defaultSound, everyEffect, cabinetFir1024 };

// A 1024-tap user response in a folder of the benchmark's own; the folder is gone on return.
template <typename Rig>
bool prepareWithCabinet (Rig& rig)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("brakkor-bench-cab", "", false);
    folder.createDirectory();
    {
        juce::AudioBuffer<float> ir (1, 1024);
        juce::Random random (3);
        for (int i = 0; i < 1024; ++i)
            ir.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 200.0f));
        auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile ("cab.wav"));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, 1024);
    }
    rig.setCabinetFolder (folder);
    rig.prepare (rate, blockSize, 2);
    folder.deleteRecursively();
    return true;
}

// One engine (the real one or the plain chain) fed block after block with the looped signal.
template <typename Rig>
struct Runner
{
    Rig rig;
    RigParams params;
    juce::AudioBuffer<float> signal = makeSignal();
    juce::AudioBuffer<float> block { 2, blockSize };
    int start = 0;
    double ppq = 0.0;
    bool ready = true;

    explicit Runner (Sound sound)
    {
        if (sound == Sound::cabinetFir1024)
        {
            prepareWithCabinet (rig);
            ready = responseOf (rig).size() == 1024;
        }
        else
        {
            rig.prepare (rate, blockSize, 2);
        }

        if (sound == Sound::everyEffect)
            params = ScalarRig::everyEffect();
        else
            params.blend = 0.35f;
        params.useCabinetIR = sound == Sound::cabinetFir1024;
    }

    static const std::vector<float>& responseOf (const RigEngine& e) { return e.getCabinetFir().getState().response; }
    static const std::vector<float>& responseOf (const ScalarRig& s) { return s.cabinetResponse(); }

    void blocks (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            if (start + blockSize > signal.getNumSamples())
                start = 0;
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, start, blockSize);
            params.ppqPosition = ppq;
            rig.setParameters (params);
            rig.process (block, nullptr);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            start += blockSize;
            ppq += blockSize / rate * params.bpm / 60.0;
        }
    }
};

template <typename Rig>
void timed (benchmark::State& state, Sound sound)
{
    auto runner = std::make_unique<Runner<Rig>> (sound);
    if (! runner->ready)
    {
        state.SkipWithError ("cabinet response did not load");
        return;
    }
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
        runner->blocks (1);
}

void Engine (benchmark::State& state, Sound sound) { timed<RigEngine> (state, sound); }

// The processor with the default sound at an oversampling factor and filter choice, fed block
// after block with the looped signal.
struct PlugInRunner
{
    const juce::ScopedJuceInitialiser_GUI framework; // the parameter state's timers
    std::unique_ptr<BrakkorProcessor> processor = std::make_unique<BrakkorProcessor>();
    juce::AudioBuffer<float> signal = makeSignal();
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    int start = 0;

    PlugInRunner (int factor, quality::Filters filters)
    {
        processor->engine.setCabinetFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getNonexistentChildFile ("brakkor-bench-no-cab", "", false));
        processor->setQualitySettings ({ factor, 0, filters });
        processor->prepareToPlay (rate, blockSize);
    }

    void blocks (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            if (start + blockSize > signal.getNumSamples())
                start = 0;
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, start, blockSize);
            processor->processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            start += blockSize;
        }
    }
};

void PlugInPath (benchmark::State& state, int factor, quality::Filters filters)
{
    PlugInRunner runner (factor, filters);
    for (auto _ : state)
        runner.blocks (1);
}
void ScalarChain (benchmark::State& state, Sound sound) { timed<ScalarRig> (state, sound); }

// The stretch an instruction counter sees: callgrind collects inside this function only.
template <typename AnyRunner>
__attribute__ ((noinline)) void countedBlocks (AnyRunner& runner, int count)
{
    runner.blocks (count);
}

// Half a second to settle the smoothed controls, then four seconds counted.
template <typename AnyRunner>
int countRunner (AnyRunner& runner)
{
    juce::ScopedNoDenormals noDenormals;
    const int blocksPerSecond = (int) (rate / blockSize);
    runner.blocks (blocksPerSecond / 2);
    const int counted = 4 * blocksPerSecond;
    countedBlocks (runner, counted);
    std::printf ("%d frames\n", counted * blockSize);
    return 0;
}

template <typename Rig>
int count (Sound sound)
{
    auto runner = std::make_unique<Runner<Rig>> (sound);
    return runner->ready ? countRunner (*runner) : 1;
}

// PlugInPath/1x, 2xLowLatency ... 8xLinearPhase, as the timed runs name them.
int countPlugInPath (const std::string& variant)
{
    for (int factor : { 1, 2, 4, 8 })
        for (auto [filters, name] : { std::pair { quality::Filters::linearPhase, "LinearPhase" },
                                      std::pair { quality::Filters::lowLatency, "LowLatency" } })
            if (variant == std::to_string (factor) + "x" + (factor == 1 ? "" : name))
            {
                PlugInRunner runner (factor, filters);
                return countRunner (runner);
            }
    std::fprintf (stderr, "engine_bench: unknown benchmark 'PlugInPath/%s'\n", variant.c_str());
    return 2;
}

const std::map<std::string, Sound> sounds { { "DefaultSound", Sound::defaultSound },
                                            { "EveryEffect", Sound::everyEffect },
                                            { "CabinetFir1024", Sound::cabinetFir1024 } };

int countByName (const std::string& name)
{
    const auto slash = name.find ('/');
    if (name.compare (0, slash, "PlugInPath") == 0 && slash != std::string::npos)
        return countPlugInPath (name.substr (slash + 1));
    const auto sound = sounds.find (slash == std::string::npos ? "" : name.substr (slash + 1));
    if (sound == sounds.end())
    {
        std::fprintf (stderr, "engine_bench: unknown benchmark '%s'\n", name.c_str());
        return 2;
    }
    if (name.compare (0, slash, "Engine") == 0)
        return count<RigEngine> (sound->second);
    if (name.compare (0, slash, "ScalarChain") == 0)
        return count<ScalarRig> (sound->second);
    std::fprintf (stderr, "engine_bench: unknown benchmark '%s'\n", name.c_str());
    return 2;
}

// The library's table, then each run's figures per stereo frame and against real time, and at
// the end each sound's speed against the plain chain.
class FiguresReporter : public benchmark::ConsoleReporter
{
public:
    explicit FiguresReporter (std::map<std::string, double> instructionsPerFrame)
        : ConsoleReporter (OO_Tabular), instructions (std::move (instructionsPerFrame)) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            // Spread rows (standard deviation, coefficient of variation) are not speeds.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean" && run.aggregate_name != "median")
                continue;
            if (run.error_occurred || run.iterations == 0 || run.cpu_accumulated_time <= 0.0)
                continue;
            const double frames = (double) run.iterations * blockSize;
            const double nsPerFrame = run.cpu_accumulated_time / frames * 1.0e9;
            const double realtime = frames / rate / run.cpu_accumulated_time;
            auto& out = GetOutputStream();
            out << "  " << run.benchmark_name() << ": " << nsPerFrame << " ns per stereo frame, " << realtime << " x realtime";
            const auto name = run.run_name.str();
            const auto counted = instructions.find (name);
            if (counted != instructions.end())
                out << ", " << counted->second << " instructions per stereo frame";
            else if (const auto perf = run.counters.find ("INSTRUCTIONS"); perf != run.counters.end())
                out << ", " << perf->second.value / blockSize << " instructions per stereo frame";
            out << "\n";

            (run.run_type == Run::RT_Iteration ? speeds : medians)[name].push_back (nsPerFrame);
        }
    }

    void Finalize() override
    {
        auto& out = GetOutputStream();
        for (const auto& [name, sound] : sounds)
        {
            // The median of repeated runs: a neighbour's build steals single runs.
            const auto& from = speeds.empty() ? medians : speeds;
            const auto engine = from.find ("Engine/" + name), plain = from.find ("ScalarChain/" + name);
            if (engine == from.end() || plain == from.end())
                continue;
            const double e = median (engine->second), s = median (plain->second);
            out << "  " << name << ": engine " << s / e << " x the plain per-sample chain";
            const auto ei = instructions.find ("Engine/" + name), si = instructions.find ("ScalarChain/" + name);
            if (ei != instructions.end() && si != instructions.end())
                out << " (" << si->second / ei->second << " x fewer instructions)";
            out << "\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, double> instructions;
    std::map<std::string, std::vector<double>> speeds, medians;

    static double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
};

std::map<std::string, double> readInstructions (const char* path)
{
    std::map<std::string, double> counts;
    std::ifstream in (path);
    std::string name;
    double perFrame;
    while (in >> name >> perFrame)
        counts[name] = perFrame;
    return counts;
}
} // namespace

BENCHMARK_CAPTURE (Engine, DefaultSound, Sound::defaultSound);
BENCHMARK_CAPTURE (ScalarChain, DefaultSound, Sound::defaultSound);
BENCHMARK_CAPTURE (Engine, EveryEffect, Sound::everyEffect);
BENCHMARK_CAPTURE (ScalarChain, EveryEffect, Sound::everyEffect);
BENCHMARK_CAPTURE (Engine, CabinetFir1024, Sound::cabinetFir1024);
BENCHMARK_CAPTURE (ScalarChain, CabinetFir1024, Sound::cabinetFir1024);
BENCHMARK_CAPTURE (PlugInPath, 1x, 1, quality::Filters::linearPhase);
BENCHMARK_CAPTURE (PlugInPath, 2xLowLatency, 2, quality::Filters::lowLatency);
BENCHMARK_CAPTURE (PlugInPath, 4xLowLatency, 4, quality::Filters::lowLatency);
BENCHMARK_CAPTURE (PlugInPath, 8xLowLatency, 8, quality::Filters::lowLatency);
BENCHMARK_CAPTURE (PlugInPath, 2xLinearPhase, 2, quality::Filters::linearPhase);
BENCHMARK_CAPTURE (PlugInPath, 4xLinearPhase, 4, quality::Filters::linearPhase);
BENCHMARK_CAPTURE (PlugInPath, 8xLinearPhase, 8, quality::Filters::linearPhase);

int main (int argc, char** argv)
{
    // --baseline: the SSE2 code even where the processor has AVX2; --eight-wide: the AVX2 code
    // without the sixteen-wide tanh; each for its own figures.
    while (argc > 1 && (std::strcmp (argv[1], "--baseline") == 0 || std::strcmp (argv[1], "--eight-wide") == 0))
    {
        if (std::strcmp (argv[1], "--baseline") == 0)
            rigmath::useAvx2 = false;
        rigmath::useAvx512 = false;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }

    if (argc == 3 && std::strcmp (argv[1], "--count") == 0)
        return countByName (argv[2]);

    // Our own option, taken out before the library sees the rest.
    std::map<std::string, double> instructions;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--instructions") == 0 && i + 1 < argc)
            instructions = readInstructions (argv[++i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;
    FiguresReporter reporter (std::move (instructions));
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
