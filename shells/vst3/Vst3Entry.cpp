// The VST3 module's entry point: the framework's VST3 wrapper, with one change a host can see.
//
// The wrapper's edit controller calls the host's restartComponent from inside host calls: from
// every setComponentState (kParamValuesChanged), and, when it runs on the host's message thread,
// from wherever the processor reports a change (a latency change while the host sets the
// component's state). A host that holds a lock there which its restartComponent also takes waits
// on itself for good: Ardour 7.3 does exactly that when it loads a .vstpreset (VST3Plugin::
// load_preset holds its process lock around load_state, whose setComponentState call ends in
// restartComponent, which takes that lock again). So the module's factory hands hosts the
// wrapper's controller behind a thin stand-in whose component handler sends every restart from
// the message thread, outside the host's call. Everything else passes straight through.
//
// The wrapper's own entry point is compiled here under another name and not exported; the module
// exports what it always did (GetPluginFactory and the platform's module entry functions).

#include "engine/ExactCompare.h"
#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_VST3

// Names the wrapper's entry point so that it is neither exported nor in the way of the one below.
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/fplatform.h>
#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL
#define GetPluginFactory frameworkPluginFactory
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

#include <atomic>
#include <mutex>
#include <thread>

namespace brakkor::vst3
{
using namespace Steinberg;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The module's own objects start with one reference, their maker's, and delete themselves with
// the last; all their interfaces share the one count.
template <typename... Interfaces>
class RefCounted : public Interfaces...
{
public:
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override
    {
        const auto r = --refCount;
        if (r == 0)
            delete this;
        return (uint32) r;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<int> refCount { 1 };
};

// queryInterface's answer for one of an object's own interfaces: the object as `As`, with a
// reference for the caller.
template <typename As, typename Self>
tresult share (Self* self, void** obj)
{
    self->addRef();
    *obj = static_cast<As*> (self);
    return kResultOk;
}

// The host's component handler as the wrapper's controller sees it: edits pass straight on, but
// every restart the controller asks for is sent from the message thread, after whatever host call
// it came from has returned (the framework makes some of them at once when it runs on the host's
// message thread: a latency change while the host sets the component's state, for one). Once the
// host has let the handler go (another handler, none, or the controller terminated), nothing
// reaches it any more: a call in flight on another thread is waited for, and what was posted
// before goes nowhere.
//
// Restarts reach the host only on its own thread (the one that gave the handler), as hosts
// expect them: one asked for there is sent at once, unless the host is inside a call that holds
// a lock of its restartComponent (holdOn), and one asked for elsewhere is posted. Until a host's
// window is open the framework's message thread is one of its own: a restart posted there is kept
// for the next one sent on the host's thread. (A JUCE 8 host queues a restart from another thread
// with a pointer to its instance and runs it even when the instance has been deleted since.)
class PostedRestarts final : public RefCounted<Vst::IComponentHandler, Vst::IComponentHandler2>
{
public:
    explicit PostedRestarts (Vst::IComponentHandler* h) : host (h), hostThread (std::this_thread::get_id())
    {
        host->addRef();
        host->queryInterface (Vst::IComponentHandler2::iid, (void**) &host2);
    }
    ~PostedRestarts() { detach(); }

    void detach()
    {
        const std::lock_guard<std::recursive_mutex> lock (calling);
        if (detached.exchange (true))
            return;
        if (host2 != nullptr)
            host2->release();
        host->release();
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        return call ([id] (auto& h) { return h.beginEdit (id); });
    }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue v) override
    {
        return call ([id, v] (auto& h) { return h.performEdit (id, v); });
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        return call ([id] (auto& h) { return h.endEdit (id); });
    }
    // While held, restarts asked for on the host's thread wait for its loop too, but the news of
    // new values is dropped: the host holds on only around a setComponentState whose kResultOk
    // makes it read the values itself, and the same news later would make it read the controller
    // again and overwrite what it has set since (Ardour 7.3 tells the controller of its own edits
    // only when its window asks for them, so a late restart put the defaults back).
    void holdOn (bool hold) { held = hold; }
    // Ardour 7.3 takes restarts from any thread.
    void sendFromAnyThread() { anyThread = true; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (held)
            flags &= ~Vst::kParamValuesChanged;
        if (flags == 0 || detached)
            return detached ? kResultFalse : kResultOk;
        if (std::this_thread::get_id() == hostThread && ! held)
            return call ([flags] (auto& h) { return h.restartComponent (flags); });
        pending |= flags;
        if (! posted.exchange (true))
        {
            IPtr<PostedRestarts> self (this);
            juce::MessageManager::callAsync ([self] { self->send(); });
        }
        return kResultOk;
    }

