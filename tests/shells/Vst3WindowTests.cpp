// Editors in a bare host that gives every window the same run loop, as Ardour does: removing one
// instance, with its window open, closed or never opened, leaves the other instances' windows
// served by the run loop (their timers, their painting, the host's changes), and nothing of a
// removed instance reaches the host afterwards, even what it posted just before.

#include "BareVst3Host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>

using namespace barehost;

namespace
{
// An X11 window of the host's own, holding one editor.
class HostWindow
{
public:
    HostWindow (::Display* d, RunLoop& loop, Vst::IEditController& controller) : display (d), frame (loop)
    {
        view = controller.createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return;
        view->setFrame (&frame);
        ViewRect size {};
        view->getSize (&size);
        width = std::max (1, size.getWidth());
        height = std::max (1, size.getHeight());
        // In the screen's far corner, away from the windows other tests click on the same screen.
        const auto screen = DefaultScreen (display);
        const int x = std::max (0, DisplayWidth (display, screen) - width), y = std::max (0, DisplayHeight (display, screen) - height);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
        attached = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }
    ~HostWindow() { close(); }

    bool isOpen() const { return view != nullptr && attached; }

    void close()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    // The window's pixels as the X server holds them, the editor's included.
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> result;
        if (auto* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
        {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    result.push_back ((uint32_t) XGetPixel (image, x, y));
            XDestroyImage (image);
        }
        return result;
    }

private:
    ::Display* display;
    Frame frame;
    IPlugView* view = nullptr;
    ::Window window = 0;
    int width = 0, height = 0;
    bool attached = false;
};

struct XDisplay
{
    ::Display* x = XOpenDisplay (nullptr);
    ~XDisplay()
    {
        if (x != nullptr)
            XCloseDisplay (x);
    }
};

// Pumps the run loop until the window's pixels change, at most about `ms` milliseconds.
bool paintsAgain (RunLoop& loop, const HostWindow& window, const std::vector<uint32_t>& before, int ms)
{
    for (int waited = 0; waited < ms; waited += 100)
    {
        loop.pump (100);
        if (window.pixels() != before)
            return true;
    }
    return false;
}
} // namespace

// An X display, the module loaded and the host's run loop, in that order.
class ModuleOnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (display.x, nullptr) << "no X display";
        ASSERT_TRUE (module.isLoaded());
    }

    XDisplay display;
    Module module { BRAKKOR_VST3_BINARY };
    RunLoop loop;
};

class Vst3Windows : public ModuleOnDisplay, public ::testing::WithParamInterface<const char*>
{
};

class Vst3Lifetime : public ModuleOnDisplay
{
protected:
    // Restores a factory preset's state as a host does: into the component, then, with the
    // handler told so, into the controller.
    void restorePreset (Instance& instance)
    {
        auto state = Instance::presetState (juce::File (BRAKKOR_VST3_PRESET_DIR).getChildFile ("Wah Punk.vstpreset"));
        ASSERT_EQ (instance.component->setState (&state), kResultOk);
        state.position = 0;
        handler.insideSetComponentState = true;
        const auto restored = instance.controller->setComponentState (&state);
        handler.insideSetComponentState = false;
        ASSERT_EQ (restored, kResultOk);
    }

    Handler handler;
};

// The first instance's window is open, closed again, or never opened when it goes.
TEST_P (Vst3Windows, RemovingOneInstanceLeavesTheOthersWindowWorking)
{
    const juce::String firstWindow (GetParam());

    Handler firstHandler, secondHandler;
    auto first = std::make_unique<Instance> (module, firstHandler);
    Instance second (module, secondHandler);
    ASSERT_TRUE (first->isValid() && second.isValid());

    std::optional<HostWindow> firstEditor;
    if (firstWindow != "never opened")
    {
        firstEditor.emplace (display.x, loop, *first->controller);
        ASSERT_TRUE (firstEditor->isOpen());
    }
    HostWindow secondEditor (display.x, loop, *second.controller);
    ASSERT_TRUE (secondEditor.isOpen());
    loop.pump (500);
    if (firstWindow == "closed")
        firstEditor.reset();

    // The host changes a setting the window shows: the window follows.
    const auto dirt = second.parameterTitled ("Dirt");
    auto before = secondEditor.pixels();
    second.controller->setParamNormalized (dirt, 0.0);
    EXPECT_TRUE (paintsAgain (loop, secondEditor, before, 3000)) << "the window did not follow the host before the removal";

    firstEditor.reset();
    first.reset();
    loop.pump (300);

    EXPECT_FALSE (loop.watches.empty()) << "the plug-in no longer listens on the host's run loop";
    before = secondEditor.pixels();
    second.controller->setParamNormalized (dirt, 1.0);
    EXPECT_TRUE (paintsAgain (loop, secondEditor, before, 3000)) << "the window no longer paints the host's change";
    EXPECT_EQ (firstHandler.callsAfterRelease, 0);
}

INSTANTIATE_TEST_SUITE_P (FirstWindow, Vst3Windows, ::testing::Values ("open", "closed", "never opened"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });

// A host may delete an instance right after restoring its state, with an editor opened before:
// what the controller posted during the restore must not reach the host's handler once the host
// has let it go, nor run against the released instance while the host's loop goes on.
TEST_F (Vst3Lifetime, DeletingRightAfterSetComponentStateWithAnEditorOpenedBefore)
{
    {
        Instance instance (module, handler);
        ASSERT_TRUE (instance.isValid());
        {
            HostWindow editor (display.x, loop, *instance.controller);
            ASSERT_TRUE (editor.isOpen());
            loop.pump (300);
        }
        ASSERT_NO_FATAL_FAILURE (restorePreset (instance));
    }
    loop.pump (500);
    EXPECT_EQ (handler.callsAfterRelease, 0);
    EXPECT_EQ (handler.callsFromOtherThreads, 0);
}

// With a window open the framework runs on the host's loop: a host that holds a lock around
// setComponentState reads the restored values as the call returns, and no restart asks it to read
// them again later, on its loop or elsewhere (it would take the controller's values over controls
// the host has set since).
TEST_F (Vst3Lifetime, RestoredValuesAreNotAnnouncedAgainOnTheHostsLoop)
{
    HostApplication host ("Ardour");
    Instance instance (module, handler, &host);
    ASSERT_TRUE (instance.isValid());
    HostWindow editor (display.x, loop, *instance.controller);
    ASSERT_TRUE (editor.isOpen());
    loop.pump (300);

    ASSERT_NO_FATAL_FAILURE (restorePreset (instance));
    EXPECT_EQ (handler.restartsInside, 0);
    EXPECT_EQ (instance.controller->getParamNormalized (instance.parameterTitled ("Filter")), 1.0);
    loop.pump (1000);
    EXPECT_EQ (handler.valueRestartsAfter, 0);
    EXPECT_EQ (handler.callsFromOtherThreads, 0);
}
