#pragma once

#include "engine/ExactCompare.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <vector>

#include "engine/PitchDetector.h"
#include "engine/TunerTap.h"

// The processor's tuner: the audio thread copies the dry input into the tap and, while someone
// tunes with muting on, fades its output to silence; whoever shows the tuner (the window, the
// renderer) listens and runs the detector on its own thread. Nothing is copied or detected while
// nobody listens. The reference pitch and the mute switch are not parameters (no automation
// should retune the tuner or silence a song); the saved state carries them as its "TUNER" child.
class Tuner
{
public:
    struct Settings
    {
        double reference = tuner::defaultReference; // A4 in Hz, 430 to 450
        bool mute = false;                           // silence the output while tuning

        bool operator== (const Settings& o) const noexcept { return exact::equal (reference, o.reference) && mute == o.mute; }
        bool operator!= (const Settings& o) const noexcept { return ! operator== (o); }
    };

    // The standalone program mutes while tuning unless told otherwise; the plug-ins play on.
    explicit Tuner (bool mutesByDefault);

    //==============================================================================
    // Message thread.
    const Settings& getSettings() const noexcept { return settings; }
    const Settings& getDefaults() const noexcept { return defaults; }
    void setReference (double hz); // clamped to 430..450 Hz, to 0.1 Hz
    void setMute (bool shouldMute);
    std::function<void()> onSettingsChanged; // a change by the player, for the host to save

    inline static const juce::Identifier stateType { "TUNER" };
    juce::ValueTree toTree() const; // invalid at the defaults, which are not written
    void restoreFromTree (const juce::ValueTree&); // an invalid tree gives the defaults

    // Listening is counted: the tap runs while at least one listener is there.
    void startListening();
    void stopListening();
    bool isListening() const noexcept { return listeners > 0; }

    // Runs the detector over what the tap holds; after each analysis calls
    // onReading (reading, seconds since listening began).
    template <typename Callback>
    void update (Callback&& onReading)
    {
        const double rate = tap.getSampleRate();
        if (listeners == 0 || rate <= 0.0)
            return;
        if (! exact::equal (rate, detector.getSampleRate()) || tap.takeDropped())
        {
            detector.prepare (rate);
            analysedBefore = analysed;
        }
        for (int n; (n = tap.take (scratch.data(), (int) scratch.size())) > 0;)
        {
            detector.push (scratch.data(), n, [&] (const tuner::Reading& r, juce::int64 position) {
                onReading (r, analysedBefore + (double) position / rate);
            });
            analysed = analysedBefore + (double) detector.getFedSamples() / rate;
        }
    }
    void update() { update ([] (const tuner::Reading&, double) {}); }
    const tuner::Reading& getReading() const noexcept { return detector.getReading(); }

    //==============================================================================
    // Before the first block at a rate, while no block runs.
    void prepare (double sampleRate);

    // Audio thread: copies the input of the main bus (before anything of the rig).
    void capture (const juce::AudioBuffer<float>& main) noexcept
    {
        tap.write (main.getArrayOfReadPointers(), main.getNumChannels(), main.getNumSamples());
    }

    // Audio thread: fades the output towards silence while muting, back when not; leaves the
    // samples untouched while not muted.
    void applyMute (juce::AudioBuffer<float>& main) noexcept;

private:
    void updateMuting() noexcept;

    TunerTap tap;
    tuner::PitchDetector detector;
    std::vector<float> scratch = std::vector<float> (4096);
    double analysed = 0.0, analysedBefore = 0.0; // seconds, for the times of the readings
    int listeners = 0;
    Settings defaults, settings;

    std::atomic<bool> muting { false };
    float gain = 1.0f, fadeStep = 1.0f / 960.0f; // audio thread
};
