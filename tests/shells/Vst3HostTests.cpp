#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <dlfcn.h>

#include "support/ParameterTable.h"

using namespace brakkor::testing;

namespace
{
// The built module, or the one inside an installed bundle named by BRAKKOR_VST3_BUNDLE (the
// package checks run these tests on what a user's install put in place).
juce::File moduleBinary()
{
    if (const auto* installed = std::getenv ("BRAKKOR_VST3_BUNDLE"); installed != nullptr && *installed != 0)
        return juce::File (installed).getChildFile ("Contents/x86_64-linux/Brakkor.so");
    return juce::File (BRAKKOR_VST3_BINARY);
}

// .../Brakkor.vst3/Contents/x86_64-linux/Brakkor.so -> .../Brakkor.vst3
juce::File bundle() { return moduleBinary().getParentDirectory().getParentDirectory().getParentDirectory(); }

class Vst3Host : public ::testing::Test
{
protected:
    juce::VST3PluginFormat format;

    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        EXPECT_EQ (found.size(), 1);
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::NormalisableRange<float> rangeOf (const ParameterRow& row)
    {
        juce::NormalisableRange<float> range (row.min, row.max, row.step);
        range.skew = row.skew;
        return range;
    }
};
} // namespace

TEST_F (Vst3Host, ModuleLoadsWithEverySymbolResolved)
{
    ASSERT_TRUE (moduleBinary().existsAsFile());
    void* handle = dlopen (moduleBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    dlclose (handle);
}

TEST_F (Vst3Host, IdentityAsAHostSeesIt)
{
    const auto desc = describe();
    EXPECT_EQ (desc.name, "Brakkor");
    EXPECT_EQ (desc.manufacturerName, "Tandrel Audio");
    EXPECT_EQ (desc.version, "1.0.0");
    EXPECT_EQ (desc.category, "Fx");
    EXPECT_FALSE (desc.isInstrument);
    EXPECT_EQ (desc.pluginFormatName, "VST3");
}

TEST_F (Vst3Host, ParametersNamesAndDefaultsPlusBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), numParameters + 1);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (params[i]->getName (100), juce::String (row.name));
        const float expected = row.kind == Kind::Float ? rangeOf (row).convertTo0to1 (row.def)
                                                       : (row.def - row.min) / (row.max - row.min);
        EXPECT_NEAR (params[i]->getDefaultValue(), expected, 1e-5f);
        EXPECT_NEAR (params[i]->getValue(), expected, 1e-5f);
    }
    EXPECT_EQ (params[numParameters]->getName (100), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), params[numParameters]);
}

TEST_F (Vst3Host, BusLayoutsAcceptedAndRefused)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case { Set in, sidechain, out; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::disabled(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::disabled(), Set::mono(), false },
        { Set::mono(), Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::disabled(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " + " << c.sidechain.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (Vst3Host, ProcessesABlock)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * 512 + i)));
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < instance->getMainBusNumOutputChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
    instance->releaseResources();
}

TEST_F (Vst3Host, StateSavedByTheHostRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto& params = first->getParameters();
    params[0]->setValueNotifyingHost (0.123f);  // dirt
    params[21]->setValueNotifyingHost (1.0f);   // div -> 1/8
    params[42]->setValueNotifyingHost (1.0f);   // phason
    params[43]->setValueNotifyingHost (0.75f);  // input -> +12 dB
    params[44]->setValueNotifyingHost (0.5f);   // gatethr -> -45 dB
    params[45]->setValueNotifyingHost (1.0f);   // gaterel -> 1000 ms
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), params[i]->getValue(), 1e-4f) << parameterTable[i].id;
    EXPECT_NEAR (second->getParameters()[0]->getValue(), 0.123f, 1e-3f);
}