    tresult PLUGIN_API setDirty (TBool state) override
    {
        return call2 ([state] (auto& h) { return h.setDirty (state); });
    }
    tresult PLUGIN_API requestOpenEditor (FIDString name) override
    {
        return call2 ([name] (auto& h) { return h.requestOpenEditor (name); });
    }
    tresult PLUGIN_API startGroupEdit() override
    {
        return call2 ([] (auto& h) { return h.startGroupEdit(); });
    }
    tresult PLUGIN_API finishGroupEdit() override
    {
        return call2 ([] (auto& h) { return h.finishGroupEdit(); });
    }

    // IComponentHandler2 only where the host offers it; the handler's other interfaces are the
    // host's own.
    tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
    {
        if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, Vst::IComponentHandler::iid))
            return share<Vst::IComponentHandler> (this, obj);
        const std::lock_guard<std::recursive_mutex> lock (calling);
        if (sameIid (wantedIid, Vst::IComponentHandler2::iid) && host2 != nullptr && ! detached)
            return share<Vst::IComponentHandler2> (this, obj);
        if (detached)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return host->queryInterface (wantedIid, obj);
    }

private:
    template <typename Call>
    tresult call (Call&& c)
    {
        const std::lock_guard<std::recursive_mutex> lock (calling);
        return detached ? kResultFalse : c (*host);
    }
    template <typename Call>
    tresult call2 (Call&& c)
    {
        const std::lock_guard<std::recursive_mutex> lock (calling);
        return detached || host2 == nullptr ? kResultFalse : c (*host2);
    }

    void send()
    {
        posted = false;
        if (std::this_thread::get_id() != hostThread && ! anyThread)
            return;
        if (const auto flags = pending.exchange (0); flags != 0)
            call ([flags] (auto& h) { return h.restartComponent (flags); });
    }

    Vst::IComponentHandler* const host;
    const std::thread::id hostThread;
    Vst::IComponentHandler2* host2 = nullptr;
    // Held around every call into the host and around letting it go; recursive, as a host may
    // answer a call by changing the handler.
    std::recursive_mutex calling;
    std::atomic<bool> posted { false }, detached { false }, held { false }, anyThread { false };
    std::atomic<int32> pending { 0 };
};

#if JUCE_LINUX || JUCE_BSD
// The wrapper's editor view with a frame of its own in front of the host's. The framework keeps
// one set of the host run loops that its open windows were given, and drops every entry of a run
// loop when one window closes: a host that hands all windows the same run loop (Ardour does)
// leaves the other windows without events once one of them goes. Each view's frame therefore
// offers a run loop of its own, which passes everything on to the host's.
class View final : public RefCounted<IPlugView>
{
public:
    explicit View (IPtr<IPlugView> v) : inner (std::move (v)) {}
    ~View()
    {
        // A host that drops an attached view without removing it must not leave the framework
        // holding this view's run loop.
        removed();
        inner->setFrame (nullptr);
        setHostFrame (nullptr);
    }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override { return inner->isPlatformTypeSupported (type); }
    tresult PLUGIN_API attached (void* parent, FIDString type) override
    {
        const auto result = inner->attached (parent, type);
        isAttached = result == kResultOk;
        return result;
    }
    tresult PLUGIN_API removed() override
    {
        if (! isAttached)
            return kResultOk;
        isAttached = false;
        return inner->removed();
    }
    tresult PLUGIN_API onWheel (float distance) override { return inner->onWheel (distance); }
    tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override { return inner->onKeyDown (key, keyCode, modifiers); }
    tresult PLUGIN_API onKeyUp (char16 key, int16 keyCode, int16 modifiers) override { return inner->onKeyUp (key, keyCode, modifiers); }
    tresult PLUGIN_API getSize (ViewRect* size) override { return inner->getSize (size); }
    tresult PLUGIN_API onSize (ViewRect* newSize) override { return inner->onSize (newSize); }
    tresult PLUGIN_API onFocus (TBool state) override { return inner->onFocus (state); }
    tresult PLUGIN_API setFrame (IPlugFrame* newFrame) override
    {
        // The framework finds the run loop to let go of through the frame: a window still open
        // when its frame goes is closed first.
        if (newFrame != hostFrame)
            removed();
        setHostFrame (newFrame);
        return inner->setFrame (newFrame != nullptr ? &frame : nullptr);
    }
    tresult PLUGIN_API canResize() override { return inner->canResize(); }
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override { return inner->checkSizeConstraint (rect); }

    // The view's other interfaces (content scaling, ...) are the wrapper's own.
    tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
    {
        if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, IPlugView::iid))
            return share<IPlugView> (this, obj);
        return inner->queryInterface (wantedIid, obj);
    }

