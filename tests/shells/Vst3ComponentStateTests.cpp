// The module as a bare VST3 host drives it when it restores a preset: the component's state set,
// then the controller told of it through setComponentState. A host may hold a lock there that its
// restartComponent takes too (Ardour 7.3 does), so the controller must not call restartComponent
// inside setComponentState; it reports the new values afterwards instead, and has them at once.
// The one program the controller lists carries the restored preset's name.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "support/ParameterTable.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// Reference counts of these stack objects are never relied on.
struct Stream final : IBStream
{
    std::vector<char> bytes;
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        const auto n = (int32) std::max<int64> (0, std::min<int64> (count, (int64) bytes.size() - position));
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (done != nullptr)
            *done = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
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
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Records each restart and whether it came while the host was inside setComponentState.
struct Handler final : Vst::IComponentHandler
{
    std::atomic<bool> insideSetComponentState { false };
    std::atomic<int> restartsInside { 0 }, valueRestartsAfter { 0 };

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (insideSetComponentState)
            ++restartsInside;
        else if ((flags & Vst::kParamValuesChanged) != 0)
            ++valueRestartsAfter;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        *obj = sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IComponentHandler::iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

template <typename Interface>
Interface* query (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}
} // namespace

TEST (Vst3ComponentState, TheControllerReportsRestoredValuesOutsideTheHostsCall)
{
    void* module = dlopen (BRAKKOR_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
    ASSERT_TRUE (entry (module));
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    TUID componentId {}, controllerId {};
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            std::memcpy (componentId, info.cid, sizeof (TUID));
        if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
            std::memcpy (controllerId, info.cid, sizeof (TUID));
    }
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory->createInstance (componentId, Vst::IComponent::iid, (void**) &component), kResultOk);
    ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller), kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);
    auto* componentPoint = query<Vst::IConnectionPoint> (component);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller);
    ASSERT_TRUE (componentPoint != nullptr && controllerPoint != nullptr);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    Handler handler;
    ASSERT_EQ (controller->setComponentHandler (&handler), kResultOk);

    // A preset with the filter on (it is off by default).
    juce::MemoryBlock preset;
    ASSERT_TRUE (juce::File (BRAKKOR_VST3_PRESET_DIR).getChildFile ("Wah Punk.vstpreset").loadFileAsData (preset));
    Stream state;
    state.bytes.assign (static_cast<const char*> (preset.getData()) + 48, static_cast<const char*> (preset.getData()) + preset.getSize() - 28);
    Vst::ParamID filter = 0;
    auto title = [] (const Vst::String128 text) { return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text)); };
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        if (title (info.title) == "Filter")
            filter = info.id;
    }
    ASSERT_EQ (controller->getParamNormalized (filter), 0.0);

    // Host projects keep automation under the VST3 parameter ids, which the wrapper derives from
    // the string ids: the first build's settings keep theirs, the later ones have new ones.
    std::set<Vst::ParamID> ids;
    for (int i = 0; i < brakkor::testing::numParameters; ++i)
    {
        const auto* id = brakkor::testing::parameterTable[i].id;
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (title (info.title), brakkor::testing::parameterTable[i].name);
        EXPECT_EQ (info.id, (Vst::ParamID) ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu)) << id;
        ids.insert (info.id);
    }
    EXPECT_EQ (ids.size(), (size_t) brakkor::testing::numParameters);

    ASSERT_EQ (component->setState (&state), kResultOk);
    state.position = 0;
    handler.insideSetComponentState = true;
    EXPECT_EQ (controller->setComponentState (&state), kResultOk);
    handler.insideSetComponentState = false;
    EXPECT_EQ (handler.restartsInside, 0);
    EXPECT_EQ (controller->getParamNormalized (filter), 1.0);

    // The report follows from the plug-in's message thread.
    for (int i = 0; i < 200 && handler.valueRestartsAfter == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (handler.valueRestartsAfter, 1);

    auto* units = query<Vst::IUnitInfo> (controller);
    ASSERT_NE (units, nullptr);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListCount(), 1);
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (title (name), "Wah Punk");
    units->release();

    controller->setComponentHandler (nullptr);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    factory->release();
    exit();
    dlclose (module);
}
