/*
 * Checks that each processor parameter is tied to one editor control, in both directions. Controls
 * are looked up by parameter ID, in a table for the front and console views and by search in the
 * effects view, then moved with synthetic mouse events or from the host side. A listener on the
 * parameters records what a host would see, and the tests compare that record, the parameter
 * values and what the control shows. The later tests repeat the check across view and size
 * changes, and for the wheel and double-click.
 */
#include "EditorTestSupport.h"
#include "editor/ControlText.h"
#include "editor/PanelControls.h"

#include <map>

namespace
{
// Position and downAt are separate because a drag is measured from where the button went down; a
// plain press passes the same point for both. Both are relative to the component.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, bool dragged,
                          int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, dragged };
}

// Every host-visible begin, end and value change, by parameter index.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    // Registers with each parameter and unregisters in the destructor, so the log must be
    // destroyed before the processor. As a local of the test body it is, since TearDown frees the
    // processor later.
    explicit HostLog (BrakkorProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int index, float) override { changed.insert (index); }
    void parameterGestureChanged (int index, bool starting) override { gestures.push_back ({ index, starting }); }
    void clear() { changed.clear(); gestures.clear(); }

    BrakkorProcessor& processor;
    // A set, so the many value changes of one drag count once. The gestures are kept in a vector
    // instead, because their order and number matter.
    std::set<int> changed;
    std::vector<std::pair<int, bool>> gestures;
};

// The controls of the front and console views; the effects view holds every other one.
const std::map<juce::String, std::pair<const char*, int>> mainViewKnobs {
    { "dirt", { "DIRT", BrakkorEditor::frontView } },     { "blend", { "BLEND", BrakkorEditor::frontView } },
    { "mix", { "MIX", BrakkorEditor::frontView } },       { "bassdrv", { "DRIVE", BrakkorEditor::consoleView } },
    { "sub", { "SUB", BrakkorEditor::consoleView } },     { "bassgrowl", { "GROWL", BrakkorEditor::consoleView } },
    { "bcomp", { "COMP", BrakkorEditor::consoleView } },  { "out", { "OUTPUT", BrakkorEditor::consoleView } },
    { "gtrfuzz", { "FUZZ", BrakkorEditor::consoleView } }, { "gtroct", { "OCTAVE", BrakkorEditor::consoleView } },
    { "bite", { "BITE", BrakkorEditor::consoleView } },
};

// A null component with view -1 means that no control was found for the ID.
struct ControlRef
{
    juce::Component* component = nullptr;
    int view = -1;
};

// Visible all the way up to the window (the editor is on no screen here).
bool shows (const juce::Component& c)
{
    for (auto* comp = &c; comp != nullptr; comp = comp->getParentComponent())
        if (! comp->isVisible())
            return false;
    return true;
}

float plainOf (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

// What the control shows, in the parameter's plain units.
float shownValue (juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        return (float) slider->getValue();
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getToggleState() ? 1.0f : 0.0f;
    if (auto* segments = dynamic_cast<SegmentSelector*> (&c))
        return (float) segments->getSelected();
    // A failure is recorded here, so the -1 is only a filler to return and not a value to compare
    // with.
    ADD_FAILURE() << "unknown control";
    return -1.0f;
}

// What a player does to each kind of control: drags a knob 40 pixels (down when it is in the
// upper half), clicks a switch, picks the next segment.
void moveByHand (juce::Component& c, const juce::RangedAudioParameter& p)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        const auto start = slider->getLocalBounds().getCentre().toFloat();
        // Y grows downwards, so -40 is an upward drag, which raises the value. Choosing the
        // direction by the half leaves room to move: a knob at 1.0 is dragged down and one at 0.0
        // up, where the other way would change nothing.
        const auto end = start.translated (0.0f, p.getValue() > 0.5f ? 40.0f : -40.0f);
        slider->mouseDown (mouseAt (*slider, start, start, false));
        slider->mouseDrag (mouseAt (*slider, end, start, true));
        // The release is needed to end the gesture; without it the host would see a begin and no
        // end.
        slider->mouseUp (mouseAt (*slider, end, start, true));
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&c))
    {
        // triggerClick only posts the click as a message, so the loop has to run before the button
        // and its parameter change.
        button->triggerClick();
        pumpMessages (20);
    }
    else if (auto* segments = dynamic_cast<SegmentSelector*> (&c))
    {
        // Wraps round, so the last segment moves to the first: with four segments, 3 gives (3 + 1)
        // % 4 = 0. With two or more segments the choice therefore changes on each call.
        const int next = (segments->getSelected() + 1) % segments->getNumSegments();
        const auto at = segments->getSegmentBounds (next).getCentre().toFloat();
        segments->mouseDown (mouseAt (*segments, at, at, false));
        segments->mouseUp (mouseAt (*segments, at, at, false));
    }
}
} // namespace