private:
    void setHostFrame (IPlugFrame* newFrame)
    {
        if (hostRunLoop != nullptr)
            hostRunLoop->release();
        hostRunLoop = nullptr;
        hostFrame = newFrame;
        if (hostFrame != nullptr)
            hostFrame->queryInterface (Linux::IRunLoop::iid, (void**) &hostRunLoop);
    }

    // The frame and the run loop live as long as the view; the framework keeps references to the
    // run loop that it never gives back, so their reference counts mean nothing.
    struct Frame final : IPlugFrame
    {
        explicit Frame (View& v) : view (v) {}
        tresult PLUGIN_API resizeView (IPlugView*, ViewRect* newSize) override
        {
            return view.hostFrame != nullptr ? view.hostFrame->resizeView (&view, newSize) : kResultFalse;
        }
        tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
        {
            if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, IPlugFrame::iid))
            {
                *obj = static_cast<IPlugFrame*> (this);
                return kResultOk;
            }
            if (sameIid (wantedIid, Linux::IRunLoop::iid) && view.hostRunLoop != nullptr)
            {
                *obj = static_cast<Linux::IRunLoop*> (&view.runLoop);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        View& view;
    };

    struct RunLoop final : Linux::IRunLoop
    {
        explicit RunLoop (View& v) : view (v) {}
        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            return host() != nullptr ? host()->registerEventHandler (handler, fd) : kResultFalse;
        }
        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            return host() != nullptr ? host()->unregisterEventHandler (handler) : kResultFalse;
        }
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
        {
            return host() != nullptr ? host()->registerTimer (handler, ms) : kResultFalse;
        }
        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            return host() != nullptr ? host()->unregisterTimer (handler) : kResultFalse;
        }
        tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
        {
            if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, Linux::IRunLoop::iid))
            {
                *obj = static_cast<Linux::IRunLoop*> (this);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        Linux::IRunLoop* host() const { return view.hostRunLoop; }
        View& view;
    };

    IPtr<IPlugView> inner;
    IPlugFrame* hostFrame = nullptr;
    Linux::IRunLoop* hostRunLoop = nullptr;
    Frame frame { *this };
    RunLoop runLoop { *this };
    bool isAttached = false;
};
#endif

// The wrapper's edit controller, seen by the host through IEditController; the controller's other
// interfaces (IEditController2, IConnectionPoint, IUnitInfo, IMidiMapping, ...) are its own.
class Controller final : public RefCounted<Vst::IEditController>
{
public:
    explicit Controller (IPtr<Vst::IEditController> c) : inner (std::move (c)) {}
    ~Controller()
    {
        if (current != nullptr)
            current->detach();
    }

    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        // Ardour 7.3 holds its process lock around this call (VST3Plugin::load_preset) and takes it
        // again in restartComponent, and reads the values itself when the call succeeds; other
        // hosts take the restart at once (JUCE's hosts read the restored values only then).
        if (current != nullptr && hostLocksAroundState)
            current->holdOn (true);
        const auto result = inner->setComponentState (state);
        if (current != nullptr)
            current->holdOn (false);
        // JUCE 7's controller has taken the values yet answers kNotImplemented (JUCE 8's answers
        // kResultOk); told the truth, a host reads the values at once instead of waiting for the
        // restart (Ardour 7.3 does), and cannot write its older ones back in the meantime.
        return result == kNotImplemented ? kResultOk : result;
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        if (current != nullptr)
            current->detach();
        current = handler != nullptr ? owned (new PostedRestarts (handler)) : IPtr<PostedRestarts>();
        if (current != nullptr && hostLocksAroundState)
            current->sendFromAnyThread();
        return inner->setComponentHandler (current);
    }

    tresult PLUGIN_API terminate() override
    {
        if (current != nullptr)
            current->detach();
        return inner->terminate();
    }

    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        hostLocksAroundState = juce::PluginHostType().isArdour() || hostNameContains (context, "Ardour");
        return inner->initialize (context);
    }
    // The controller's own state: the bypass switch, which the processor's saved state leaves
    // out, so that a preset or project saved while bypassed comes back bypassed. A state
    // restored here is passed on to the processor as the host's own edit.
    tresult PLUGIN_API setState (IBStream* state) override
    {
        char bytes[sizeof (controllerStateMagic)] {};
        int32 read = 0;
        if (state == nullptr || state->read (bytes, (int32) sizeof (bytes), &read) != kResultOk || read != (int32) sizeof (bytes)
            || std::memcmp (bytes, controllerStateMagic, sizeof (bytes) - 1) != 0)
            return kResultFalse;
        const auto id = bypassId();
        const Vst::ParamValue value = bytes[sizeof (bytes) - 1] != 0 ? 1.0 : 0.0;
        if (id == Vst::kNoParamId || exact::equal (inner->getParamNormalized (id), value))
            return kResultOk;
        inner->setParamNormalized (id, value);
        if (current != nullptr)
        {
            current->beginEdit (id);
            current->performEdit (id, value);
            current->endEdit (id);
        }
        return kResultOk;
    }
    tresult PLUGIN_API getState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        const auto id = bypassId();
        char bytes[sizeof (controllerStateMagic)] {};
        std::memcpy (bytes, controllerStateMagic, sizeof (bytes) - 1);
        bytes[sizeof (bytes) - 1] = id != Vst::kNoParamId && inner->getParamNormalized (id) >= 0.5 ? 1 : 0;
        int32 written = 0;
        return state->write (bytes, (int32) sizeof (bytes), &written) == kResultOk && written == (int32) sizeof (bytes) ? kResultOk
                                                                                                                      : kResultFalse;
    }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override { return inner->getParameterInfo (index, info); }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue v, Vst::String128 s) override
    {
        return inner->getParamStringByValue (id, v, s);
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* s, Vst::ParamValue& v) override
    {
        return inner->getParamValueByString (id, s, v);
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue v) override { return inner->normalizedParamToPlain (id, v); }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue v) override { return inner->plainParamToNormalized (id, v); }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue v) override { return inner->setParamNormalized (id, v); }
    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        auto* view = inner->createView (name);
       #if JUCE_LINUX || JUCE_BSD
        if (view != nullptr)
            return new View (owned (view));
       #endif
        return view;
    }

    tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
    {
        if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, IPluginBase::iid) || sameIid (wantedIid, Vst::IEditController::iid))
            return share<Vst::IEditController> (this, obj);
        return inner->queryInterface (wantedIid, obj);
    }

