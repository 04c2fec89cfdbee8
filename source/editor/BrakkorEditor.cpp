#include "editor/BrakkorEditor.h"

#include "editor/EffectsView.h"
#include "editor/LevelMeters.h"
#include "editor/MidiLearn.h"
#include "editor/PresetBrowser.h"
#include "editor/TunerOverlay.h"
#include "editor/TopBar.h"
#include "processor/BrakkorProcessor.h"

namespace
{
struct KnobSpec
{
    const char* caption;
    const char* parameterId;
    bool consoleOnly;
};

// Set-up order; the panel painting draws the captions in this order too.
constexpr std::array<KnobSpec, 11> knobSpecs { {
    { "DIRT", "dirt", false },
    { "BLEND", "blend", false },
    { "MIX", "mix", false },
    { "DRIVE", "bassdrv", true },
    { "SUB", "sub", true },
    { "GROWL", "bassgrowl", true },
    { "COMP", "bcomp", true },
    { "OUTPUT", "out", true },
    { "FUZZ", "gtrfuzz", true },
    { "OCTAVE", "gtroct", true },
    { "BITE", "bite", true },
} };

enum KnobIndex { dirt, blend, mix, drive, sub, growl, comp, output, fuzz, octave, bite };

constexpr float minScale = 0.6f;
constexpr float maxScale = 2.0f;
constexpr int unlimitedSize = 0x3fffffff; // the framework's own "no limit"

const juce::Colour buttonColour { 0xff0c0908 };

// Console-view place of a knob; x is measured from the board's centre or either edge.
juce::Rectangle<int> consoleKnobBounds (int index, int width, int top)
{
    const int half = width / 2;
    switch (index)
    {
        case comp:   return { half - 29, top + 70, 58, 58 }; // its arc clears the input lamp
        case drive:  return { 51, top + 145, 54, 54 };
        case sub:    return { 51, top + 209, 54, 54 };
        case growl:  return { 51, top + 273, 54, 54 };
        case fuzz:   return { width - 105, top + 145, 54, 54 };
        case octave: return { width - 105, top + 209, 54, 54 };
        case bite:   return { width - 105, top + 273, 54, 54 };
        case blend:  return { half - 27, top + 177, 54, 54 };
        case mix:    return { half - 27, top + 241, 54, 54 };
        case output: return { half - 27, top + 305, 54, 54 };
        default:     return {};
    }
}

// The value bubble goes where it covers no caption: above the front plate's knobs, beside the
// console's stacked ones, towards the cables between the boards.
int bubbleSide (int index, bool console)
{
    if (! console)
        return juce::BubbleComponent::above;
    switch (index)
    {
        case fuzz: case octave: case bite: return juce::BubbleComponent::left;
        default:                           return juce::BubbleComponent::right;
    }
}

// The front view shows DIRT, BLEND and MIX side by side on the plate.
juce::Rectangle<int> frontKnobBounds (int index, int width, int top)
{
    const int half = width / 2;
    switch (index)
    {
        case dirt:  return { half - 171, top + 69, 82, 82 };
        case blend: return { half - 41, top + 69, 82, 82 };
        case mix:   return { half + 89, top + 69, 82, 82 };
        default:    return {};
    }
}
} // namespace

