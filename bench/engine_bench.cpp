// Engine speed at 48 kHz stereo in 512-sample blocks: nanoseconds per sample and realtime factor
// (seconds of audio per second of CPU) for the default sound, every effect on, and the cabinet FIR.

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/RigEngine.h"

#include <cmath>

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

RigParams everythingOn()
{
    RigParams p;
    p.pump = 0.8f;
    p.bassGrowl = 0.7f;
    p.guitarOctave = 0.8f;
    p.sub = 0.7f;
    p.gritOn = true;
    p.gritDrive = 0.5f;
    p.filterOn = true;
    p.filterEnv = 0.5f;
    p.filterReso = 0.6f;
    p.octOn = true;
    p.octSub = 0.5f;
    p.octUp = 0.4f;
    p.chorusOn = true;
    p.chorusMix = 0.5f;
    p.phaserOn = true;
    p.phaserMix = 0.4f;
    p.isPlaying = true;
    p.bpm = 128.0;
    return p;
}

void run (benchmark::State& state, RigEngine& engine, RigParams params)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::ScopedNoDenormals noDenormals;
    int start = 0;
    double ppq = 0.0;

    for (auto _ : state)
    {
        if (start + blockSize > signal.getNumSamples())
            start = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal, c, start, blockSize);
        params.ppqPosition = ppq;
        engine.setParameters (params);
        engine.process (block, nullptr);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        start += blockSize;
        ppq += blockSize / rate * params.bpm / 60.0;
    }

}

void DefaultSound (benchmark::State& state)
{
    RigEngine engine;
    engine.prepare (rate, blockSize, 2);
    RigParams p;
    p.blend = 0.35f;
    run (state, engine, p);
}

void EveryEffect (benchmark::State& state)
{
    RigEngine engine;
    engine.prepare (rate, blockSize, 2);
    run (state, engine, everythingOn());
}

void CabinetFir1024 (benchmark::State& state)
{
    // A 1024-tap user response in a folder of the benchmark's own.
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

    RigEngine engine;
    engine.cabinetFolderOverride = folder;
    engine.prepare (rate, blockSize, 2);
    folder.deleteRecursively();
    if (engine.cabIR.size() != 1024)
    {
        state.SkipWithError ("cabinet response did not load");
        return;
    }

    RigParams p;
    p.blend = 0.35f;
    p.useCabinetIR = true;
    run (state, engine, p);
}

// The library's table, then each run's figures per sample frame and against real time.
class FiguresReporter : public benchmark::ConsoleReporter
{
public:
    FiguresReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.iterations == 0 || run.cpu_accumulated_time <= 0.0)
                continue;
            const double frames = (double) run.iterations * blockSize;
            const double nsPerFrame = run.cpu_accumulated_time / frames * 1.0e9;
            const double realtime = frames / rate / run.cpu_accumulated_time;
            GetOutputStream() << "  " << run.benchmark_name() << ": " << nsPerFrame << " ns per sample (stereo frame), "
                              << realtime << " x realtime\n";
        }
    }
};
} // namespace

BENCHMARK (DefaultSound);
BENCHMARK (EveryEffect);
BENCHMARK (CabinetFir1024);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    FiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