private:
    // "BRKB" and the bypass as one byte (1: bypassed).
    static constexpr char controllerStateMagic[5] = { 'B', 'R', 'K', 'B', 0 };

    Vst::ParamID bypassId()
    {
        for (int32 i = 0; i < inner->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (inner->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
        }
        return Vst::kNoParamId;
    }

    static bool hostNameContains (FUnknown* context, const char* text)
    {
        Vst::IHostApplication* host = nullptr;
        if (context == nullptr || context->queryInterface (Vst::IHostApplication::iid, (void**) &host) != kResultOk || host == nullptr)
            return false;
        Vst::String128 name {};
        const bool found = host->getName (name) == kResultOk
                           && juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)).containsIgnoreCase (text);
        host->release();
        return found;
    }

    IPtr<Vst::IEditController> inner;
    IPtr<PostedRestarts> current;
    bool hostLocksAroundState = false;
};

// The wrapper's factory, except that the controllers it makes are handed out as Controller.
class Factory final : public RefCounted<IPluginFactory3>
{
public:
    explicit Factory (IPluginFactory* f) : inner (f)
    {
        inner->queryInterface (IPluginFactory2::iid, (void**) &inner2);
        inner->queryInterface (IPluginFactory3::iid, (void**) &inner3);
    }
    ~Factory()
    {
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wantedIid, void** obj) override
    {
        const auto result = inner->createInstance (cid, wantedIid, obj);
        if (result != kResultOk || *obj == nullptr || ! isController (cid))
            return result;

        // What the host asked for is one of the controller's interfaces; it gets the same one of
        // the stand-in.
        auto* created = static_cast<FUnknown*> (*obj);
        *obj = nullptr;
        Vst::IEditController* controller = nullptr;
        created->queryInterface (Vst::IEditController::iid, (void**) &controller);
        created->release();
        if (controller == nullptr)
            return kNoInterface;
        const auto standIn = owned (new Controller (owned (controller)));
        TUID wanted;
        std::memcpy (wanted, wantedIid, sizeof (TUID));
        return standIn->queryInterface (wanted, obj);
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

    tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
    {
        if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, IPluginFactory::iid) || sameIid (wantedIid, IPluginFactory2::iid)
            || sameIid (wantedIid, IPluginFactory3::iid))
            return share<IPluginFactory3> (this, obj);
        *obj = nullptr;
        return kNoInterface;
    }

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
} // namespace brakkor::vst3

#if JUCE_WINDOWS
 #define BRAKKOR_VST3_EXPORT __declspec (dllexport)
#else
 #define BRAKKOR_VST3_EXPORT __attribute__ ((visibility ("default")))
#endif

// One factory for the module's life, as the framework's wrapper keeps its own: hosts may ask for
// it more than once and release it as often.
extern "C" BRAKKOR_VST3_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
extern "C" BRAKKOR_VST3_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    static auto* factory = new brakkor::vst3::Factory (frameworkPluginFactory());
    factory->addRef();
    return factory;
}

#endif
