#include "editor/EffectsView.h"

#include "editor/CabinetPanel.h"
#include "editor/ControlText.h"
#include "editor/EditorFonts.h"
#include "editor/MidiLearn.h"
#include "editor/PanelControls.h"
#include "editor/PanelParts.h"
#include "editor/QualityBoard.h"
#include "processor/BrakkorProcessor.h"

#include <optional>

#include <limits>

using namespace EditorPalette;

namespace
{
struct ControlSpec
{
    const char* parameterId;
    const char* caption; // under the control; switches in a board's header show the title instead
};

// One board of the view. A switch parameter lights the lamp in the header and, while off, the
// board looks off; a board without one shows its lamp lit while `activeId` is above its
// minimum (or always, when there is none).
struct BoardSpec
{
    using MakeBody = std::function<std::unique_ptr<juce::Component> (BrakkorProcessor&)>;

    using IsActive = std::function<bool (const juce::Component& body)>;
    using LampLit = std::function<bool (const BrakkorProcessor&)>;

    // A board may hold a component of its own after its controls, `customWidth` wide; a board
    // whose setting is no parameter tells from that component whether it is on.
    BoardSpec (const char* t, int r, const char* s, const char* a, std::vector<ControlSpec> c,
               int width = 0, MakeBody make = {}, IsActive active = {}, LampLit lamp = {})
        : title (t), row (r), switchId (s), activeId (a), controls (std::move (c)),
          customWidth (width), makeCustomBody (std::move (make)), isActive (std::move (active)), lampLit (std::move (lamp))
    {
    }

