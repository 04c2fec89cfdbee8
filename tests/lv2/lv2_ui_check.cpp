// The plug-in's window as an LV2 host embeds it: this program is the host (no framework of its
// own, a plain X11 parent window, the UI's idle callback driving the loop), with the plug-in's
// DSP side in the same process for instance access. It checks that the window follows the host's
// port values, that the plug-in's own changes reach the host's controls, and that a change made
// in the window goes out with its touch and is not overridden by the host's old port value, and
// that a setting outside the parameters changed in the window (the QUALITY board) tells the host
// its project is modified (state:StateChanged on the event output) and is in the state it saves.
//   lv2-ui-check        (needs an X display; exit 0 when every check passes)
#include "Lv2Shell.h"
#include "engine/ExactCompare.h"
#include "editor/BrakkorEditor.h"
#include "editor/QualityBoard.h"

#include <X11/Xlib.h>

#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>


namespace
{
using namespace lv2shell;

int failures = 0;
void check (bool ok, const std::string& what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

std::map<std::string, LV2_URID> uris;
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri) { return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second; }
LV2_URID_Map map { nullptr, mapUri };

int indexOf (const char* id)
{
    for (int i = 0; i < parametertable::numParameters; ++i)
        if (std::strcmp (parametertable::rows[i].id, id) == 0)
            return i;
    return -1;
}
uint32_t portOf (const char* id) { return firstParameterPort + (uint32_t) indexOf (id); }

// What the host sees of the UI.
struct HostSide
{
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    int width = 0, height = 0;

    bool wrote (uint32_t port, float value) const
    {
        for (const auto& [p, v] : writes)
            if (p == port && exact::equal (v, value))
                return true;
        return false;
    }
    bool wroteTo (uint32_t port) const
    {
        for (const auto& w : writes)
            if (w.first == port)
                return true;
        return false;
    }
};

struct Dsp
{
    const LV2_Descriptor* d = lv2_descriptor (0);
    LV2_Handle handle = nullptr;
    std::vector<float> audio[6];
    float controls[parametertable::numParameters] {};
    float enabled = 1.0f;
    // The event output as a host hands it over: its capacity in the size before each run.
    struct alignas (8)
    {
        LV2_Atom_Sequence sequence;
        char room[1024];
    } events {};
    int stateChangedNotices = 0;

    Dsp()
    {
        const int32_t block = 256;
        static LV2_URID atomInt = mapUri (nullptr, LV2_ATOM__Int);
        static int32_t blockValue = block;
        static LV2_Options_Option options[] = { { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength),
                                                  sizeof (int32_t), atomInt, &blockValue },
                                                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        static LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, options };
        static const LV2_Feature* features[] = { &mapFeature, &optionsFeature, nullptr };
        handle = d->instantiate (d, 48000.0, "", features);
        if (handle == nullptr)
            return;
        for (uint32_t p = 0; p < 6; ++p)
        {
            audio[p].assign (block, 0.0f);
            d->connect_port (handle, p, audio[p].data());
        }
        for (int i = 0; i < parametertable::numParameters; ++i)
        {
            controls[i] = parametertable::rows[i].defaultValue;
            d->connect_port (handle, firstParameterPort + (uint32_t) i, &controls[i]);
        }
        d->connect_port (handle, enabledIn, &enabled);
        d->connect_port (handle, eventsOut, &events);
        d->activate (handle);
    }
    ~Dsp()
    {
        if (handle != nullptr)
            d->cleanup (handle);
    }
    void run()
    {
        events.sequence.atom.size = sizeof (events) - sizeof (LV2_Atom);
        events.sequence.atom.type = mapUri (nullptr, LV2_ATOM__Chunk);
        d->run (handle, 256);
        if (events.sequence.atom.type != mapUri (nullptr, LV2_ATOM__Sequence))
            return;
        // The events follow the sequence's body, each padded to 8 bytes.
        const auto* at = reinterpret_cast<const char*> (&events.sequence.body) + sizeof (LV2_Atom_Sequence_Body);
        const auto* end = reinterpret_cast<const char*> (&events.sequence.body) + events.sequence.atom.size;
        while (at + sizeof (LV2_Atom_Event) <= end)
        {
            const auto* ev = reinterpret_cast<const LV2_Atom_Event*> (at);
            if (ev->body.type == mapUri (nullptr, LV2_ATOM__Object)
                && reinterpret_cast<const LV2_Atom_Object*> (&ev->body)->body.otype == mapUri (nullptr, LV2_STATE__StateChanged))
                ++stateChangedNotices;
            at += sizeof (LV2_Atom_Event) + ((ev->body.size + 7u) & ~7u);
        }
    }
    Plugin& plugin() const { return *static_cast<Plugin*> (handle); }
    float setting (const char* id) const { return plugin().getProcessor().parameters.getRawParameterValue (id)->load(); }
};