BrakkorEditor::BrakkorEditor (BrakkorProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    board.onPaint = [this] (juce::Graphics& g) { paintPanel (g); };
    board.onPaintOverChildren = [this] (juce::Graphics& g) { paintGrainAndFrame (g); };
    addAndMakeVisible (board);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.caption = knobSpecs[i].caption;
        knob.consoleOnly = knobSpecs[i].consoleOnly;

        PanelLook::setUpKnob (knob.slider, knobLookAndFeel, board);
        board.addAndMakeVisible (knob.slider);

        attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.parameters, knobSpecs[i].parameterId, knob.slider));
        PanelLook::showValueWithUnit (knob.slider, *processor.parameters.getParameter (knobSpecs[i].parameterId));
        MidiLearn::tag (knob.slider, knobSpecs[i].parameterId);
    }

    effects = std::make_unique<EffectsView> (processor, EffectsView::Shared { knobLookAndFeel, board, glow, flicker });
    board.addChildComponent (*effects);

    for (auto* button : { &viewButton, &effectsButton, &collapseButton, &presetsButton })
    {
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::textColourOffId, EditorPalette::cream);
        // The default button drawing takes its outline from the combo-box outline colour.
        button->setColour (juce::ComboBox::outlineColourId, EditorPalette::accentRed.withAlpha (0.6f));
        board.addAndMakeVisible (*button);
    }

    // The effects view leaves the view button as it was: it still leads to the other main view.
    viewButton.onClick = [this] { setView (mainView == frontView ? consoleView : frontView); };
    effectsButton.onClick = [this] { setView (view == effectsView ? mainView : effectsView); };
    // Lit while the effects view shows; a click there leads back.
    effectsButton.setColour (juce::TextButton::buttonOnColourId, EditorPalette::accentRed.withAlpha (0.45f));
    effectsButton.setColour (juce::TextButton::textColourOnId, EditorPalette::pale);
    collapseButton.onClick = [this] { setHeaderCollapsed (! headerCollapsed); };
    presetsButton.onClick = [this] { showPresetMenu(); };

    presetBrowser = std::make_unique<PresetBrowser> (processor, board, presetsButton);
    // The plug-ins' hosts map MIDI to parameters themselves.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        midiLearn = std::make_unique<MidiLearn> (board);
    board.addAndMakeVisible (presetBrowser->getNameDisplay());
    topBarButtons = std::make_unique<TopBar> (processor, board, *presetBrowser);

    // The board's clicks give the window the keyboard focus; wheel turns are told to the undo
    // history, which makes one step of a turn.
    setWantsKeyboardFocus (true);
    board.addMouseListener (this, true);

    tunerOverlay = std::make_unique<TunerOverlay> (processor.getTuner());
    board.addChildComponent (*tunerOverlay);
    board.addAndMakeVisible (tunerOverlay->getButton());

    levelMeters = std::make_unique<LevelMeters> (processor.getInputMeter(), processor.getOutputMeter());
    board.addAndMakeVisible (*levelMeters);
    PanelLook::setUpKnob (inputKnob, knobLookAndFeel, board);
    board.addChildComponent (inputKnob);
    attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "input", inputKnob));
    PanelLook::showValueWithUnit (inputKnob, *processor.parameters.getParameter ("input"));
    MidiLearn::tag (inputKnob, "input");

    setResizable (true, true);

    setView (frontView);
    startTimerHz (30);
}

BrakkorEditor::~BrakkorEditor()
{
    // The sliders must let go of the look-and-feel before it is destroyed, and no attachment
    // may outlive its slider; the members below then go in reverse declaration order.
    tunerOverlay.reset();
    board.removeMouseListener (this);
    effects.reset();
    topBarButtons.reset();
    levelMeters.reset();
    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
    inputKnob.setLookAndFeel (nullptr);

    attachments.clear();
}

void BrakkorEditor::paint (juce::Graphics& g)
{
    // The board covers its own area (its edge pixels may be partly covered, so they are kept).
    g.excludeClipRegion (board.getBoundsInParent().reduced (1));
    g.fillAll (juce::Colours::black);
}

void BrakkorEditor::resized()
{
    applyScale();
}

void BrakkorEditor::setView (int newView)
{
    view = newView == consoleView || newView == effectsView ? newView : frontView;
    if (view != effectsView)
        mainView = view;
    // The button names the view it leads to.
    viewButton.setButtonText (mainView == consoleView ? "FRONT" : "CONSOLE");
    effectsButton.setToggleState (view == effectsView, juce::dontSendNotification);
    updateLayout();
}

void BrakkorEditor::setHeaderCollapsed (bool shouldBeCollapsed)
{
    headerCollapsed = shouldBeCollapsed;
    collapseButton.setButtonText (headerCollapsed ? "+" : "-");
    updateLayout();
}

int BrakkorEditor::getTop() const noexcept
{
    // The effects view's first boards start right below the top, so it leaves room for the
    // collapsed title and maker line; the front and console views have room around theirs.
    if (headerCollapsed)
        return view == effectsView ? 72 : 52;
    return view == frontView ? 232 : 92;
}