    const char* title;
    int row;
    const char* switchId;
    const char* activeId;
    std::vector<ControlSpec> controls;
    int customWidth;
    MakeBody makeCustomBody;
    IsActive isActive;
    LampLit lampLit; // when set, the lamp shows this instead of whether the board is active
};

// In the order of the chain. Each row is laid out left to right and stretched to the view's
// width; the cabinet and quality boards join rows 1 and 4.
const std::vector<BoardSpec>& boardSpecs()
{
    static const std::vector<BoardSpec> specs {
        { "INPUT", 0, nullptr, nullptr, { { "input", "INPUT" } } },
        // Its lamp lights while the gate shuts the input.
        { "GATE", 0, nullptr, "gatethr", { { "gatethr", "THRESHOLD" }, { "gaterel", "RELEASE" } }, 0, {}, {},
          [] (const BrakkorProcessor& p) { return p.isGateClosing(); } },
        { "TONE", 1, nullptr, nullptr,
          { { "drive", "DRIVE" }, { "comp", "COMP" }, { "cross", "XOVER" }, { "cab", "CAB" },
            { "body", "BODY" }, { "pres", "PRESENCE" }, { "monolow", "MONO LOW" } } },
        { "CABINET", 1, nullptr, nullptr, {}, CabinetPanel::preferredWidth,
          [] (BrakkorProcessor& p) { return std::make_unique<CabinetPanel> (p); },
          [] (const juce::Component& body) { return static_cast<const CabinetPanel&> (body).getSelectedSegment() != 0; } },
        { "FILTER", 2, "filton", nullptr,
          { { "fmode", "MODE" }, { "fcutoff", "CUTOFF" }, { "freso", "RESO" }, { "fenv", "ENV" } } },
        { "GRIT", 2, "griton", nullptr,
          { { "gritdrv", "DRIVE" }, { "gritchar", "CHAR" }, { "gritmix", "MIX" } } },
        { "OCTAVE", 2, "octon", nullptr,
          { { "octsub", "SUB" }, { "octup", "UP" } } },
        { "CHORUS", 3, "choron", nullptr,
          { { "chordep", "DEPTH" }, { "chorrate", "RATE" }, { "chormix", "MIX" } } },
        { "PHASER", 3, "phason", nullptr,
          { { "phasrate", "RATE" }, { "phasdep", "DEPTH" }, { "phasmix", "MIX" } } },
        { "PUMP", 3, nullptr, "pump",
          { { "pump", "PUMP" }, { "div", "RATE" }, { "scext", "EXT SC" }, { "scatk", "ATTACK" },
            { "screl", "RELEASE" } } },
        { "QUALITY", 4, nullptr, nullptr, {}, QualityBoard::preferredWidth,
          [] (BrakkorProcessor& p) { return std::make_unique<QualityBoard> (p); } },
    };
    return specs;
}

constexpr int topMargin = 14;
constexpr int bottomMargin = 14;
constexpr int sideMargin = 12;
constexpr int boardGap = 10;
constexpr int rowGap = 12;
constexpr int boardHeight = 100;
constexpr int headerHeight = 26;
constexpr int boardPadding = 20;
constexpr int slotWidth = 52;
constexpr int knobSize = 46;
constexpr int segmentWidth = 24;
constexpr int segmentHeight = 20;
constexpr float captionHeight = 9.5f;
constexpr float titleHeight = 11.5f;

const juce::Colour black { 0xff000000 };

bool isSwitch (const juce::RangedAudioParameter& p) { return dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr; }
bool isChoice (const juce::RangedAudioParameter& p) { return dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr; }

float plainValueOf (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

constexpr int bubbleMargin = 15; // round a bubble's plate, where its arrow and glow are drawn
constexpr int bubbleArrow = 10;

// The plate of a w x h bubble on `side` of `target`, centred on it like juce::BubbleComponent's
// but slid along that side as far as it must to stay inside `room`.
juce::Rectangle<int> bubblePlate (juce::Rectangle<int> target, int w, int h, int side, juce::Rectangle<int> room)
{
    const bool beside = side == juce::BubbleComponent::left || side == juce::BubbleComponent::right;
    int x = target.getCentreX() - w / 2, y = target.getCentreY() - h / 2;
    if (beside)
        y = juce::jlimit (room.getY(), juce::jmax (room.getY(), room.getBottom() - h), y);
    else
        x = juce::jlimit (room.getX(), juce::jmax (room.getX(), room.getRight() - w), x);
    switch (side)
    {
        case juce::BubbleComponent::above: return { x, target.getY() - bubbleArrow - h, w, h };
        case juce::BubbleComponent::below: return { x, target.getBottom() + bubbleArrow, w, h };
        case juce::BubbleComponent::left:  return { target.getX() - bubbleArrow - w, y, w, h };
        default:                           return { target.getRight() + bubbleArrow, y, w, h };
    }
}

// A knob that shows the view's own value bubble while it is hovered or dragged.
class BubbleKnob : public juce::Slider
{
public:
    std::function<void (bool)> onHover;

    void mouseEnter (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseEnter (e);
        if (onHover)
            onHover (true);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseExit (e);
        if (onHover && ! isMouseButtonDown())
            onHover (false);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseDown (e);
        if (onHover)
            onHover (true);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseUp (e);
        if (onHover && ! isMouseOver())
            onHover (false);
    }
};
} // namespace

//==============================================================================
// The value bubble of a switch or a choice, in the same look as the knobs' bubbles; it follows
// the parameter while it shows.
class EffectsView::HoverBubble : public juce::BubbleComponent,
                                                 private juce::Timer
{
public:
    explicit HoverBubble (juce::LookAndFeel& look)
        : font (PanelLook::KnobLAF::bubbleFont())
    {
        setLookAndFeel (&look);
        setAlwaysOnTop (true);
        setInterceptsMouseClicks (false, false);
    }

    ~HoverBubble() override { setLookAndFeel (nullptr); }

    // On `side` of the target, inside `room` (in the parent's coordinates).
    void showFor (juce::Component& target, const juce::RangedAudioParameter& p, int side, juce::Rectangle<int> room)
    {
        targetComponent = &target;
        parameter = &p;
        placement = side;
        area = room;
        text = controlValueText (p, plainValueOf (p));
        font = PanelLook::KnobLAF::bubbleFontFor (target);
        place();
        setVisible (true);
        repaint();
        startTimerHz (15);
    }

    // The target's value moved (a knob being dragged): the text follows at once.
    void followValueOf (const juce::Component& target)
    {
        if (targetComponent == &target && isVisible())
            refresh();
    }

    void hideFor (const juce::Component& target)
    {
        if (targetComponent != &target)
            return;
        stopTimer();
        setVisible (false);
        targetComponent = nullptr;
        parameter = nullptr;
    }

    const juce::String& getText() const noexcept { return text; }

    void getContentSize (int& w, int& h) override
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        w = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth()) + 18;
        h = (int) (font.getHeight() * 1.6f);
    }

    void paintContent (juce::Graphics& g, int w, int h) override
    {
        g.setFont (font);
        g.setColour (findColour (juce::TooltipWindow::textColourId, true));
        g.drawFittedText (text, juce::Rectangle<int> (w, h), juce::Justification::centred, 1);
    }

    // As juce::BubbleComponent paints, with the arrow at the target even where the plate slid.
    void paint (juce::Graphics& g) override
    {
        const auto plate = getLocalBounds().reduced (bubbleMargin);
        getLookAndFeel().drawBubble (g, *this, tip, plate.toFloat());
        g.reduceClipRegion (plate);
        g.setOrigin (plate.getPosition());
        paintContent (g, plate.getWidth(), plate.getHeight());
    }

