// One 30 Hz frame of the console view and of the effects view: the editor painted whole into an
// image of its window size, at scale 1.0 and 2.0 (a frame has 33 ms). The editor needs a display: run it under
// xvfb-run on a machine without one.

#include <benchmark/benchmark.h>

#include "editor/BrakkorEditor.h"
#include "processor/BrakkorProcessor.h"

namespace
{
void paintFrames (benchmark::State& state, int view, int width, int height)
{
    const float scale = (float) state.range (0) / 10.0f;

    BrakkorProcessor processor;
    // Half of the effects on, so that lit and switched-off boards are both drawn.
    for (const auto* id : { "filton", "octon", "choron" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);

    BrakkorEditor editor (processor);
    editor.setVisible (true);
    editor.setView (view);
    editor.setSize (juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale));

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

void consoleFrame (benchmark::State& state) { paintFrames (state, BrakkorEditor::consoleView, 600, 532); }
void effectsFrame (benchmark::State& state) { paintFrames (state, BrakkorEditor::effectsView, 800, 444); }
} // namespace

BENCHMARK (consoleFrame)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);
BENCHMARK (effectsFrame)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);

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
