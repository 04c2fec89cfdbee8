// The module as a bare VST3 host drives it when it restores a preset: the component's state set,
// then the controller told of it through setComponentState. A host may hold a lock there that its
// restartComponent takes too (Ardour 7.3 does), so for it the controller does not call
// restartComponent inside setComponentState; it has the new values at once instead, which Ardour
// reads when the call succeeds, and no restart for the values follows later: Ardour would read the
// controller again then and put back the values it held before over edits it has made since.
// Other hosts get the restart there, on their thread (JUCE's hosts read the values only then),
// and nothing from another thread. The one program the controller lists carries the restored preset's name, or the
// product's when the restored state names none.

#include "BareVst3Host.h"
#include "support/ParameterTable.h"

#include <set>
#include <thread>

using namespace barehost;

class Vst3ComponentState : public ::testing::TestWithParam<const char*>
{
};

TEST_P (Vst3ComponentState, TheControllerHasRestoredValuesAtOnceAndRestartsOnlyOnTheHostsThread)
{
    const bool locksAroundState = juce::String (GetParam()) == "Ardour";
    Module module (BRAKKOR_VST3_BINARY);
    ASSERT_TRUE (module.isLoaded());
    Handler handler;
    HostApplication host (GetParam());
    Instance instance (module, handler, &host);
    ASSERT_TRUE (instance.isValid());
    auto* controller = instance.controller;

    // A preset with the filter on (it is off by default).
    auto state = Instance::presetState (juce::File (BRAKKOR_VST3_PRESET_DIR).getChildFile ("Wah Punk.vstpreset"));
    ASSERT_FALSE (state.bytes.empty());
    const auto filter = instance.parameterTitled ("Filter");
    ASSERT_EQ (controller->getParamNormalized (filter), 0.0);

    // Host projects keep automation under the VST3 parameter ids, which the wrapper derives from
    // the string ids: the first build's settings keep theirs, the later ones have new ones.
    std::set<Vst::ParamID> ids;
    for (int i = 0; i < brakkor::testing::numParameters; ++i)
    {
        const auto* id = brakkor::testing::parameterTable[i].id;
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (text (info.title), brakkor::testing::parameterTable[i].name);
        EXPECT_EQ (info.id, (Vst::ParamID) ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu)) << id;
        ids.insert (info.id);
    }
    EXPECT_EQ (ids.size(), (size_t) brakkor::testing::numParameters);

    ASSERT_EQ (instance.component->setState (&state), kResultOk);
    state.position = 0;
    handler.insideSetComponentState = true;
    EXPECT_EQ (controller->setComponentState (&state), kResultOk);
    handler.insideSetComponentState = false;
    EXPECT_EQ (handler.restartsInside, locksAroundState ? 0 : 1);
    EXPECT_EQ (controller->getParamNormalized (filter), 1.0);

    if (locksAroundState)
    {
        // Time for anything posted to the plug-in's message thread to arrive.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_EQ (handler.valueRestartsAfter, 0);
    }
    else
    {
        EXPECT_EQ (handler.callsFromOtherThreads, 0);
    }

    auto* units = query<Vst::IUnitInfo> (controller);
    ASSERT_NE (units, nullptr);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListCount(), 1);
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (text (name), "Wah Punk");

    // A state saved with no preset current (a fresh instance's) leaves none: the product's name.
    Stream plain;
    {
        Instance fresh (module, handler, &host);
        ASSERT_EQ (fresh.component->getState (&plain), kResultOk);
    }
    plain.position = 0;
    ASSERT_EQ (instance.component->setState (&plain), kResultOk);
    plain.position = 0;
    EXPECT_EQ (controller->setComponentState (&plain), kResultOk);
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (text (name), "Brakkor");
    units->release();
}

INSTANTIATE_TEST_SUITE_P (Host, Vst3ComponentState, ::testing::Values ("Ardour", "Bare Host"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });
