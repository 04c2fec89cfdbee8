// The editor as the plug-in's LV2 X11 UI, embedded in the host's window. It reaches the processor
// through instance access; the host's controls and the processor are kept together through the
// settings' ports: what the host sets (port events) goes to the processor, what changes in the
// plug-in (its window, its preset menu, a restored state) goes to the host's controls.
#include "engine/ExactCompare.h"
#include "Lv2MessageLoop.h"
#include "Lv2Shell.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>

namespace lv2shell
{
namespace
{
// Held before any component exists and let go after the last is gone: the host's UI thread is
// the message thread meanwhile.
struct LoopHold
{
    std::shared_ptr<void> loop = acquireHostDrivenLoop();
};

class Ui : private LoopHold,
           private juce::Component,
           private juce::ComponentListener,
           private juce::AudioProcessorListener,
           private juce::AudioProcessorParameter::Listener,
           private juce::Timer
{
public:
    Ui (Plugin& p, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, void* parent,
        const LV2UI_Resize* hostResizeIn, const LV2UI_Touch* touchIn, LV2UI_Widget* widget)
        : plugin (p), write (writeIn), controller (controllerIn), hostResize (hostResizeIn), touch (touchIn)
    {
        for (int i = 0; i < parametertable::numParameters; ++i)
            reported[(size_t) i] = std::nanf ("");

        // One window an instance: the processor keeps a single editor, which a second window
        // would share and delete twice.
        if (plugin.getProcessor().getActiveEditor() != nullptr)
            return;
        editor.reset (plugin.getProcessor().createEditorIfNeeded());
        if (editor == nullptr)
            return;
        setOpaque (true);
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
        addToDesktop (0, parent);
        editor->addComponentListener (this);
        plugin.getProcessor().addListener (this);
        bypass = plugin.getProcessor().getBypassParameter();
        shownBypass = bypass->getValue();
        bypass->addListener (this);
        *widget = (LV2UI_Widget) getWindowHandle();
        setVisible (true);
        requestHostResize();
        startTimerHz (30);
    }

    ~Ui() override
    {
        stopTimer();
        plugin.getProcessor().removeListener (this);
        if (bypass != nullptr)
            bypass->removeListener (this);
        for (int i = 0; i < parametertable::numParameters; ++i)
            plugin.setEditorGesture (i, false);
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            plugin.getProcessor().editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    bool isValid() const noexcept { return editor != nullptr; }

    // The host's value of a port. Only news goes to the processor: a value the audio thread has
    // already read from the port has had its effect, and may since have been overridden inside
    // the plug-in (a session's own state, say).
    void portEvent (uint32_t index, uint32_t size, uint32_t format, const void* buffer)
    {
        if (index == enabledIn && format == 0 && size == sizeof (float) && buffer != nullptr && bypass != nullptr)
        {
            float enabled;
            std::memcpy (&enabled, buffer, sizeof enabled);
            if (const float wanted = enabled > 0.5f ? 0.0f : 1.0f; ! exact::equal (wanted, bypass->getValue()) || ! exact::equal (wanted, shownBypass))
            {
                shownBypass = wanted;
                const juce::ScopedValueSetter<bool> scope (bypassFromHost, true);
                bypass->setValueNotifyingHost (wanted);
            }
            return;
        }
        if (format != 0 || size != sizeof (float) || buffer == nullptr || index < firstParameterPort || index >= numPorts)
            return;
        const int i = (int) (index - firstParameterPort);
        float value;
        std::memcpy (&value, buffer, sizeof value);
        if (! std::isfinite (value) || exact::equal (value, plugin.lastPortValue (i)) || gestures[(size_t) i])
            return;
        auto& param = plugin.getParameter (i);
        if (const float normalised = param.convertTo0to1 (value); ! exact::equal (normalised, param.getValue()))
            param.setValueNotifyingHost (normalised);
        reported[(size_t) i] = livevalues::plainValueOf (param);
    }

    int idle()
    {
        dispatchPendingMessages (loop);
        return 0;
    }

    int resizeFromHost (int width, int height)
    {
        const juce::ScopedValueSetter<bool> scope (hostResizing, true);
        setSize (width, height);
        return 0;
    }

private:
    // The plug-in's own changes, reported to the host's controls: the host then shows them,
    // automates them and counts the project as modified.
    void timerCallback() override
    {
        for (int i = 0; i < parametertable::numParameters; ++i)
            report (i, false);

        // The audio thread sets the bypass from the host's port without telling anyone; the
        // window's switch follows here.
        if (const float value = bypass->getValue(); ! exact::equal (value, shownBypass))
        {
            shownBypass = value;
            bypass->sendValueChangedMessageToListeners (value);
        }
    }

    // The window's bypass switch asks the host to change its lv2:enabled, which then bypasses.
    void parameterValueChanged (int, float value) override
    {
        shownBypass = value;
        const float enabled = value >= 0.5f ? 0.0f : 1.0f;
        if (! bypassFromHost && ! exact::equal (enabled, plugin.lastEnabledValue()))
            write (controller, enabledIn, sizeof (float), 0, &enabled);
    }
    void parameterGestureChanged (int, bool) override {}

    void report (int i, bool always)
    {
        auto& param = plugin.getParameter (i);
        const float value = livevalues::plainValueOf (param);
        if (! always && sameSetting (param, value, reported[(size_t) i]))
            return;
        reported[(size_t) i] = value;
        if (always || ! sameSetting (param, value, plugin.lastPortValue (i)))
            write (controller, firstParameterPort + (uint32_t) i, sizeof (float), 0, &value);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        if (i < 0 || i >= parametertable::numParameters)
            return;
        gestures[(size_t) i] = true;
        plugin.setEditorGesture (i, true);
        if (touch != nullptr)
            touch->touch (touch->handle, firstParameterPort + (uint32_t) i, true);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i < 0 || i >= parametertable::numParameters)
            return;
        // The last value reaches the host's port before the audio thread listens to it again.
        report (i, true);
        gestures[(size_t) i] = false;
        plugin.setEditorGesture (i, false);
        if (touch != nullptr)
            touch->touch (touch->handle, firstParameterPort + (uint32_t) i, false);
    }

    void resized() override
    {
        if (editor != nullptr)
        {
            const juce::ScopedValueSetter<bool> scope (hostResizing, true);
            editor->setBoundsConstrained (getLocalBounds());
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! hostResizing)
            requestHostResize();
    }

    void requestHostResize()
    {
        setSize (editor->getWidth(), editor->getHeight());
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, editor->getWidth(), editor->getHeight());
    }

    Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* touch;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioProcessorParameter* bypass = nullptr;
    float shownBypass = 0.0f;
    bool bypassFromHost = false;
    std::array<float, parametertable::numParameters> reported {};
    std::array<bool, parametertable::numParameters> gestures {};
    bool hostResizing = false;
};

Ui* self (LV2UI_Handle h) { return static_cast<Ui*> (h); }

const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle h) { return self (h)->idle(); } };
const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle h, int w, int hh)
                                     { return static_cast<Ui*> (h)->resizeFromHost (w, hh); } };

const LV2UI_Descriptor descriptor {
    uiUri,
    [] (const LV2UI_Descriptor*, const char* uri, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
        LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        auto* plugin = static_cast<Plugin*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
        auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
        if (plugin == nullptr || parent == nullptr || write == nullptr || widget == nullptr || uri == nullptr
            || std::strcmp (uri, pluginUri) != 0)
            return nullptr;
        auto ui = std::make_unique<Ui> (*plugin, write, controller, parent,
                                        static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
                                        static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)), widget);
        return ui->isValid() ? ui.release() : nullptr;
    },
    [] (LV2UI_Handle h) { delete self (h); },
    [] (LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    { self (h)->portEvent (port, size, format, buffer); },
    [] (const char* uri) -> const void*
    {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        return nullptr;
    },
};
} // namespace
} // namespace lv2shell

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &lv2shell::descriptor : nullptr;
}