private:
    void place()
    {
        auto* parent = getParentComponent();
        auto* target = targetComponent.getComponent();
        if (parent == nullptr || target == nullptr)
            return;
        const auto t = parent->getLocalArea (target, target->getLocalBounds());
        int w = 0, h = 0;
        getContentSize (w, h);
        const auto plate = bubblePlate (t, w, h, placement, area);
        setBounds (plate.expanded (bubbleMargin));
        const juce::Point<int> at = placement == above ? juce::Point<int> (t.getCentreX(), t.getY())
                                  : placement == below ? juce::Point<int> (t.getCentreX(), t.getBottom())
                                  : placement == left  ? juce::Point<int> (t.getX(), t.getCentreY())
                                                       : juce::Point<int> (t.getRight(), t.getCentreY());
        tip = (at - getPosition()).toFloat();
    }

    bool isInShownView (const juce::Component& c) const
    {
        for (auto* comp = &c; comp != nullptr && comp != getParentComponent(); comp = comp->getParentComponent())
            if (! comp->isVisible())
                return false;
        return true;
    }

    void refresh()
    {
        if (targetComponent == nullptr || parameter == nullptr)
            return;
        const auto newText = controlValueText (*parameter, plainValueOf (*parameter));
        if (newText == text)
            return;
        text = newText;
        place();
        repaint();
    }

    void timerCallback() override
    {
        // Gone with its control, also when the view changed under the pointer.
        if (targetComponent == nullptr || ! isInShownView (*targetComponent))
        {
            stopTimer();
            setVisible (false);
            targetComponent = nullptr;
            return;
        }
        refresh();
    }

    juce::Font font;
    juce::String text;
    juce::Component::SafePointer<juce::Component> targetComponent;
    const juce::RangedAudioParameter* parameter = nullptr;
    int placement = above;
    juce::Rectangle<int> area;
    juce::Point<float> tip;
};

//==============================================================================
struct EffectsView::Control
{
    juce::String parameterId;
    juce::String caption;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<LampSwitch> lamp;
    std::unique_ptr<SegmentSelector> segments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
    juce::Rectangle<float> captionArea;
    int bubbleSide = juce::BubbleComponent::right;

    juce::Component* component() const
    {
        if (slider != nullptr) return slider.get();
        if (lamp != nullptr) return lamp.get();
        return segments.get();
    }

