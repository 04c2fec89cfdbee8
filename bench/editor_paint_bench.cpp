// One 30 Hz frame of the console view: the editor painted whole into an image of its window
// size, at scale 1.0 and 2.0 (a frame has 33 ms). The editor needs a display: run it under
// xvfb-run on a machine without one.

#include <benchmark/benchmark.h>

#include "editor/BrakkorEditor.h"
#include "processor/BrakkorProcessor.h"

namespace
{
void consoleFrame (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 10.0f;

    BrakkorProcessor processor;
    BrakkorEditor editor (processor);
    editor.setVisible (true);
    editor.setView (BrakkorEditor::consoleView);
    editor.setSize (juce::roundToInt (600.0f * scale), juce::roundToInt (532.0f * scale));

    juce::Image frame (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        editor.timerCallback(); // advance the animation as the timer would
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (300, 300));
    }

    state.counters["scale"] = editor.getScale();
    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
}
} // namespace

BENCHMARK (consoleFrame)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework; // the editor needs the message manager
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