struct Ui
{
    const LV2UI_Descriptor* d = lv2ui_descriptor (0);
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    HostSide host;
    LV2UI_Resize resize { &host, [] (LV2UI_Feature_Handle h, int w, int hh) {
                             static_cast<HostSide*> (h)->width = w;
                             static_cast<HostSide*> (h)->height = hh;
                             return 0; } };
    LV2UI_Touch touch { &host, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                           static_cast<HostSide*> (h)->touches.push_back ({ port, grabbed }); } };

    Ui (Dsp& dsp, Window parent)
    {
        const LV2_Feature parentFeature { LV2_UI__parent, (void*) parent };
        const LV2_Feature instance { LV2_INSTANCE_ACCESS_URI, dsp.handle };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature touchFeature { LV2_UI__touch, &touch };
        const LV2_Feature mapFeature { LV2_URID__map, &map };
        const LV2_Feature* features[] = { &parentFeature, &instance, &resizeFeature, &touchFeature, &mapFeature, nullptr };
        handle = d->instantiate (d, pluginUri, "", write, &host, &widget, features);
        idle = static_cast<const LV2UI_Idle_Interface*> (d->extension_data (LV2_UI__idleInterface));
    }
    ~Ui()
    {
        if (handle != nullptr)
            d->cleanup (handle);
    }
    static void write (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (size == sizeof (float) && protocol == 0)
            static_cast<HostSide*> (c)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
    }
    void portEvent (uint32_t port, float value) { d->port_event (handle, port, sizeof value, 0, &value); }
};

// The host's UI loop: idle calls at about 60 Hz for a while, the DSP running beside it.
void spin (Ui& ui, Dsp& dsp, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        ui.idle->idle (ui.handle);
        dsp.run();
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }
}

// A button of the window by its title (what a screen reader announces).
juce::Button* findButton (juce::Component* within, const juce::String& title)
{
    if (within == nullptr)
        return nullptr;
    if (auto* button = dynamic_cast<juce::Button*> (within); button != nullptr && button->getTitle() == title)
        return button;
    for (auto* child : within->getChildren())
        if (auto* found = findButton (child, title))
            return found;
    return nullptr;
}

template <typename Wanted>
Wanted* findChild (juce::Component* within)
{
    if (within == nullptr)
        return nullptr;
    if (auto* found = dynamic_cast<Wanted*> (within))
        return found;
    for (auto* child : within->getChildren())
        if (auto* found = findChild<Wanted> (child))
            return found;
    return nullptr;
}

juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false };
}

std::string saveState (const Dsp& dsp)
{
    std::string text;
    const auto* state = static_cast<const LV2_State_Interface*> (dsp.d->extension_data (LV2_STATE__interface));
    state->save (dsp.handle, [] (LV2_State_Handle h, uint32_t, const void* v, size_t size, uint32_t, uint32_t) {
                     static_cast<std::string*> (h)->assign (static_cast<const char*> (v), size);
                     return LV2_STATE_SUCCESS; }, &text, 0, nullptr);
    return text;
}

void restoreState (Dsp& dsp, const std::string& text)
{
    const auto* state = static_cast<const LV2_State_Interface*> (dsp.d->extension_data (LV2_STATE__interface));
    struct Given
    {
        const std::string* text;
        LV2_URID key, type;
    } given { &text, mapUri (nullptr, stateKey), mapUri (nullptr, LV2_ATOM__String) };
    state->restore (dsp.handle, [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                        auto* g = static_cast<Given*> (h);
                        if (key != g->key)
                            return nullptr;
                        *size = g->text->size();
                        *type = g->type;
                        *flags = 0;
                        return g->text->data(); }, &given, 0, nullptr);
}