    // Wide enough for its caption and a clear gap to the next one, so that two captions never
    // read as one.
    int baseWidth() const
    {
        const int own = segments != nullptr ? segments->getNumSegments() * segmentWidth + 10 : slotWidth;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (makeFont (captionHeight), caption, 0.0f, 0.0f);
        return juce::jmax (own, (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 12);
    }
};

struct EffectsView::Board
{
    const BoardSpec* spec = nullptr;
    juce::Rectangle<int> bounds;
    std::unique_ptr<Control> headerSwitch;
    std::vector<std::unique_ptr<Control>> controls;
    std::unique_ptr<juce::Component> customBody;
    juce::RangedAudioParameter* active = nullptr;
    // What the last frame found: on or off, and the badge's light.
    std::optional<std::pair<bool, bool>> shown;
    // The badge and the veil, drawn once at the device's pixels and copied.
    PanelLook::CachedPicture badgePicture, veilPicture;

    int contentWidth() const
    {
        int w = 2 * boardPadding + spec->customWidth;
        for (const auto& c : controls)
            w += c->baseWidth();
        return w;
    }
};

//==============================================================================
EffectsView::EffectsView (BrakkorProcessor& p, Shared s)
    : processor (p),
      shared (s),
      bubble (std::make_unique<HoverBubble> (s.knobLook))
{
    setInterceptsMouseClicks (false, true);

    for (const auto& spec : boardSpecs())
    {
        auto board = std::make_unique<Board>();
        board->spec = &spec;

        if (spec.switchId != nullptr)
            addControl (*board, spec.switchId, spec.title, true);
        for (const auto& c : spec.controls)
            addControl (*board, c.parameterId, c.caption, false);

        if (const char* activeId = spec.switchId != nullptr ? spec.switchId : spec.activeId)
            board->active = processor.parameters.getParameter (activeId);

        if (spec.makeCustomBody != nullptr)
            if ((board->customBody = spec.makeCustomBody (processor)) != nullptr)
                addAndMakeVisible (*board->customBody);

        boards.push_back (std::move (board));
    }

    shared.board.addChildComponent (*bubble);
}

EffectsView::~EffectsView()
{
    // Each control's attachment goes before the control (declared after it); the knobs let go
    // of the editor's knob look before anything else.
    for (auto& board : boards)
        for (auto& c : board->controls)
            if (c->slider != nullptr)
                c->slider->setLookAndFeel (nullptr);
}

void EffectsView::addControl (Board& board, const char* parameterId, const char* caption, bool inHeader)
{
    auto control = std::make_unique<Control>();
    control->parameterId = parameterId;
    control->caption = caption;
    control->parameter = processor.parameters.getParameter (parameterId);
    jassert (control->parameter != nullptr);
    auto& parameter = *control->parameter;
    auto& state = processor.parameters;

    if (isSwitch (parameter))
    {
        control->lamp = std::make_unique<LampSwitch> (shared.glow, shared.flicker, inHeader ? juce::String (caption) : juce::String());
        control->buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            state, parameterId, *control->lamp);
        control->lamp->onHover = [this, c = control.get()] (bool over) { over ? showBubble (*c) : hideBubble (*c); };
        control->lamp->setTitle (parameter.getName (64));
    }
    else if (isChoice (parameter))
    {
        control->segments = std::make_unique<SegmentSelector> (static_cast<juce::AudioParameterChoice&> (parameter));
        control->segments->onHover = [this, c = control.get()] (bool over) { over ? showBubble (*c) : hideBubble (*c); };
        control->segments->setTitle (parameter.getName (64));
    }
    else
    {
        auto knob = std::make_unique<BubbleKnob>();
        knob->onHover = [this, c = control.get()] (bool over) { over ? showBubble (*c) : hideBubble (*c); };
        knob->onValueChange = [this, k = knob.get()] { bubble->followValueOf (*k); };
        control->slider = std::move (knob);
        PanelLook::setUpKnob (*control->slider, shared.knobLook, shared.board);
        // The view's own bubble, which slides along its side to stay on the view.
        control->slider->setPopupDisplayEnabled (false, false, nullptr);
        control->sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, parameterId, *control->slider);
        PanelLook::showValueWithUnit (*control->slider, parameter);
    }

    addAndMakeVisible (*control->component());
    MidiLearn::tag (*control->component(), parameterId);

    if (inHeader)
        board.headerSwitch = std::move (control);
    else
        board.controls.push_back (std::move (control));
}

