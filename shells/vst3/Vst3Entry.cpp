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

namespace brakkor::vst3
{
using namespace Steinberg;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The host's component handler as the wrapper's controller sees it: edits pass straight on, but
// every restart the controller asks for is sent from the message thread, after whatever host call
// it came from has returned (the framework makes some of them at once when it runs on the host's
// message thread: a latency change while the host sets the component's state, for one).
class PostedRestarts final : public Vst::IComponentHandler
{
public:
    explicit PostedRestarts (Vst::IComponentHandler* h) : host (h) { host->addRef(); }
    ~PostedRestarts() { detach(); }

    // When the controller gets another handler or none, on the host's thread: the host's handler
    // is let go there, and restarts still on their way go nowhere (a posted restart may outlive
    // the host's handler, so it never holds it).
    void detach()
    {
        if (! detached.exchange (true))
            host->release();
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return detached ? kResultFalse : host->beginEdit (id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue v) override
    {
        return detached ? kResultFalse : host->performEdit (id, v);
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return detached ? kResultFalse : host->endEdit (id); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        pending |= flags;
        if (! posted.exchange (true))
        {
            IPtr<PostedRestarts> self (this);
            juce::MessageManager::callAsync ([self] { self->send(); });
        }
        return kResultOk;
    }

    // The handler's other interfaces (IComponentHandler2, ...) are the host's own.
    tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
    {
        if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, Vst::IComponentHandler::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (detached)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return host->queryInterface (wantedIid, obj);
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override
    {
        const auto r = --refCount;
        if (r == 0)
            delete this;
        return (uint32) r;
    }

private:
    void send()
    {
        posted = false;
        if (const auto flags = pending.exchange (0); flags != 0 && ! detached)
            host->restartComponent (flags);
    }

    Vst::IComponentHandler* const host;
    std::atomic<bool> posted { false }, detached { false };
    std::atomic<int32> pending { 0 };
    std::atomic<int> refCount { 1 };
};

// The wrapper's edit controller, seen by the host through IEditController; the controller's other
// interfaces (IEditController2, IConnectionPoint, IUnitInfo, IMidiMapping, ...) are its own.
class Controller final : public Vst::IEditController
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
        const auto result = inner->setComponentState (state);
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
        return inner->setComponentHandler (current);
    }

    tresult PLUGIN_API terminate() override
    {
        if (current != nullptr)
            current->detach();
        return inner->terminate();
    }

    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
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
    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

    tresult PLUGIN_API queryInterface (const TUID wantedIid, void** obj) override
    {
        if (sameIid (wantedIid, FUnknown::iid) || sameIid (wantedIid, IPluginBase::iid) || sameIid (wantedIid, Vst::IEditController::iid))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }
        return inner->queryInterface (wantedIid, obj);
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override
    {
        const auto r = --refCount;
        if (r == 0)
            delete this;
        return (uint32) r;
    }

private:
    IPtr<Vst::IEditController> inner;
    IPtr<PostedRestarts> current;
    std::atomic<int> refCount { 1 };
};

// The wrapper's factory, except that the controllers it makes are handed out as Controller.
class Factory final : public IPluginFactory3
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
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override
    {
        const auto r = --refCount;
        if (r == 0)
            delete this;
        return (uint32) r;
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
    std::atomic<int> refCount { 1 };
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