struct ControlBinding : EditorFixture
{
    ControlRef locate (const juce::String& id)
    {
        auto in = inspect();
        ControlRef ref;
        // The effects view is searched even when the table has the ID, so that a parameter with a
        // control in both places is reported as a duplicate.
        if (auto known = mainViewKnobs.find (id); known != mainViewKnobs.end())
            ref = { &in.slider (known->second.first), known->second.second };
        if (auto* effectsControl = in.effects().findControl (id))
        {
            EXPECT_EQ (ref.component, nullptr) << "two controls for " << id;
            ref = { effectsControl, BrakkorEditor::effectsView };
        }
        return ref;
    }

    std::vector<juce::RangedAudioParameter*> parameters()
    {
        std::vector<juce::RangedAudioParameter*> all;
        // Keeps the processor's order, so a position in this list equals the parameter index that
        // the host log receives. A parameter of another type would be stored as null, not skipped,
        // which keeps the positions aligned.
        for (auto* p : processor->getParameters())
            all.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
        return all;
    }

    std::vector<float> snapshot()
    {
        // These are normalised values from 0 to 1, in the same order as parameters(), so entry k
        // belongs to parameter k.
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }
};

TEST_F (ControlBinding, EveryParameterHasAControlThatMovesItAloneInOneGestureAndFollowsTheHost)
{
    HostLog host (*processor);
    const auto all = parameters();
    // A new parameter changes this count and, if its control is in the effects view, the 35 at the
    // end as well. One shown elsewhere needs an entry in mainViewKnobs.
    ASSERT_EQ (all.size(), 46u);
    int inEffectsView = 0;

    for (int index = 0; index < (int) all.size(); ++index)
    {
        auto& p = *all[(size_t) index];
        const auto id = p.getParameterID();
        SCOPED_TRACE (id);

        const auto ref = locate (id);
        ASSERT_NE (ref.component, nullptr) << "no control";
        inEffectsView += ref.view == BrakkorEditor::effectsView ? 1 : 0;
        editor->setView (ref.view);
        EXPECT_TRUE (shows (*ref.component));
        EXPECT_FALSE (ref.component->getBounds().isEmpty());

        // A move by hand: this parameter alone, as one gesture the host can record.
        const auto before = snapshot();
        // Drops what the previous round left behind, since its host-side move was logged too.
        host.clear();
        moveByHand (*ref.component, p);
        const auto after = snapshot();
        // Each entry must differ exactly when it is the parameter under test, so this catches both
        // a control that moves nothing and one that drags another parameter along.
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ (! juce::approximatelyEqual (before[k], after[k]), (int) k == index) << "parameter " << k;
        EXPECT_EQ (host.changed, std::set<int> { index });
        const std::vector<std::pair<int, bool>> oneGesture { { index, true }, { index, false } };
        EXPECT_EQ (host.gestures, oneGesture);
        EXPECT_NEAR (shownValue (*ref.component), plainOf (p), 1e-4f);

        // A move by the host (automation, a preset): the control follows.
        p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.0f : 1.0f);
        // The host jumps to the far end, for example from 0.7 to 0 or from 0.3 to 1, so a control
        // that stayed put is noticed. No messages are pumped in between: the control must have
        // followed by the time the call returns.
        EXPECT_NEAR (shownValue (*ref.component), plainOf (p), 1e-4f);

        // The knob's bubble names the setting, then says the value as hosts show it.
        if (auto* slider = dynamic_cast<juce::Slider*> (ref.component))
        {
            EXPECT_EQ (slider->getTextFromValue (slider->getValue()), controlValueText (p, plainOf (p)));
            EXPECT_TRUE (slider->getTextFromValue (slider->getValue()).endsWith (" " + p.getCurrentValueAsText()));
        }
    }

    // The 46 parameters less the 11 in mainViewKnobs.
    EXPECT_EQ (inEffectsView, 35);
}

