#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/CabinetChoice.h"
#include "processor/QualitySettings.h"

#include <vector>

class BrakkorProcessor;

// Every setting of the rig at one moment: each parameter's live value (in host order), the
// cabinet, the oversampling settings and the preset they came from. What an undo step goes back
// to and what an A/B slot holds. Message thread.
struct RigSnapshot
{
    std::vector<float> values; // plain values, as the saved state stores them
    CabinetChoice cabinet;
    quality::Settings quality;
    juce::ValueTree preset; // the current preset's saved-state child; invalid when none

    static RigSnapshot take (BrakkorProcessor&);

    // The same sound: the parameters, the cabinet and the quality settings (not the preset name).
    bool sameSound (const RigSnapshot& other) const;
    bool samePreset (const RigSnapshot& other) const;
    bool operator== (const RigSnapshot& other) const;
    bool operator!= (const RigSnapshot& other) const { return ! operator== (other); }

    // Puts the processor to these settings. The parameters that move are set as one gesture for
    // the host (every one begun, set, every one ended), as the player's hand or a preset load
    // would; the engine smooths them as it does a preset's. `only` (by host index) limits which
    // parameters are set; null for all.
    void apply (BrakkorProcessor&, const std::vector<bool>* only = nullptr) const;

    // A tree of `type` with a "PARAM" child (id, plain value) per parameter and the cabinet,
    // quality and preset children the saved state has; fromTree reads it the same lenient way
    // as a saved state: a missing or unreadable value takes the parameter's default, a value off
    // the range is clamped, a damaged cabinet is Off.
    juce::ValueTree toTree (BrakkorProcessor&, const juce::Identifier& type) const;
    static RigSnapshot fromTree (BrakkorProcessor&, const juce::ValueTree&);
};