int EffectsView::layOut()
{
    int rows = 0;
    for (const auto& b : boards)
        rows = juce::jmax (rows, b->spec->row + 1);

    for (int row = 0; row < rows; ++row)
    {
        std::vector<Board*> inRow;
        int used = 0;
        for (auto& b : boards)
            if (b->spec->row == row)
            {
                inRow.push_back (b.get());
                used += b->contentWidth();
            }
        if (inRow.empty())
            continue;

        // The row fills the view's width; each board gets an equal share of what is left.
        used += boardGap * ((int) inRow.size() - 1);
        const int spare = juce::jmax (0, width - 2 * sideMargin - used);
        const int y = topMargin + row * (boardHeight + rowGap);
        int x = sideMargin;

        for (size_t i = 0; i < inRow.size(); ++i)
        {
            auto& board = *inRow[i];
            const int share = spare / (int) inRow.size() + (i + 1 == inRow.size() ? spare % (int) inRow.size() : 0);
            const int w = board.contentWidth() + share;
            board.bounds = { x, y, w, boardHeight };
            x += w + boardGap;

            if (board.headerSwitch != nullptr)
            {
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (makeFont (titleHeight), board.spec->title, 0.0f, 0.0f);
                const int titleWidth = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
                board.headerSwitch->component()->setBounds (board.bounds.getX() + 20, y + 3, 34 + titleWidth, 24);
                // Towards the middle of the view, where there is room for it.
                board.headerSwitch->bubbleSide = board.bounds.getCentreX() > width / 2 ? juce::BubbleComponent::left
                                                                                       : juce::BubbleComponent::right;
            }

            // The controls share the board's spare width evenly between them.
            const int slots = (int) board.controls.size() + (board.customBody != nullptr ? 1 : 0);
            const int extra = slots > 0 ? (w - board.contentWidth()) / slots : 0;
            const int bodyY = y + headerHeight;
            const int centreY = bodyY + 2 + knobSize / 2;
            int slotX = board.bounds.getX() + boardPadding;

            for (size_t k = 0; k < board.controls.size(); ++k)
            {
                auto& c = *board.controls[k];
                const int slot = c.baseWidth() + extra;
                const int cx = slotX + slot / 2;
                slotX += slot;

                if (c.slider != nullptr)
                    c.slider->setBounds (cx - knobSize / 2, bodyY + 2, knobSize, knobSize);
                else if (c.lamp != nullptr)
                    c.lamp->setBounds (cx - 16, centreY - 16, 32, 32);
                else
                    c.segments->setBounds (cx - c.segments->getNumSegments() * segmentWidth / 2, centreY - segmentHeight / 2,
                                           c.segments->getNumSegments() * segmentWidth, segmentHeight);

                c.captionArea = { (float) cx - 36.0f, (float) (bodyY + knobSize), 72.0f, 14.0f };
            }

            // The bubble goes beside the control, towards the middle of the view, where that
            // hides nothing (chooseBubbleSide).
            for (auto& c : board.controls)
            {
                const bool left = c->component()->getBounds().getCentreX() > width / 2;
                c->bubbleSide = left ? juce::BubbleComponent::left : juce::BubbleComponent::right;
                PanelLook::setBubbleSide (*c->component(), c->bubbleSide);
            }

            if (board.customBody != nullptr)
                board.customBody->setBounds (slotX, bodyY, board.spec->customWidth + extra, boardHeight - headerHeight - 10);
        }
    }

    return topMargin + rows * boardHeight + juce::jmax (0, rows - 1) * rowGap + bottomMargin;
}

