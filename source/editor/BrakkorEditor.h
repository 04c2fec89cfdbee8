#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PanelLook.h"
#include "editor/PanelParts.h"
#include "editor/PanelTexture.h"
#include "editor/TitleBand.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BrakkorProcessor;
class EffectsView;
class CurrentPreset;
class LevelMeters;
class MidiLearn;
class PresetBrowser;
class TopBar;
class TunerOverlay;

// The plug-in window: one fixed-design board, drawn at a base size and scaled uniformly to the
// window, in a compact front view (three knobs), a console view (ten knobs on four boards) or an
// effects view (every other setting, on boards in the order of the chain).
class BrakkorEditor : public juce::AudioProcessorEditor,
                      public juce::Timer
{
public:
    using KnobLAF = PanelLook::KnobLAF;
    // The panel: every control is its child; it is scaled as a whole by the editor.
    using Board = PanelLook::Board;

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
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, where the host passes the keys to the window.
    bool keyPressed (const juce::KeyPress&) override;
    // Every wheel event on the board, after the control under it took it.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void setView (int newView);
    void setHeaderCollapsed (bool shouldBeCollapsed);
    int getView() const noexcept { return view; }
    bool isHeaderCollapsed() const noexcept { return headerCollapsed; }
    float getScale() const noexcept { return scale; }

    void updateLayout();
    void applyScale();
    void rebuildBackground();

    // What the current view draws, in board coordinates: every line of text on the panel (the
    // effects view's too), the boards and plates, and the neon title's tube.
    std::vector<PanelParts::Label> getLabels() const;
    std::vector<PanelParts::Plate> getPlates() const;
    juce::Rectangle<float> getTitleBounds() const;

    // The factory presets, the first section of the PRESETS menu (PresetBrowser builds the rest).
    static juce::PopupMenu createPresetMenu (const CurrentPreset& current);
    void showPresetMenu();
    void presetMenuFinished (int result);

private:
    friend struct EditorInspector; // lets the tests read layout and animation state

    // The input board's title and first lamp (y below top), stacked clear of each other and of
    // the COMP knob's arc.
    static constexpr float inputLabelY = 37.0f;
    static constexpr float inputLampY = 59.0f;

    int getTop() const noexcept;
    // The board areas that the animation changes; each frame repaints only these. Anything else
    // that moves on the board (a meter in the top bar) repaints its own bounds alone.
    juce::RectangleList<int> getAnimatedAreas() const;
    // What this frame repaints: of the animated areas, those whose pixels may have changed since
    // the last frame asked (every one after a change of layout), of the title band only what
    // changed.
    juce::RectangleList<int> getFrameAreas();
    // That with the whole title area: the view's own moving parts.
    juce::RectangleList<int> getViewFrameAreas();
    juce::Rectangle<int> getTitleAnimatedArea() const;
    void paintPanel (juce::Graphics&);
    void paintPanelLayers (juce::Graphics&);
    // Draws the title band's frame, under the controls over it too; returns what it covered.
    juce::RectangleList<int> drawTitleBand (juce::Graphics&);
    juce::Rectangle<int> getTitleBandArea() const;
    TitleBand::Source getTitleBandSource();
    int titleGlowAlpha() const noexcept;
    // A part of the band's frame (device pixels from the board's origin) in board units.
    juce::Rectangle<int> toBoardArea (juce::Rectangle<int> deviceArea) const;
    // The band's layers for its pictures: the glow at an opacity, the title at a flicker step.
    void paintBandLayers (juce::Graphics&, float glowOpacity, int titleStep);
    float glowOpacity() const noexcept;
    int titleStep() const noexcept;
    void paintGrainAndFrame (juce::Graphics&);
    void paintGrainAndFrameLayers (juce::Graphics&);
    void paintTopBarAndTitle (juce::Graphics&, int top);
    void paintFrontPlate (juce::Graphics&, int top);
    void paintSectionBoards (juce::Graphics&, int top);
    void paintConsole (juce::Graphics&, int top);
    void paintCaptions (juce::Graphics&);
    std::vector<PanelParts::Label> getCaptions() const;
    std::optional<PanelParts::Label> getMakerLine() const;
    float fangBase() const;
    struct TitleLayout
    {
        float height;
        juce::Rectangle<float> area;
    };
    TitleLayout getTitleLayout() const;
    // What lies over the title glow (the neon name, its fangs, the maker's line), lit by light.
    void paintTitle (juce::Graphics&, int top, float light);
    void paintNeonText (juce::Graphics&, const juce::String& text, float height, juce::Rectangle<float> area, float light);
    // The title from an image made for the context's pixel scale, one per flicker step.
    void drawCachedTitle (juce::Graphics&, int top, int step);
    // The red glow round the title, centred at alpha and fading out at top + 44.
    void paintTitleGlow (juce::Graphics&, int top, float alpha);
    void drawCachedGlow (juce::Graphics&, int top, float alpha);
    // Drops the cached title and glow when the pixel scale is not theirs.
    void useCachesAt (float pixelScale);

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
    // Stroking the neon outline is most of a frame's cost; the flicker moves in steps of 1/255,
    // so a handful of images covers it.
    struct TitleCache
    {
        float pixelScale = 0.0f;
        juce::Rectangle<int> area; // in device pixels from the board's origin
        std::array<juce::Image, 256> byStep;
        juce::Image glow;
    };
    TitleCache titleCache;
    TitleBand titleBand;
    // The console's moving parts for one layout: the cables' halo and core (of the cables, then of
    // the trunk) with the areas they cover, each lamp's area and the part of it its light changes,
    // their pictures, and the strengths the last frame asked for; a part whose strength stays the
    // same is not repainted.
    struct ConsoleParts
    {
        float width = -1.0f, top = -1.0f;
        std::array<juce::Path, 2> halo, core;
        juce::Rectangle<int> cableBounds;
        juce::RectangleList<int> haloAreas, coreAreas;
        std::array<juce::Rectangle<int>, 10> lampAreas, lightAreas;
        PanelLook::CachedPicture haloPicture, corePicture;
        // A lamp's light runs through the same few values on every sweep: one picture each.
        std::array<std::map<int, PanelLook::CachedPicture>, 10> lampPictures;
        int haloAlpha = -1, coreAlpha = -1;
        std::array<int, 10> lampLights {};
    };
    ConsoleParts consoleParts;
    void prepareConsoleParts();
    // What the console's cables and lamps show now: their colours' alphas.
    int consoleHaloAlpha() const noexcept;
    int consoleCoreAlpha() const noexcept;
    int consoleLampLight (size_t lamp) const noexcept; // ring alpha * 256 + dot alpha
    bool composesTitleBand = true; // the tests compare the composed band with its painted layers
    // While the band's pictures are painted: what they ask of the glow and the title.
    bool paintingBand = false;
    float bandGlowOpacity = 0.0f;
    int bandTitleStep = -1;
    // What this paint's title band covered: the grain over children leaves it alone there, but
    // for the controls' area.
    juce::RectangleList<int> composedThisPaint;
    // The controls over the band when its pictures were made (in board units, within the band),
    // and their area widened to whole device pixels.
    std::vector<juce::Rectangle<int>> titleBandControls;
    juce::Path titleBandControlArea;
    Board board;
    // After the board: its dialogs are the board's children.
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<MidiLearn> midiLearn; // the standalone program's right-click menu
    std::unique_ptr<TopBar> topBarButtons;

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
    bool minimised = false;
    int minimisedCheckCountdown = 0;
    juce::Random random;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    std::unique_ptr<EffectsView> effects;
    // Over every view while open; its TUNE button sits in the top bar.
    std::unique_ptr<TunerOverlay> tunerOverlay;
    // The input and output meters in the top bar, in every view, and the input trim's knob
    // below them in the front view.
    std::unique_ptr<LevelMeters> levelMeters;
    juce::Slider inputKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakkorEditor)
};
