// What the open window costs while nothing but its animation moves: the editor on the desktop,
// its timer running, the message loop dispatching for a few seconds; the figure is the message
// thread's CPU time per second of wall time, for every view, header state, scale and a wide
// window shape. The loop waits for events as the standalone program's own loop does, instead of
// the framework's timed loop, which polls every millisecond and would count its own wake-ups.
// The first line is that loop with no window open. The editor needs a display: run it under
// xvfb-run on a machine without one.
//
//   editor_idle_bench [seconds per case, default 3] [view: front, console or effects; all if none]
//                     [scale: 0.6, 1 or 2; all if none] [header: expanded or collapsed; both if none]

#include "editor/BrakkorEditor.h"
#include "processor/BrakkorProcessor.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce

namespace
{
// Without a window manager the framework asks for properties that do not exist; a standalone
// program tolerates the X errors through its own handler, and so does this one.
int ignoreXError (void*, void*) { return 0; }

void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    if (auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<Handler (*) (Handler)> (dlsym (library, "XSetErrorHandler")))
            set (ignoreXError);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Dispatches messages for about this long, sleeping in between as the program's message loop does.
void runMessageLoopFor (double seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    // Wakes the loop at the end even when nothing else would.
    bool due = false;
    juce::Timer::callAfterDelay (juce::jmax (1, (int) (seconds * 1000.0)), [&due] { due = true; });
    while (! due || Clock::now() < end)
    {
       #if JUCE_MAJOR_VERSION >= 8
        juce::detail::dispatchNextMessageOnSystemQueue (false);
       #else
        juce::dispatchNextMessageOnSystemQueue (false);
       #endif
    }
}

struct Case
{
    const char* viewName;
    int view;
    bool collapsed;
    float scale;
    float widthFactor; // 1: the board's own shape; more: black bands either side
};

double measureLoop (double seconds)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    runMessageLoopFor (seconds);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    return wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

double measure (BrakkorProcessor& processor, const Case& c, double seconds)
{
    BrakkorEditor editor (processor);
    editor.setView (c.view);
    if (c.collapsed)
        editor.setHeaderCollapsed (true);

    // The size at scale 1 is the board's own; the editor keeps the scale the window fits.
    const int baseWidth = juce::roundToInt ((float) editor.getWidth() / editor.getScale());
    const int baseHeight = juce::roundToInt ((float) editor.getHeight() / editor.getScale());
    editor.setSize (juce::roundToInt ((float) baseWidth * c.scale * c.widthFactor),
                    juce::roundToInt ((float) baseHeight * c.scale));

    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);

    runMessageLoopFor (0.6); // the first frames build the caches
    const double percent = measureLoop (seconds);
    editor.removeFromDesktop();
    return percent;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    if (! (seconds > 0.0 && seconds < 600.0))
    {
        std::fprintf (stderr, "editor_idle_bench: seconds per case must be between 0 and 600\n");
        return 1;
    }

    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI framework;
    BrakkorProcessor processor;
    // Half of the effects on, so that lit and switched-off boards both animate.
    for (const auto* id : { "filton", "octon", "choron" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);

    const struct { const char* name; int view; } views[] {
        { "front", BrakkorEditor::frontView },
        { "console", BrakkorEditor::consoleView },
        { "effects", BrakkorEditor::effectsView },
    };

    std::printf ("%-8s %-9s %5s %6s %8s\n", "view", "header", "scale", "shape", "cpu %");
    std::printf ("%-8s %-9s %5s %6s %8.2f\n", "none", "-", "-", "-", measureLoop (seconds));
    const juce::String only = argc > 2 ? argv[2] : "";
    const float onlyScale = argc > 3 ? (float) std::atof (argv[3]) : 0.0f;
    const juce::String onlyHeader = argc > 4 ? argv[4] : "";
    for (const auto& v : views)
        if (only.isEmpty() || only == v.name)
        for (const bool collapsed : { false, true })
            if (onlyHeader.isEmpty() || onlyHeader == (collapsed ? "collapsed" : "expanded"))
            for (const float scale : { 0.6f, 1.0f, 2.0f })
                if (onlyScale <= 0.0f || std::abs (onlyScale - scale) < 0.01f)
                for (const float shape : { 1.0f, 1.5f })
                {
                    const Case c { v.name, v.view, collapsed, scale, shape };
                    const double percent = measure (processor, c, seconds);
                    std::printf ("%-8s %-9s %5.1f %6s %8.2f\n", v.name, collapsed ? "collapsed" : "expanded",
                                 scale, shape > 1.0f ? "wide" : "own", percent);
                    std::fflush (stdout);
                }
    return 0;
}