void EffectsView::paintPlates (juce::Graphics& g, juce::Point<float> origin) const
{
    for (const auto& b : boards)
        PanelParts::drawSectionBoard (g, b->bounds.toFloat() + origin);
}

bool EffectsView::isBoardActive (int index) const
{
    const auto& board = *boards[(size_t) index];
    if (board.spec->isActive != nullptr && board.customBody != nullptr)
        return board.spec->isActive (*board.customBody);
    return board.active == nullptr || board.active->getValue() > 0.0f;
}

void EffectsView::paint (juce::Graphics& g)
{
    // An animation frame's clip is a few small areas spread over the view, and a path filled
    // through it costs as much as the clip's bounds hold: each board is drawn through its own
    // part of the clip, and not at all where the clip misses it; its badge is a copied picture.
    for (int i = 0; i < getNumBoards(); ++i)
    {
        auto& board = *boards[(size_t) i];
        juce::Graphics::ScopedSaveState boardClip (g);
        if (! g.reduceClipRegion (board.bounds.expanded (2)))
            continue;
        const bool active = isBoardActive (i);

        // A board with a switch draws its lamp and title on the switch itself. One without shows
        // whether it works with a flat badge where the lamp would be: no housing, no glow,
        // nothing that looks as if it could be pressed.
        const auto labels = labelsOf (board);
        size_t next = 0;
        if (board.headerSwitch == nullptr)
        {
            const auto badge = badgeOf (board);
            const bool lit = isBadgeLit (i);
            board.badgePicture.draw (g, badge.getSmallestIntegerContainer().expanded (2), { badge.getX(), badge.getY(), lit ? 1.0 : 0.0 },
                                     [badge, lit] (juce::Graphics& pg)
            {
                pg.setColour (lit ? accentRed : juce::Colour (0xff3a2a2c));
                pg.fillRoundedRectangle (badge, 3.0f);
                pg.setColour (black.withAlpha (0.6f));
                pg.drawRoundedRectangle (badge, 3.0f, 1.0f);
            });
            g.setColour (cream.withAlpha (active ? 0.92f : 0.45f));
            PanelParts::drawLabel (g, labels[next++]);
        }

        // The captions, each over its shadow a pixel lower; those the clip misses are skipped.
        for (; next < labels.size(); ++next)
        {
            if (! g.clipRegionIntersects (labels[next].box.getSmallestIntegerContainer().expanded (2)))
                continue;
            auto shadow = labels[next];
            shadow.box.translate (0.0f, 1.0f);
            g.setColour (black.withAlpha (0.6f));
            PanelParts::drawLabel (g, shadow);
            g.setColour (cream.withAlpha (active ? 0.92f : 0.4f));
            PanelParts::drawLabel (g, labels[next]);
        }
    }
}

std::vector<PanelParts::Label> EffectsView::labelsOf (const Board& board)
{
    std::vector<PanelParts::Label> labels;
    const auto r = board.bounds.toFloat();
    if (board.headerSwitch == nullptr)
        labels.push_back ({ board.spec->title, titleHeight, { r.getX() + 46.0f, r.getY() + 6.0f, r.getWidth() - 70.0f, 18.0f },
                            juce::Justification::centredLeft });
    for (const auto& c : board.controls)
        labels.push_back ({ c->caption, captionHeight, c->captionArea });
    return labels;
}

std::vector<PanelParts::Label> EffectsView::getLabels() const
{
    std::vector<PanelParts::Label> labels;
    for (const auto& board : boards)
    {
        for (auto& label : labelsOf (*board))
            labels.push_back (std::move (label));
        if (auto* quality = dynamic_cast<const QualityBoard*> (board->customBody.get()))
            for (auto label : quality->getLabels())
            {
                label.box += quality->getPosition().toFloat();
                labels.push_back (label);
            }
    }
    return labels;
}