bool isChildOf (Display* display, Window child, Window parent)
{
    Window root, found, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, child, &root, &found, &children, &count) == 0)
        return false;
    if (children != nullptr)
        XFree (children);
    return found == parent;
}
} // namespace

int main()
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    // As hosts' toolkits do: on a screen without a window manager the framework asks for
    // properties that do not exist, and Xlib's default handler would end the program.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::printf ("FAIL: no X display\n");
        return 1;
    }
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    Dsp dsp;
    check (dsp.handle != nullptr, "the plug-in instantiates");
    if (dsp.handle == nullptr)
        return 1;
    dsp.run();

    // A state made elsewhere: Dirt 35, Crossover 200.
    std::string savedState;
    {
        Dsp other;
        other.controls[indexOf ("dirt")] = 35.0f;
        other.controls[indexOf ("cross")] = 200.0f;
        other.run();
        const auto* state = static_cast<const LV2_State_Interface*> (other.d->extension_data (LV2_STATE__interface));
        state->save (other.handle, [] (LV2_State_Handle h, uint32_t, const void* v, size_t size, uint32_t, uint32_t) {
                         static_cast<std::string*> (h)->assign (static_cast<const char*> (v), size);
                         return LV2_STATE_SUCCESS; }, &savedState, 0, nullptr);
    }

    for (int round = 1; round <= 2; ++round)
    {
        const auto r = " (window " + std::to_string (round) + ")";
        Ui ui (dsp, parent);
        check (ui.handle != nullptr && ui.widget != nullptr && ui.idle != nullptr, "the window opens" + r);
        if (ui.handle == nullptr)
            return 1;
        spin (ui, dsp, 300);
        XSync (display, False);
        check (isChildOf (display, (Window) (uintptr_t) ui.widget, parent), "the window sits in the host's window" + r);
        check (ui.host.width > 100 && ui.host.height > 100, "the window asks the host for its size" + r);
        check (ui.host.writes.empty(), "opening it changes no control of the host" + r);

        if (round == 1)
        {
            {
                Ui second (dsp, parent);
                check (second.handle == nullptr, "a second window on the same instance is refused");
            }
            // A window that goes while another stays must not set the framework's own message
            // thread running beside the host's (it would take over as the message thread).
            check (juce::MessageManager::getInstance()->isThisTheMessageThread(),
                   "the host's UI thread stays the message thread while a window is open");
            spin (ui, dsp, 50);

            // The host moves a control: the processor follows, and nothing goes back.
            ui.portEvent (portOf ("dirt"), 20.0f);
            spin (ui, dsp, 200);
            check (exact::equal (dsp.setting ("dirt"), 20.0f), "a host change reaches the processor through the window");
            check (! ui.host.wroteTo (portOf ("dirt")), "the host's own change is not sent back");
            dsp.controls[indexOf ("dirt")] = 20.0f;
            dsp.run();

            // A restored state changes settings inside the plug-in: the host's controls get them.
            ui.host.writes.clear();
            const auto* state = static_cast<const LV2_State_Interface*> (dsp.d->extension_data (LV2_STATE__interface));
            struct Given
            {
                const std::string* text;
                LV2_URID key, type;
            } given { &savedState, mapUri (nullptr, stateKey), mapUri (nullptr, LV2_ATOM__String) };
            state->restore (dsp.handle, [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                                auto* g = static_cast<Given*> (h);
                                if (key != g->key)
                                    return nullptr;
                                *size = g->text->size();
                                *type = g->type;
                                *flags = 0;
                                return g->text->data(); }, &given, 0, nullptr);
            spin (ui, dsp, 300);
            check (ui.host.wrote (portOf ("dirt"), 35.0f) && ui.host.wrote (portOf ("cross"), 200.0f),
                   "settings a restored state changes reach the host's controls");
            check (ui.host.writes.size() == 2, "and no other (" + std::to_string (ui.host.writes.size()) + " writes)");
            // The host takes them onto its ports, which the audio thread reads.
            for (const char* id : { "dirt", "cross" })
                dsp.controls[indexOf (id)] = dsp.setting (id);
            dsp.run();

            // The window's bypass switch is the host's lv2:enabled: a click asks the host to
            // disable the plug-in, and whatever the host sets shows on the switch.
            auto* bypassSwitch = findButton (dsp.plugin().getProcessor().getActiveEditor(), "Bypass");
            check (bypassSwitch != nullptr, "the window has a bypass switch");
            if (bypassSwitch != nullptr)
            {
                ui.host.writes.clear();
                bypassSwitch->triggerClick();
                spin (ui, dsp, 200);
                check (ui.host.wrote (enabledIn, 0.0f), "a click on the bypass switch asks the host to disable the plug-in");
                dsp.enabled = 0.0f;
                dsp.run();
                check (dsp.plugin().getProcessor().getBypassParameter()->get(), "disabled by the host, the processor is bypassed");

                ui.portEvent (enabledIn, 1.0f);
                dsp.enabled = 1.0f;
                spin (ui, dsp, 200);
                check (! bypassSwitch->getToggleState() && ! dsp.plugin().getProcessor().getBypassParameter()->get(),
                       "enabled again by the host, the switch is off");
                dsp.enabled = 0.0f; // the port alone, with no event for the window
                spin (ui, dsp, 200);
                check (bypassSwitch->getToggleState(), "the switch follows the host's port");
                check (ui.host.writes.size() == 1, "and sends nothing back (" + std::to_string (ui.host.writes.size()) + " writes)");
                ui.portEvent (enabledIn, 1.0f);
                dsp.enabled = 1.0f;
                spin (ui, dsp, 100);
            }
        }
        else
        {
            // A change in the window, as a knob makes it: touched, written, released; meanwhile the
            // host's port still holds the old value, which must not win.
            ui.host.writes.clear();
            auto& param = dsp.plugin().getParameter (indexOf ("bite"));
            param.beginChangeGesture();
            param.setValueNotifyingHost (param.convertTo0to1 (80.0f));
            dsp.controls[indexOf ("bite")] = 50.0f; // the host has not caught up yet
            dsp.controls[indexOf ("bite")] = 65.0f; // nor does it while the knob moves
            spin (ui, dsp, 100);
            check (exact::equal (dsp.setting ("bite"), 80.0f), "the host's old value does not override a knob being turned");
            param.endChangeGesture();
            spin (ui, dsp, 100);
            const bool touched = ui.host.touches.size() == 2 && ui.host.touches[0] == std::make_pair (portOf ("bite"), true)
                                 && ui.host.touches[1] == std::make_pair (portOf ("bite"), false);
            check (touched, "the knob's gesture reaches the host as touch and release");
            check (! ui.host.writes.empty() && ui.host.writes.back() == std::make_pair (portOf ("bite"), 80.0f),
                   "the knob's value reaches the host's control");

            // QUALITY in the effects view, clicked as a player clicks it: 2x while playing. The host
            // hears that its project changed, once, and the state it then saves holds the choice.
            auto* editor = dynamic_cast<BrakkorEditor*> (dsp.plugin().getProcessor().getActiveEditor());
            check (editor != nullptr, "the window is the plug-in's editor");
            if (editor != nullptr)
            {
                editor->setView (BrakkorEditor::effectsView);
                spin (ui, dsp, 200);
                auto* quality = findChild<QualityBoard> (editor);
                check (quality != nullptr && quality->getRow (0).getWidth() > 0, "the effects view shows the QUALITY board");
                if (quality != nullptr && quality->getRow (0).getWidth() > 0)
                {
                    dsp.stateChangedNotices = 0;
                    auto& playing = quality->getRow (0);
                    playing.mouseDown (pressAt (playing, playing.getSegmentBounds (1).getCentre().toFloat()));
                    spin (ui, dsp, 300);
                    check (dsp.plugin().getProcessor().getQualitySettings().playing == 2, "the click sets 2x while playing");
                    check (dsp.stateChangedNotices == 1,
                           "the host is told its project changed (" + std::to_string (dsp.stateChangedNotices) + " notices)");
                    Dsp reopened;
                    restoreState (reopened, saveState (dsp));
                    check (reopened.plugin().getProcessor().getQualitySettings().playing == 2, "the saved state holds 2x");
                    check (reopened.stateChangedNotices == 0, "and restoring it tells the host of no change");
                    reopened.run();
                    check (reopened.stateChangedNotices == 0, "not even afterwards");
                }
            }
        }
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::printf ("%s\n", failures == 0 ? "passed: lv2 ui" : "FAILED: lv2 ui");
    return failures == 0 ? 0 : 1;
}