namespace
{
int parameterIndex (const char* id)
{
    for (int i = 0; i < numParameters; ++i)
        if (juce::String (parameterTable[i].id) == id)
            return i;
    return -1;
}

// The host's state of `instance` with the plug-in's own state given a "QUALITY" child: the
// component's state is the plug-in's saved state, which the module takes as it stands.
juce::MemoryBlock hostStateWithQuality (juce::AudioPluginInstance& instance, const juce::String& attributes)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock pluginState;
    pluginState.fromBase64Encoding (component->getAllSubText());
    auto params = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    if (params == nullptr)
        return {};
    if (auto quality = juce::parseXML ("<QUALITY " + attributes + "/>"))
        params->addChildElement (quality.release());
    juce::AudioProcessor::copyXmlToBinary (*params, pluginState);
    component->deleteAllTextElements();
    component->addTextElement (pluginState.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*head, hostState);
    return hostState;
}

// Where the peak of channel 0 is, to a fraction of a sample.
double peakPosition (const juce::AudioBuffer<float>& signal)
{
    int at = 1;
    for (int i = 1; i < signal.getNumSamples() - 1; ++i)
        if (std::abs (signal.getSample (0, i)) > std::abs (signal.getSample (0, at)))
            at = i;
    const double a = signal.getSample (0, at - 1), b = signal.getSample (0, at), c = signal.getSample (0, at + 1);
    return at + 0.5 * (a - c) / (a - 2.0 * b + c);
}

// A click with its top octaves taken off (a 16-sample raised cosine) at `at`, through the dry
// path in host blocks of 512.
juce::AudioBuffer<float> runSmoothClick (juce::AudioPluginInstance& instance, int at)
{
    const int width = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (width, 8192);
    out.clear();
    for (int i = -8; i <= 8; ++i)
        for (int c = 0; c < 2; ++c)
            out.setSample (c, at + i, 0.4f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) i / 8.0f)));
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), width, start, 512);
        instance.processBlock (view, midi);
    }
    return out;
}
} // namespace

// The oversampling settings from a saved state: the latency the host is told for each factor and
// filter choice (the larger of the two factors'), and the output exactly that late, while playing
// and when the host switches to offline processing, whose factor applies without a new latency;
// the host's bypass delays the dry signal alike.
TEST_F (Vst3Host, OversamplingReportsItsLatencyAndTheOutputIsThatLate)
{
    const struct
    {
        const char* attributes;
        int latency;
    } cases[] = {
        { R"(playing="1" offline="same" filters="linear phase")", 0 },
        { R"(playing="2" offline="same" filters="linear phase")", 65 },
        { R"(playing="4" offline="same" filters="linear phase")", 82 },
        { R"(playing="8" offline="same" filters="linear phase")", 91 },
        { R"(playing="2" offline="same" filters="low latency")", 4 },
        { R"(playing="4" offline="same" filters="low latency")", 6 },
        { R"(playing="8" offline="same" filters="low latency")", 6 },
        { R"(playing="1" offline="4" filters="linear phase")", 82 },
        { R"(playing="2" offline="8" filters="low latency")", 6 },
    };
    constexpr int at = 3000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        const auto state = hostStateWithQuality (*instance, c.attributes);
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->getParameters()[parameterIndex ("mix")]->setValueNotifyingHost (0.0f);
        instance->prepareToPlay (48000.0, 512);
        EXPECT_EQ (instance->getLatencySamples(), c.latency);
        EXPECT_NEAR (peakPosition (runSmoothClick (*instance, at)), at + c.latency, 0.1);

        instance->setNonRealtime (true);
        EXPECT_NEAR (peakPosition (runSmoothClick (*instance, at)), at + c.latency, 0.1);
        EXPECT_EQ (instance->getLatencySamples(), c.latency);

        // Bypassed through the host's bypass parameter, the rig is out (its mix back at 100 %)
        // and the dry click comes as late.
        instance->getParameters()[parameterIndex ("mix")]->setValueNotifyingHost (1.0f);
        instance->getBypassParameter()->setValueNotifyingHost (1.0f);
        const auto bypassed = runSmoothClick (*instance, at);
        EXPECT_NEAR (peakPosition (bypassed), at + c.latency, 0.01);
        EXPECT_FLOAT_EQ (bypassed.getSample (0, at + c.latency), 0.8f);
        instance->releaseResources();
    }
}