void EffectsView::paintOverChildren (juce::Graphics& g)
{
    // A board that is switched off lies under a dark veil: its knobs and captions recede.
    for (int i = 0; i < getNumBoards(); ++i)
    {
        if (isBoardActive (i))
            continue;
        const auto r = boards[(size_t) i]->bounds.toFloat();
        const juce::Rectangle<float> veil { r.getX() + 3.0f, r.getY() + (float) headerHeight + 1.0f, r.getWidth() - 6.0f,
                                            r.getHeight() - (float) headerHeight - 4.0f };
        // Copied from its picture: filled through a clip of a few areas, its shape would cost what
        // the clip's bounds hold.
        boards[(size_t) i]->veilPicture.draw (g, veil.getSmallestIntegerContainer(),
                                              { veil.getX(), veil.getY(), veil.getWidth(), veil.getHeight() },
                                              [veil] (juce::Graphics& pg)
        {
            pg.setColour (black.withAlpha (0.45f));
            pg.fillRoundedRectangle (veil, 8.0f);
        });
    }
}

juce::Rectangle<float> EffectsView::badgeOf (const Board& board)
{
    const auto r = board.bounds.toFloat();
    return juce::Rectangle<float> (14.0f, 6.0f).withCentre ({ r.getX() + 32.0f, r.getY() + 15.0f });
}

bool EffectsView::isBadgeLit (int index) const
{
    const auto& board = *boards[(size_t) index];
    return board.spec->lampLit != nullptr ? board.spec->lampLit (processor) : isBoardActive (index);
}

juce::RectangleList<int> EffectsView::getAnimatedAreas() const
{
    // Only a lit lamp's glow moves; its housing, the switch's title and the badges stand still.
    juce::RectangleList<int> areas;
    for (const auto& board : boards)
    {
        const auto addLit = [&areas] (const Control& c)
        {
            if (c.lamp != nullptr && c.lamp->getToggleState())
                areas.add (c.lamp->getGlowArea() + c.lamp->getPosition());
        };
        if (board->headerSwitch != nullptr)
            addLit (*board->headerSwitch);
        for (const auto& c : board->controls)
            addLit (*c);
    }
    return areas;
}

juce::RectangleList<int> EffectsView::getFrameAreas()
{
    // Every lit lamp shows the same light.
    const auto light = LampSwitch::lightAt (shared.glow, shared.flicker);
    const int packed = (light.halo << 16) | (light.ring << 8) | light.centre;
    if (packed == askedLight)
        return {};
    askedLight = packed;
    return getAnimatedAreas();
}

void EffectsView::repaintChangedBoards()
{
    for (int i = 0; i < getNumBoards(); ++i)
    {
        auto& board = *boards[(size_t) i];
        const std::pair<bool, bool> now { isBoardActive (i), board.headerSwitch == nullptr && isBadgeLit (i) };
        if (board.shown.has_value() && board.shown->first != now.first)
            repaint (board.bounds.expanded (2));
        else if (board.shown.has_value() && board.shown->second != now.second)
            repaint (badgeOf (board).getSmallestIntegerContainer().expanded (2));
        board.shown = now;
    }
}

juce::Component* EffectsView::findControl (const juce::String& parameterId) const
{
    for (const auto& b : boards)
    {
        if (b->headerSwitch != nullptr && b->headerSwitch->parameterId == parameterId)
            return b->headerSwitch->component();
        for (const auto& c : b->controls)
            if (c->parameterId == parameterId)
                return c->component();
    }
    return nullptr;
}

juce::Rectangle<float> EffectsView::getCaptionArea (const juce::String& parameterId) const
{
    for (const auto& b : boards)
        for (const auto& c : b->controls)
            if (c->parameterId == parameterId)
                return c->captionArea;
    return {};
}

juce::String EffectsView::getBoardTitle (int index) const { return boards[(size_t) index]->spec->title; }
juce::Rectangle<int> EffectsView::getBoardBounds (int index) const { return boards[(size_t) index]->bounds; }
juce::Component* EffectsView::getBoardBody (int index) const { return boards[(size_t) index]->customBody.get(); }