TEST_F (ControlBinding, ViewAndScaleChangesKeepEveryBinding)
{
    struct Step
    {
        int view;
        bool collapsed;
        int width, height;
    };
    const Step steps[] {
        { BrakkorEditor::effectsView, false, 1200, 666 },
        { BrakkorEditor::consoleView, true, 360, 295 },
        { BrakkorEditor::effectsView, true, 480, 243 },
        { BrakkorEditor::frontView, false, 840, 852 },
        { BrakkorEditor::effectsView, false, 1600, 2000 },
    };

    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (21);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.view) + " at " + juce::String (step.width) + " x " + juce::String (step.height));
        editor->setView (step.view);
        editor->setHeaderCollapsed (step.collapsed);
        editor->setSize (step.width, step.height);

        for (auto* p : parameters())
        {
            SCOPED_TRACE (p->getParameterID());
            const auto ref = locate (p->getParameterID());
            ASSERT_NE (ref.component, nullptr);
            // A control shows in its own view, and the front knobs other than dirt stay visible in
            // the console view too. At the console step blend and mix are therefore expected to
            // show and dirt is not, while at the front step sub is hidden.
            EXPECT_EQ (shows (*ref.component),
                       ref.view == step.view || (ref.view == BrakkorEditor::frontView && step.view == BrakkorEditor::consoleView
                                                 && p->getParameterID() != "dirt"));
            // Hidden controls are moved as well, because a binding has to hold whether or not its
            // view is open.
            p->setValueNotifyingHost (random.nextFloat());
            EXPECT_NEAR (shownValue (*ref.component), plainOf (*p), 1e-4f);
        }
    }
}

TEST_F (ControlBinding, WheelAndDoubleClickOnTheNewKnobsAreOneGestureEach)
{
    HostLog host (*processor);
    editor->setView (BrakkorEditor::effectsView);
    auto* cutoff = dynamic_cast<juce::Slider*> (inspect().effects().findControl ("fcutoff"));
    ASSERT_NE (cutoff, nullptr);
    auto* parameter = processor->parameters.getParameter ("fcutoff");
    const int index = parameter->getParameterIndex();
    const std::vector<std::pair<int, bool>> oneGesture { { index, true }, { index, false } };

    const auto centre = cutoff->getLocalBounds().getCentre().toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    const auto noButtons = mouseAt (*cutoff, centre, centre, false).withNewPosition (centre);
    // Built by hand with empty modifiers, because a JUCE slider ignores the wheel while a mouse
    // button is down and mouseAt reports the left one as pressed. Only the mouse source is taken
    // from that event.
    cutoff->mouseWheelMove ({ noButtons.source, centre, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              cutoff, cutoff, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 0, false },
                            wheel);
    // The processor is fresh, so the cutoff starts at its default of 1200 and a positive deltaY
    // must raise it.
    EXPECT_GT (plainValue ("fcutoff"), 1200.0f);
    EXPECT_EQ (host.gestures, oneGesture);

    // Without this the wheel's begin and end would still be in the log, and the double-click would
    // seem to make two gestures.
    host.clear();
    cutoff->mouseDoubleClick (mouseAt (*cutoff, centre, centre, false, 2));
    EXPECT_FLOAT_EQ (plainValue ("fcutoff"), 1200.0f); // back to its default
    EXPECT_EQ (host.gestures, oneGesture);
}
