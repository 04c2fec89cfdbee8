/*
 * Plays the host's side of VST3 for a single plug-in module. Module loads the shared library and
 * keeps its factory and class ids; Instance uses them to create a component and a controller,
 * joins the two and gives the controller a Handler that counts calls. State travels through an
 * in-memory Stream, and Frame leads a view to the shared RunLoop, which calls the plug-in back
 * only inside pump(). Instance and Frame hold plain references, so Module, Handler and RunLoop
 * have to be declared before them and so be destroyed after them.
 */
#pragma once

// What a bare VST3 host does with the module, on the SDK's interfaces alone: the module loaded,
// a component and its controller made, connected and given a handler; editors on X11 windows of
// the host's own, driven by a run loop of the host's own that every window shares (as Ardour's).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <thread>
#include <vector>

namespace barehost
{
using namespace Steinberg;

// Array parameters decay to pointers, so the size has to come from the type TUID; sizeof (a) would
// compare only a pointer's worth of bytes.
inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// Asks an object for another of its interfaces. The result is null when the object is null or
// refuses; otherwise it carries a reference that the caller must release, as Instance::close()
// does for the connection points.
template <typename Interface>
Interface* query (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

inline juce::String text (const Vst::String128 s)
{
    // The SDK and JUCE use different 16-bit character types, hence the cast. Reading stops at the
    // terminating zero, so the array must contain one.
    return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) s));
}

// Reference counts of these host objects are never relied on: they outlive every instance.
#define BAREHOST_FIXED_REFS                                  \
    uint32 PLUGIN_API addRef() override { return 1; }        \
    uint32 PLUGIN_API release() override { return 1; }

// A growing byte buffer in memory. Reads and writes share one position: after writing 10 bytes, a
// read gets nothing until the caller seeks back to 0.
struct Stream final : IBStream
{
    std::vector<char> bytes;
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        // Clamps the request to what is left: with 10 bytes and position 8, a request for 4 gives
        // 2; at position 12 the remainder is -2 and becomes 0. A short read still returns
        // kResultOk, so only `done` tells the caller how much arrived.
        const auto n = (int32) std::max<int64> (0, std::min<int64> (count, (int64) bytes.size() - position));
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (done != nullptr)
            *done = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
        // Grows only when the write passes the end, so writing in the middle overwrites without
        // cutting off the tail. After a seek past the end the gap is filled with zeros: 4 bytes,
        // position 6 and a count of 2 give 8 bytes, with bytes 4 and 5 zero.
        if (position + count > (int64) bytes.size())
            bytes.resize ((size_t) (position + count));
        std::memcpy (bytes.data() + position, buffer, (size_t) count);
        position += count;
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end, where a negative `pos` moves
        // back into the data.
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : (int64) bytes.size() + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        *obj = sameIid (wanted, FUnknown::iid) || sameIid (wanted, IBStream::iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    BAREHOST_FIXED_REFS
};

// Records what reaches the host: restarts (and whether one came while the host was inside
// setComponentState), dirty marks, any call at all once the host has let the handler go, and
// calls on another thread than the host's own (the one that made the handler).
struct Handler final : Vst::IComponentHandler, Vst::IComponentHandler2
{
    // Taken when the Handler is constructed, so construct it on the thread that will act as the
    // host's.
    const std::thread::id hostThread = std::this_thread::get_id();
    // close() sets `released` and nothing here clears it, so a Handler reused for a second
    // Instance would count all of that one's calls as late.
    std::atomic<bool> insideSetComponentState { false }, released { false };
    // Atomic because the plug-in may call from another thread, which is one of the very things
    // being counted.
    std::atomic<int> restartsInside { 0 }, valueRestartsAfter { 0 }, dirtyMarks { 0 }, callsAfterRelease { 0 },
        callsFromOtherThreads { 0 };