void EffectsView::showBubble (Control& c)
{
    if (auto* target = c.component(); target != nullptr && c.parameter != nullptr)
        bubble->showFor (*target, *c.parameter, chooseBubbleSide (c), shared.board.getLocalArea (this, getLocalBounds()));
}

// A bubble may cover a neighbour's knob face, never a switch, a row of segments or a caption,
// and stays on the view (above or below a control it slides sideways to stay there). Its size
// depends on the text and on the scale (below scale 1 its letters grow on the board), so the
// side is chosen as it opens: towards the middle of the view, else above (over the board's
// title row), else away from the middle, else below; where none is clear, where it hides least.
int EffectsView::chooseBubbleSide (const Control& c) const
{
    auto* target = c.component();
    if (target == nullptr || c.parameter == nullptr)
        return c.bubbleSide;
    auto& board = shared.board;

    // As wide as its widest value, so that the side still holds while the value moves.
    const auto font = PanelLook::KnobLAF::bubbleFontFor (*target);
    const auto& p = *c.parameter;
    const int steps = juce::jlimit (1, 100, p.getNumSteps() - 1);
    float widest = 0.0f;
    for (int i = 0; i <= steps; ++i)
    {
        const float value = p.convertFrom0to1 ((float) i / (float) steps);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, c.slider != nullptr ? c.slider->getTextFromValue (value) : controlValueText (p, value), 0.0f, 0.0f);
        widest = juce::jmax (widest, glyphs.getBoundingBox (0, -1, true).getWidth());
        if (const int n = glyphs.getNumGlyphs(); n > 0)
            widest = juce::jmax (widest, glyphs.getGlyph (n - 1).getRight());
    }
    const int w = (int) std::ceil (widest) + 18, h = (int) (font.getHeight() * 1.6f);

    std::vector<juce::Rectangle<float>> hidden;
    std::function<void (const juce::Component&)> collect = [&] (const juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (child != target && (dynamic_cast<const juce::Button*> (child) != nullptr || dynamic_cast<const SegmentSelector*> (child) != nullptr
                                    || dynamic_cast<const QualityBoard::ChoiceRow*> (child) != nullptr))
                hidden.push_back (board.getLocalArea (&parent, child->getBounds()).toFloat());
            if (auto* cabinet = dynamic_cast<const CabinetPanel*> (child))
                for (int i = 0; i < 3; ++i)
                    hidden.push_back (board.getLocalArea (cabinet, cabinet->getSegmentBounds (i)).toFloat());
            collect (*child);
        }
    };
    collect (*this);
    for (const auto& label : getLabels())
        hidden.push_back (board.getLocalArea (this, PanelParts::inkOf (label)));

    const auto view = board.getLocalArea (this, getLocalBounds()).toFloat();
    const auto area = board.getLocalArea (target->getParentComponent(), target->getBounds());
    const int away = c.bubbleSide == juce::BubbleComponent::left ? juce::BubbleComponent::right : juce::BubbleComponent::left;
    int best = c.bubbleSide;
    float leastHidden = std::numeric_limits<float>::max();
    for (const int side : { c.bubbleSide, (int) juce::BubbleComponent::above, away, (int) juce::BubbleComponent::below })
    {
        const auto plate = bubblePlate (area, w, h, side, view.toNearestInt()).toFloat();
        float cover = view.contains (plate) ? 0.0f : plate.getWidth() * plate.getHeight();
        for (const auto& r : hidden)
        {
            const auto overlap = plate.getIntersection (r);
            cover += overlap.getWidth() * overlap.getHeight();
        }
        if (cover <= 0.0f)
            return side;
        if (cover < leastHidden)
        {
            leastHidden = cover;
            best = side;
        }
    }
    return best;
}

void EffectsView::hideBubble (Control& c)
{
    if (auto* target = c.component())
        bubble->hideFor (*target);
}
