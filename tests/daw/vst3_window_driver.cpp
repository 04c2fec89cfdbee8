// The VST3 module of the DAW tests: the shipped module (Brakkor-shipped.so beside this one) with
// a player at a window of their own. Headless Ardour opens no plug-in window, so this player does
// what a host's window does: when the file BRAKKOR_DAW_WINDOW_CLICK names appears, it opens the
// editor of the last controller made (the host's own call, createView), on an X window of its own
// at the screen's top left, served by a run loop of its own, and follows the file's lines in
// order: "click X Y" clicks through the X server (pixels from the window's top left), as a
// player's pointer would; "shot PATH" writes the window's pixels as a PPM image to PATH; "await
// PATH" serves the window until PATH exists (the test's next step is done). Then it closes the
// window and writes "clicked N" into the same name with ".done".
// Everything else is the shipped module's, passed through. The tests put this module in place of
// the bundle's; it is never installed.

#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

// The interface ids this module asks for, beside the core ones.
namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (Linux::IRunLoop)
DEF_CLASS_IID (Vst::IEditController)
} // namespace Steinberg

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

void* shipped = nullptr;
std::mutex controllersLock;
std::vector<Vst::IEditController*> controllers;
std::thread player;
std::atomic<bool> stopPlaying { false };
// A host that leaves without leaving the module must not leave the player running.
struct StopsThePlayer
{
    ~StopsThePlayer()
    {
        stopPlaying = true;
        if (player.joinable())
            player.join();
    }
} stopsThePlayer;

// The host's run loop for the one window: the plug-in's descriptors polled and its timers fired.
struct RunLoop final : Linux::IRunLoop
{
    struct Watch { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };
    struct Timer { Linux::ITimerHandler* handler; int ms; std::chrono::steady_clock::time_point due; };
    std::vector<Watch> watches;
    std::vector<Timer> timers;

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        watches.push_back ({ handler, fd });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        watches.erase (std::remove_if (watches.begin(), watches.end(), [handler] (const Watch& w) { return w.handler == handler; }),
                       watches.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, (int) ms, std::chrono::steady_clock::now() + std::chrono::milliseconds (ms) });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }
    void pump (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
        {
            std::vector<pollfd> fds;
            for (const auto& w : watches)
                fds.push_back ({ w.fd, POLLIN, 0 });
            ::poll (fds.data(), (nfds_t) fds.size(), 5);
            const auto ready = watches;
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0
                    && std::any_of (watches.begin(), watches.end(),
                                    [&] (const Watch& w) { return w.handler == ready[i].handler && w.fd == ready[i].fd; }))
                    ready[i].handler->onFDIsSet (ready[i].fd);
            const auto now = std::chrono::steady_clock::now();
            for (auto t : std::vector<Timer> (timers))
                if (t.due <= now)
                {
                    for (auto& live : timers)
                        if (live.handler == t.handler)
                            live.due = now + std::chrono::milliseconds (live.ms);
                    t.handler->onTimer();
                }
        }
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        *obj = sameIid (wanted, FUnknown::iid) || sameIid (wanted, Linux::IRunLoop::iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The window's frame: the editor's own resizes (the effects view is larger) resize the window.
struct Frame final : IPlugFrame
{
    Frame (RunLoop& l, Display* d) : loop (l), display (d) {}
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        XResizeWindow (display, window, (unsigned) std::max (1, size->getWidth()), (unsigned) std::max (1, size->getHeight()));
        XSync (display, False);
        return view->onSize (size);
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (sameIid (wanted, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (&loop);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    RunLoop& loop;
    Display* display;
    Window window = 0;
};

struct Step
{
    std::string word, path;
    int x = 0, y = 0;
};

void writeShot (Display* display, Window window, const std::string& path)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    std::ofstream out (path + ".new", std::ios::binary);
    out << "P6\n" << attributes.width << " " << attributes.height << "\n255\n";
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            const char rgb[3] = { (char) ((pixel >> 16) & 0xff), (char) ((pixel >> 8) & 0xff), (char) (pixel & 0xff) };
            out.write (rgb, 3);
        }
    XDestroyImage (image);
    out.close();
    std::rename ((path + ".new").c_str(), path.c_str());
}

int openAndFollow (Display* display, Vst::IEditController& controller, const std::vector<Step>& steps)
{
    RunLoop loop;
    Frame frame (loop, display);
    IPlugView* view = controller.createView (Vst::ViewType::kEditor);
    if (view == nullptr)
        return 0;
    ViewRect size {};
    view->getSize (&size);
    frame.window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) std::max (1, size.getWidth()),
                                        (unsigned) std::max (1, size.getHeight()), 0, 0, 0);
    XMapWindow (display, frame.window);
    XSync (display, False);
    view->setFrame (&frame);
    int clicked = 0;
    if (view->attached (reinterpret_cast<void*> (frame.window), kPlatformTypeX11EmbedWindowID) == kResultOk)
    {
        loop.pump (800);
        for (const auto& step : steps)
        {
            if (step.word == "click")
            {
                XTestFakeMotionEvent (display, -1, step.x, step.y, 0);
                XTestFakeButtonEvent (display, 1, True, 0);
                XTestFakeButtonEvent (display, 1, False, 30);
                XFlush (display);
                loop.pump (800);
                ++clicked;
            }
            else if (step.word == "shot")
                writeShot (display, frame.window, step.path);
            else if (step.word == "await")
            {
                for (int i = 0; i < 600 && ! std::ifstream (step.path) && ! stopPlaying; ++i)
                    loop.pump (50);
                loop.pump (800); // what the step changed shows
            }
        }
        view->removed();
    }
    view->setFrame (nullptr);
    view->release();
    XDestroyWindow (display, frame.window);
    XSync (display, False);
    return clicked;
}