void BrakkorEditor::updateLayout()
{
    const bool console = view == consoleView;
    const bool effectsShown = view == effectsView;
    const int top = getTop();

    if (effectsShown)
    {
        baseWidth = EffectsView::width;
        baseHeight = top + effects->layOut();
        effects->setBounds (0, top, baseWidth, baseHeight - top);
    }
    else
    {
        baseWidth = console ? 600 : 420;
        baseHeight = top + 194 + (console ? 246 : 0);
    }
    effects->setVisible (effectsShown);
    const int width = baseWidth;

    board.setBounds (0, 0, baseWidth, baseHeight);
    rebuildBackground();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const bool visible = ! effectsShown && (console || ! knob.consoleOnly) && ! (console && i == dirt);
        knob.slider.setVisible (visible);

        if (visible)
        {
            knob.slider.setBounds (console ? consoleKnobBounds ((int) i, width, top)
                                           : frontKnobBounds ((int) i, width, top));
            knob.slider.getProperties().set (KnobLAF::bubbleSideProperty, bubbleSide ((int) i, console));
        }
    }

    topBarButtons->layOut (width, viewButton, effectsButton, collapseButton, tunerOverlay->getButton(),
                           *levelMeters, presetBrowser->getNameDisplay(), presetsButton);
    // Over everything below the top bar.
    tunerOverlay->setBounds (0, 44, baseWidth, baseHeight - 44);
    // The front view's title area holds the input trim at its upper left, below the input meter.
    const bool inputKnobShown = view == frontView && ! headerCollapsed;
    inputKnob.setVisible (inputKnobShown);
    if (inputKnobShown)
    {
        inputKnob.setBounds (18, 54, 44, 44);
        inputKnob.getProperties().set (KnobLAF::bubbleSideProperty, juce::BubbleComponent::right);
    }

    // Keeps the current scale across view and collapse changes.
    setSize (juce::roundToInt ((float) baseWidth * scale), juce::roundToInt ((float) baseHeight * scale));

    // Below the smallest scale the board would be clipped, top bar first; windows larger than
    // the largest scale just show more black around the centred board.
    setResizeLimits (juce::roundToInt ((float) baseWidth * minScale), juce::roundToInt ((float) baseHeight * minScale),
                     unlimitedSize, unlimitedSize);
    applyScale();
    prepareConsoleParts();
}

void BrakkorEditor::applyScale()
{
    const int w = getWidth();
    const int h = getHeight();

    if (baseWidth <= 0 || w <= 0)
        return;

    const float fit = juce::jmin ((float) h / (float) baseHeight, (float) w / (float) baseWidth);
    scale = juce::jlimit (minScale, maxScale, fit);

    // The board keeps its unscaled size. Its offset is in window pixels, applied after the
    // scale, so the board sits centred whatever the window's shape.
    const int x = (w - juce::roundToInt ((float) baseWidth * scale)) / 2;
    const int y = (h - juce::roundToInt ((float) baseHeight * scale)) / 2;
    board.setBounds (0, 0, baseWidth, baseHeight);
    board.setTransform (juce::AffineTransform::scale (scale).translated ((float) x, (float) y));
}

bool BrakkorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (letter == 'Z' && ! mods.isShiftDown())
        return topBarButtons->undo() || true;
    if ((letter == 'Z' && mods.isShiftDown()) || (letter == 'Y' && ! mods.isShiftDown()))
        return topBarButtons->redo() || true;
    return false;
}

void BrakkorEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    processor.getUndoHistory().noteWheel();
}

void BrakkorEditor::timerCallback()
{
    // Both sines repeat every 2 pi (11 whole cycles for the shimmer), so wrapping the phase
    // changes nothing visible and keeps it precise in long sessions.
    glowPhase += 0.034f;
    if (glowPhase >= juce::MathConstants<float>::twoPi)
        glowPhase -= juce::MathConstants<float>::twoPi;
    glow = std::sin (glowPhase) * 0.5f + 0.5f;

    sweep = std::fmod (sweep + 0.02f, 1.0f);

    if (flickerStep < 0)
    {
        flicker = std::sin (glowPhase * 11.0f) * 0.02f + 0.98f;

        if (--flickerCountdown <= 0)
        {
            flickerStep = 0;
            flickerLength = random.nextInt (2) + 2;
            flickerCountdown = random.nextInt (400) + 160;
        }
    }
    else
    {
        static constexpr float burst[] { 0.87f, 1.0f, 0.91f, 1.0f, 1.0f };
        flicker = burst[juce::jmin (flickerStep, 4)];

        if (++flickerStep > flickerLength)
            flickerStep = -1;
    }
    // A restored state may have switched the slot.
    topBarButtons->refresh();

    // Hidden or minimised, the window draws nothing; it goes on from the current frame. Asking
    // the window system whether it is minimised takes a round trip, so that is asked twice a second
    // (isShowing() would ask it on every frame).
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return;
    if (getPeer() == nullptr)
        return;
    if (++minimisedCheckCountdown >= 15)
    {
        minimisedCheckCountdown = 0;
        minimised = getPeer() != nullptr && getPeer()->isMinimised();
    }
    if (minimised)
        return;

    if (view == effectsView)
        effects->repaintChangedBoards();
    for (const auto& area : getFrameAreas())
        board.repaint (area);
}
