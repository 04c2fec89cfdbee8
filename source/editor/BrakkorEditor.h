#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PanelTexture.h"

#include <array>
#include <memory>
#include <vector>

class BrakkorProcessor;
class MidiLearn;
class PresetBrowser;
class TunerOverlay;

// The editor's palette; every board drawing uses these opaque colours.
namespace EditorPalette
{
inline const juce::Colour accentRed { 0xffff1e35 };
inline const juce::Colour cream { 0xffece4d4 };
inline const juce::Colour steel { 0xffe8edf2 };
inline const juce::Colour pale { 0xfffff0f2 };
inline const juce::Colour deepBrown { 0xff17130f };
} // namespace EditorPalette

// The plug-in window: one fixed-design board, drawn at a base size and scaled uniformly to the
// window, in a compact front view (three knobs), a console view (ten knobs on four boards) or an
// effects view (every other setting, on boards in the order of the chain).
class BrakkorEditor : public juce::AudioProcessorEditor,
                      public juce::Timer
{
public:
    // Dark metal knob with a red value arc and a glowing pointer.
    class KnobLAF : public juce::LookAndFeel_V4
    {
    public:
        KnobLAF();

        // Where the parts of a knob go inside a slider's area.
        struct Geometry
        {
            juce::Point<float> centre;
            float radius = 0.0f;      // of the tick ring; the track runs 3 pixels outside it
            juce::Rectangle<float> body;
            juce::Rectangle<float> cap;
        };

        static Geometry getGeometry (int x, int y, int width, int height);

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

        // The value bubble of every control: a small dark plate with a red rim, on the side of
        // the control that a component's bubbleSideProperty names (above when it names none).
        static constexpr const char* bubbleSideProperty = "bubbleSide";
        static juce::Font bubbleFont();
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;
        juce::Font getSliderPopupFont (juce::Slider&) override;
        int getSliderPopupPlacement (juce::Slider&) override;

        juce::Colour accentColour { 0xffe8203a };
    };

    class EffectsView;

    // The panel: every control is its child; it is scaled as a whole by the editor.
    class Board : public juce::Component
    {
    public:
        explicit Board (BrakkorEditor& owner);
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;

    private:
        BrakkorEditor* editor;
    };

    struct Knob
    {
        juce::Slider slider;
        juce::String caption;
        bool consoleOnly = false;
    };

    static constexpr int frontView = 0;
    static constexpr int consoleView = 1;
    static constexpr int effectsView = 2;

    explicit BrakkorEditor (BrakkorProcessor&);
    ~BrakkorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void setView (int newView);
    void setHeaderCollapsed (bool shouldBeCollapsed);
    int getView() const noexcept { return view; }
    bool isHeaderCollapsed() const noexcept { return headerCollapsed; }
    float getScale() const noexcept { return scale; }

    void updateLayout();
    void applyScale();
    void rebuildBackground();

    // The factory presets, the first section of the PRESETS menu (PresetBrowser builds the rest).
    static juce::PopupMenu createPresetMenu();
    void showPresetMenu();
    void presetMenuFinished (int result);

private:
    friend struct EditorInspector; // lets the tests read layout and animation state

    // The input board's title and first lamp (y below top), stacked clear of each other and of
    // the COMP knob's arc.
    static constexpr float inputLabelY = 37.0f;
    static constexpr float inputLampY = 59.0f;

    int getTop() const noexcept;
    void paintPanel (juce::Graphics&);
    void paintTopBarAndTitle (juce::Graphics&, int top);
    void paintFrontPlate (juce::Graphics&, int top);
    void paintSectionBoards (juce::Graphics&, int top);
    void paintConsole (juce::Graphics&, int top);
    void paintCaptions (juce::Graphics&);
    void paintNeonText (juce::Graphics&, const juce::String& text, float height, juce::Rectangle<float> area);

    // Every knob of every view: the knob look, drag and bubble set-up.
    void setUpKnob (juce::Slider&);
    // The bubble names the setting and gives its unit ("Output dB -6.0", "Dirt 70 %").
    static void showValueWithUnit (juce::Slider&, const juce::RangedAudioParameter&);

    KnobLAF knobLookAndFeel;
    BrakkorProcessor& processor;
    std::array<Knob, 11> knobs;
    juce::TextButton viewButton { "CONSOLE" };
    juce::TextButton effectsButton { "EFFECTS" };
    juce::TextButton collapseButton { "-" };
    juce::TextButton presetsButton { "PRESETS" };
    juce::Image backgroundImage;
    juce::Image grainImage;
    // The background with the static console boards on it, and the grain, at the pixel scale.
    PanelTexture::ScaledCopy staticLayer { PanelTexture::ScaledCopy::Kind::opaqueLayer };
    PanelTexture::ScaledCopy scaledGrain { PanelTexture::ScaledCopy::Kind::overlay };
    Board board;
    // After the board: its dialogs are the board's children.
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<MidiLearn> midiLearn; // the standalone program's right-click menu

    float scale = 1.0f;
    int baseWidth = 420;
    int baseHeight = 426;
    int view = frontView;
    int mainView = frontView; // the front or console view, to which the effects view returns
    bool headerCollapsed = false;

    float glow = 0.0f;
    float glowPhase = 0.0f;
    float flicker = 1.0f;
    float sweep = 0.0f;
    int flickerCountdown = 120;
    int flickerStep = -1;
    int flickerLength = 0;
    juce::Random random;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    std::unique_ptr<EffectsView> effects;
    // Over every view while open; its TUNE button sits in the top bar.
    std::unique_ptr<TunerOverlay> tunerOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakkorEditor)
};