    // Each interface method except queryInterface and the reference counts goes through here
    // first. One call can raise both counters, when it is late and on a foreign thread.
    void called()
    {
        if (released)
            ++callsAfterRelease;
        if (std::this_thread::get_id() != hostThread)
            ++callsFromOtherThreads;
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return called(), kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return called(), kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return called(), kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // A restart inside setComponentState counts whatever its flags; outside, it counts only if
        // the parameter values bit is among them, alone or combined with others. Other restarts
        // leave a trace only through called().
        called();
        if (insideSetComponentState)
            ++restartsInside;
        else if ((flags & Vst::kParamValuesChanged) != 0)
            ++valueRestartsAfter;
        return kResultOk;
    }
    tresult PLUGIN_API setDirty (TBool state) override
    {
        called();
        if (state)
            ++dirtyMarks;
        return kResultOk;
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return called(), kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { return called(), kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return called(), kResultOk; }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        // Both bases derive from FUnknown and sit at different addresses within the object, so
        // each answer needs its own cast; a bare `this` would give the wrong address for
        // IComponentHandler2.
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IComponentHandler::iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (sameIid (wanted, Vst::IComponentHandler2::iid))
            *obj = static_cast<Vst::IComponentHandler2*> (this);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    BAREHOST_FIXED_REFS
};

// The host's application object, which names the host.
struct HostApplication final : Vst::IHostApplication
{
    // Keeps the pointer, not a copy, so the characters must outlive this object; a string literal
    // does.
    explicit HostApplication (const char* n) : name (n) {}
    const char* name;
    tresult PLUGIN_API getName (Vst::String128 result) override
    {
        // The UTF-16 copy lives in the string it came from: keep that string for the copy.
        const juce::String text (name);
        const auto utf16 = text.toUTF16();
        // Clearing all 128 units first, then copying at most 127, leaves a terminating zero
        // however long the name is.
        std::memset (result, 0, sizeof (Vst::String128));
        std::memcpy (result, utf16.getAddress(), sizeof (char16) * (size_t) std::min (127, (int) utf16.length()));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // This host creates no objects, such as messages, for the plug-in; the null pointer and
        // the result both say so.
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        *obj = sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IHostApplication::iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    BAREHOST_FIXED_REFS
};

// One run loop for every window, as the host's main loop: the plug-in's file descriptors are
// polled and its timers fired by pump().
struct RunLoop final : Linux::IRunLoop
{
    struct Watch { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };
    // `due` is the next time the timer should fire; pump() moves it on by `ms` each time.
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
        // Removes every watch of this handler, whichever descriptor it was registered for, since
        // the call names no descriptor.
        watches.erase (std::remove_if (watches.begin(), watches.end(), [handler] (const Watch& w) { return w.handler == handler; }),
                       watches.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // The first call comes one full interval after registration, not at once.
        timers.push_back ({ handler, (int) ms, std::chrono::steady_clock::now() + std::chrono::milliseconds (ms) });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    // Serves the plug-in's descriptors and timers for about `ms` milliseconds.
    void pump (int ms)
    {
        // The end is tested only between turns, so a call can overrun by one poll wait of up to 5
        // ms plus the time spent in handlers.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
        {
            // Rebuilt each turn, because handlers may add or remove watches. With no watches the
            // poll is simply a 5 ms sleep, which keeps the timers running without a busy loop.
            std::vector<pollfd> fds;
            for (const auto& w : watches)
                fds.push_back ({ w.fd, POLLIN, 0 });
            ::poll (fds.data(), (nfds_t) fds.size(), 5);
            // This copy has the same order as `fds`, so index i means the same watch in both even
            // when a handler changes `watches`. Before each call the live list is searched again,
            // so a watch that an earlier handler removed in this turn is skipped.
            const auto ready = watches;
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0
                    && std::any_of (watches.begin(), watches.end(), [&] (const Watch& w) { return w.handler == ready[i].handler && w.fd == ready[i].fd; }))
                    ready[i].handler->onFDIsSet (ready[i].fd);
            const auto now = std::chrono::steady_clock::now();
            // Iterates over a copy, because onTimer() may register or unregister timers and so
            // invalidate iterators into `timers`.
            for (auto t : std::vector<Timer> (timers))
                if (t.due <= now)
                {
                    // `t` is a copy, so the new time must go into the live entry, and before
                    // onTimer(), which may remove it. Counting from `now` drops missed ticks: a 16
                    // ms timer due at 100 but seen at 130 is next due at 146, not fired twice to
                    // catch up.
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
    BAREHOST_FIXED_REFS
};

// A window's frame; every frame hands out the same run loop.
struct Frame final : IPlugFrame
{
    explicit Frame (RunLoop& l) : loop (l) {}
    RunLoop& loop;
    // Accepts whatever size the view asks for and passes it straight back through onSize(),
    // without resizing any window.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override { return view->onSize (size); }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        // The plug-in finds the run loop by querying its frame. The loop is a separate object, so
        // the answer points to `loop` and not into this frame.
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (sameIid (wanted, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (&loop);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    BAREHOST_FIXED_REFS
};

// The module, loaded for one test and unloaded after it.
class Module
{
public:
    explicit Module (const char* path)
    {
        // RTLD_NOW resolves all functions at load, so an unresolved symbol shows up here as a null
        // handle and not in the middle of a test. RTLD_LOCAL keeps the module's symbols from
        // serving libraries loaded later.
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
        // On any failure `factory` stays null, which is what isLoaded() reports; check it before
        // making an Instance, which uses the factory unchecked.
        if (entry == nullptr || exitModule == nullptr || getFactory == nullptr || ! entry (handle))
            return;
        factory = getFactory();
        // Picks the ids by category. If a module lists several classes of one category the last
        // one wins, and with none the id stays all zero.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentId, info.cid, sizeof (TUID));
            if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
                std::memcpy (controllerId, info.cid, sizeof (TUID));
        }
    }
    ~Module()
    {
        // The order matters: the factory's code and ModuleExit both live in the library, so
        // dlclose comes last. Every Instance must be closed before this runs, for the same reason.
        if (factory != nullptr)
            factory->release();
        if (exitModule != nullptr && factory != nullptr)
            exitModule();
        if (handle != nullptr)
            dlclose (handle);
    }
    bool isLoaded() const { return factory != nullptr; }

    IPluginFactory* factory = nullptr;
    TUID componentId {}, controllerId {};

private:
    void* handle = nullptr;
    bool (*exitModule)() = nullptr;
};

// One instance as a host makes it: component and controller initialised, connected, the
// controller given `handler`. close() takes it apart in the order hosts do.
struct Instance
{
    Instance (Module& module, Handler& h, FUnknown* hostContext = nullptr) : handler (h)
    {
        module.factory->createInstance (module.componentId, Vst::IComponent::iid, (void**) &component);
        module.factory->createInstance (module.controllerId, Vst::IEditController::iid, (void**) &controller);
        if (component == nullptr || controller == nullptr)
            return;
        component->initialize (hostContext);
        controller->initialize (hostContext);
        // These queries add references of their own, separate from those that createInstance gave,
        // so close() releases all four pointers.
        componentPoint = query<Vst::IConnectionPoint> (component);
        controllerPoint = query<Vst::IConnectionPoint> (controller);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Each side is told of the other, because a connection point sends only to the peer it
            // was given; one call would connect one direction.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        controller->setComponentHandler (&handler);
    }
    ~Instance() { close(); }

    bool isValid() const { return component != nullptr && controller != nullptr && componentPoint != nullptr && controllerPoint != nullptr; }

    // Returns the id of the first parameter whose title matches exactly. If none does, the test is
    // marked as failed but continues with 0, which may itself be a real id.
    Vst::ParamID parameterTitled (const juce::String& title)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            if (text (info.title) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }

    // The state part of a .vstpreset file (its header and chunk list left out).
    static Stream presetState (const juce::File& file)
    {
        juce::MemoryBlock preset;
        file.loadFileAsData (preset);
        Stream state;
        // Drops 48 bytes in front and 28 behind, so a file of 100 bytes yields 24. The cuts are
        // fixed, not read from the file, and fit only presets with exactly that framing. A missing
        // file or one of 76 bytes or fewer gives an empty stream.
        if (preset.getSize() > 76)
            state.bytes.assign (static_cast<const char*> (preset.getData()) + 48, static_cast<const char*> (preset.getData()) + preset.getSize() - 28);
        return state;
    }

    void close()
    {
        // Makes a second call harmless: a test may close the instance early, and the destructor
        // calls this again.
        if (controller == nullptr)
            return;
        controller->setComponentHandler (nullptr);
        // Set only after the controller has been told to drop the handler, so calls made during
        // that step are not counted as late, while those from disconnecting or terminating are.
        handler.released = true;
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        // terminate() comes after the two halves are disconnected and before the last release,
        // while both objects still exist.
        controller->terminate();
        component->terminate();
        controller->release();
        component->release();
        // The null pointers make isValid() false and let the check at the top stop a repeated
        // close().
        controller = nullptr;
        component = nullptr;
    }

    Handler& handler;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};
} // namespace barehost
