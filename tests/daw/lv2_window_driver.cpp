// The LV2 module of the DAW tests: the shipped plug-in and its UI, and beside them a player at a
// window of their own. Headless Ardour opens no plug-in window, so this player does what a host's
// window would: when the file BRAKKOR_DAW_WINDOW_CLICK names appears, it opens the plug-in's own
// UI (through instance access, in an X window of its own) on every instance, clicks the QUALITY
// board's factor that the file holds (1, 2, 4 or 8, while playing) in the effects view, closes
// the UI and writes each instance's factor afterwards, one a line, into the same name with
// ".done". The tests put this module in place of the bundle's; it is never installed.

#define lv2_descriptor shippedDescriptor
#include "Lv2Entry.cpp"
#undef lv2_descriptor

#include "editor/BrakkorEditor.h"
#include "editor/QualityBoard.h"

#include <X11/Xlib.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
std::mutex instancesLock;
std::vector<LV2_Handle> instances;
std::thread player;
std::atomic<bool> stopPlaying { false };
// A host that leaves without cleaning up its instances must not leave the player running.
struct StopsThePlayer
{
    ~StopsThePlayer()
    {
        stopPlaying = true;
        if (player.joinable())
            player.join();
    }
} stopsThePlayer;

juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false };
}

QualityBoard* qualityBoardIn (juce::Component* within)
{
    if (within == nullptr)
        return nullptr;
    if (auto* board = dynamic_cast<QualityBoard*> (within))
        return board;
    for (auto* child : within->getChildren())
        if (auto* board = qualityBoardIn (child))
            return board;
    return nullptr;
}

// Opens the UI on one instance, as a host's window does, clicks the factor and closes it again.
// The UI's thread (this one) is the message thread while the UI is open.
int clickQuality (Display* display, LV2_Handle handle, int factor)
{
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    const auto* ui = lv2ui_descriptor (0);
    const LV2_Feature parentFeature { LV2_UI__parent, (void*) parent };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, handle };
    const LV2_Feature* features[] = { &parentFeature, &instanceFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    auto* uiHandle = ui->instantiate (ui, lv2shell::pluginUri, "", write, nullptr, &widget, features);
    int shown = 0;
    if (uiHandle != nullptr)
    {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
        const auto spin = [&] (int ms)
        {
            for (int i = 0; i < ms / 16; ++i)
            {
                idle->idle (uiHandle);
                std::this_thread::sleep_for (std::chrono::milliseconds (16));
            }
        };
        auto& processor = static_cast<lv2shell::Plugin*> (handle)->getProcessor();
        spin (300);
        if (auto* editor = dynamic_cast<BrakkorEditor*> (processor.getActiveEditor()))
        {
            editor->setView (BrakkorEditor::effectsView);
            spin (300);
            const int factors[] = { 1, 2, 4, 8 };
            const auto segment = (int) (std::find (std::begin (factors), std::end (factors), factor) - std::begin (factors));
            if (auto* board = qualityBoardIn (editor); board != nullptr && segment < 4 && board->getRow (0).getWidth() > 0)
            {
                auto& playing = board->getRow (0);
                playing.mouseDown (pressAt (playing, playing.getSegmentBounds (segment).getCentre().toFloat()));
            }
            spin (300);
        }
        shown = processor.getQualitySettings().playing;
        ui->cleanup (uiHandle);
    }
    XDestroyWindow (display, parent);
    XSync (display, False);
    return shown;
}

void play (juce::File trigger)
{
    while (! stopPlaying)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (! trigger.existsAsFile())
            continue;
        const int factor = trigger.loadFileAsString().trim().getIntValue();
        trigger.deleteFile();
        // The framework asks a screen without a window manager for properties it lacks; Xlib's
        // own handler would end the host on the errors.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        juce::StringArray shown;
        if (Display* display = XOpenDisplay (nullptr))
        {
            std::vector<LV2_Handle> now;
            {
                const std::lock_guard<std::mutex> lock (instancesLock);
                now = instances;
            }
            for (auto* handle : now)
                shown.add (juce::String (clickQuality (display, handle, factor)));
            XCloseDisplay (display);
        }
        trigger.getSiblingFile (trigger.getFileName() + ".done").replaceWithText (shown.joinIntoString ("\n") + "\n", false, false, "\n");
    }
}

LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* features)
{
    auto* handle = shippedDescriptor (0)->instantiate (d, rate, path, features);
    const auto* trigger = std::getenv ("BRAKKOR_DAW_WINDOW_CLICK");
    if (handle == nullptr || trigger == nullptr)
        return handle;
    const std::lock_guard<std::mutex> lock (instancesLock);
    instances.push_back (handle);
    if (! player.joinable())
    {
        stopPlaying = false;
        player = std::thread (play, juce::File (juce::String::fromUTF8 (trigger)));
    }
    return handle;
}

void cleanup (LV2_Handle handle)
{
    std::thread done;
    {
        const std::lock_guard<std::mutex> lock (instancesLock);
        instances.erase (std::remove (instances.begin(), instances.end(), handle), instances.end());
        if (instances.empty() && player.joinable())
        {
            stopPlaying = true;
            done = std::move (player);
        }
    }
    if (done.joinable())
        done.join();
    shippedDescriptor (0)->cleanup (handle);
}

const LV2_Descriptor driven = [] {
    auto d = *shippedDescriptor (0);
    d.instantiate = instantiate;
    d.cleanup = cleanup;
    return d;
}();
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &driven : nullptr;
}