// The host resizes the plug-in's window through the view's size constraint: the editor cannot
// be made smaller than its board at the smallest scale, and grows without a limit.
TEST_F (Vst3Host, HostResizingStopsAtTheEditorsSmallestSize)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (window->getWidth(), 420);
    EXPECT_EQ (window->getHeight(), 426);

    window->setSize (100, 90);
    EXPECT_EQ (window->getWidth(), 252);
    EXPECT_EQ (window->getHeight(), 256);

    window->setSize (1300, 1100);
    EXPECT_EQ (window->getWidth(), 1300);
    EXPECT_EQ (window->getHeight(), 1100);

    window.reset();
}

// Last: the X11 headers define words (Bool, None) that the code above uses as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The window's bypass switch and the host's bypass are one: the plug-in's bypass parameter has the
// id that hosts' sessions hold for it ('byps'), a click on the switch reaches the host's
// parameter, and the host's change lights the switch. The clicks come through the X server, as
// a player's would, on an X server of the test's own.
TEST_F (Vst3Host, TheWindowsBypassSwitchIsTheHostsBypass)
{
    if (std::getenv ("BRAKKOR_OWN_DISPLAY") == nullptr)
        GTEST_SKIP() << "moves the pointer: runs on a display of its own (vst3_bypass_switch)";
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (instance->getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), juce::String ((int) 0x62797073));
    EXPECT_EQ (bypass->getValue(), 0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);
    const auto pump = [] (int ms) {
        for (int i = 0; i < ms / 10; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };
    pump (600);
    ASSERT_EQ (window->getWidth(), 420);

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // The switch in the top bar of the 420-pixel front view at scale 1; its edge shows its fill.
    const auto origin = window->getScreenPosition();
    const juce::Point<int> centre = origin + juce::Point<int> (420 - 104 + 13, 4 + 9);
    const juce::Point<int> edge = origin + juce::Point<int> (420 - 104 + 3, 4 + 9);
    const auto redAt = [display] (juce::Point<int> p) {
        XImage* image = XGetImage (display, DefaultRootWindow (display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1;
        const auto pixel = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return (int) ((pixel >> 16) & 0xff);
    };
    // Waits (a loaded machine may take a while) until `done` or a few seconds have passed.
    const auto pumpUntil = [&pump] (auto done) {
        for (int i = 0; i < 60 && ! done(); ++i)
            pump (50);
    };
    const auto click = [&] {
        const float before = bypass->getValue();
        XTestFakeMotionEvent (display, -1, centre.x, centre.y, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 30);
        XFlush (display);
        pumpUntil ([&] { return bypass->getValue() != before; });
    };
    const int unlit = redAt (edge);
    EXPECT_LT (unlit, 60);

    click();
    EXPECT_EQ (bypass->getValue(), 1.0f) << "the click did not reach the host";
    pumpUntil ([&] { return redAt (edge) > unlit + 40; });
    const int lit = redAt (edge);
    EXPECT_GT (lit, unlit + 40);

    bypass->setValueNotifyingHost (0.0f);
    pumpUntil ([&] { return redAt (edge) < lit - 40; });
    EXPECT_LT (redAt (edge), lit - 40) << "the host's change does not show"; // the pointer still over it

    click();
    EXPECT_EQ (bypass->getValue(), 1.0f);
    click();
    EXPECT_EQ (bypass->getValue(), 0.0f);

    XCloseDisplay (display);
    window.reset();
}

// Without a window manager the framework asks for window-manager properties that do not exist;
// Xlib's default handler would end the program on the resulting errors.
void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    if (auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<Handler (*) (Handler)> (dlsym (library, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

int main (int argc, char** argv)
{
    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