void play (std::string trigger)
{
    while (! stopPlaying)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        std::ifstream in (trigger);
        if (! in)
            continue;
        std::vector<Step> steps;
        for (Step step; in >> step.word;)
        {
            if (step.word == "click")
                in >> step.x >> step.y;
            else
                in >> step.path;
            steps.push_back (step);
        }
        in.close();
        std::remove (trigger.c_str());

        Vst::IEditController* controller = nullptr;
        {
            const std::lock_guard<std::mutex> lock (controllersLock);
            if (! controllers.empty())
                controller = controllers.back();
        }
        int clicked = 0;
        // The framework asks a screen without a window manager for properties it lacks; Xlib's
        // own handler would end the host on the errors.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        if (Display* display = XOpenDisplay (nullptr); display != nullptr)
        {
            if (controller != nullptr)
                clicked = openAndFollow (display, *controller, steps);
            XCloseDisplay (display);
        }
        std::ofstream (trigger + ".done") << "clicked " << clicked << "\n";
    }
}

// The shipped factory, except that the controllers it makes are remembered for the player.
class Factory final : public IPluginFactory3
{
public:
    explicit Factory (IPluginFactory* f) : inner (f)
    {
        inner->queryInterface (IPluginFactory2::iid, (void**) &inner2);
        inner->queryInterface (IPluginFactory3::iid, (void**) &inner3);
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wantedIid, void** obj) override
    {
        const auto result = inner->createInstance (cid, wantedIid, obj);
        const char* trigger = std::getenv ("BRAKKOR_DAW_WINDOW_CLICK");
        if (result != kResultOk || *obj == nullptr || trigger == nullptr || ! isController (cid))
            return result;
        Vst::IEditController* controller = nullptr;
        static_cast<FUnknown*> (*obj)->queryInterface (Vst::IEditController::iid, (void**) &controller);
        const std::lock_guard<std::mutex> lock (controllersLock);
        if (controller != nullptr)
            controllers.push_back (controller); // kept until the module is left
        if (! player.joinable())
            player = std::thread (play, std::string (trigger));
        return result;
    }
    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, IPluginFactory::iid) || sameIid (wanted, IPluginFactory2::iid)
            || sameIid (wanted, IPluginFactory3::iid))
        {
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    bool isController (FIDString cid)
    {
        for (int32 i = 0; i < inner->countClasses(); ++i)
        {
            PClassInfo info {};
            if (inner->getClassInfo (i, &info) == kResultOk && sameIid (info.cid, reinterpret_cast<const char*> (cid)))
                return std::strcmp (info.category, kVstComponentControllerClass) == 0;
        }
        return false;
    }

    IPluginFactory* inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
};

template <typename Function>
Function shippedEntry (const char* name)
{
    return shipped != nullptr ? reinterpret_cast<Function> (dlsym (shipped, name)) : nullptr;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) bool ModuleEntry (void*)
{
    Dl_info self {};
    if (shipped == nullptr && dladdr (reinterpret_cast<void*> (&ModuleEntry), &self) != 0 && self.dli_fname != nullptr)
    {
        std::string path (self.dli_fname);
        path = path.substr (0, path.find_last_of ('/') + 1) + "Brakkor-shipped.so";
        shipped = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    auto entry = shippedEntry<bool (*) (void*)> ("ModuleEntry");
    return entry != nullptr && entry (shipped);
}

extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit()
{
    stopPlaying = true;
    if (player.joinable())
        player.join();
    {
        const std::lock_guard<std::mutex> lock (controllersLock);
        for (auto* controller : controllers)
            controller->release();
        controllers.clear();
    }
    auto exit = shippedEntry<bool (*)()> ("ModuleExit");
    return exit != nullptr && exit();
}

extern "C" __attribute__ ((visibility ("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto getFactory = shippedEntry<IPluginFactory* (*)()> ("GetPluginFactory");
    auto* inner = getFactory != nullptr ? getFactory() : nullptr;
    static auto* factory = inner != nullptr ? new Factory (inner) : nullptr;
    return factory;
}
