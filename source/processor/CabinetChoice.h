#pragma once

#include "engine/ExactCompare.h"
#include <juce_data_structures/juce_data_structures.h>

#include "engine/Cabinet.h"

// The cabinet the player chose: none (the sound without the response stage), the built-in
// response, or a file of their own, whose samples it carries so that a session sounds the same
// wherever it is opened. A setting of the saved state, not a host parameter.
struct CabinetChoice
{
    enum class Kind
    {
        off,
        builtIn,
        file
    };

    Kind kind = Kind::off;
    juce::String fileName;          // the file's name without its folder, for Kind::file
    cabinet::FileResponse response; // the file's samples, for Kind::file

    static CabinetChoice builtIn() { return { Kind::builtIn, {}, {} }; }

    // The choice of a user's file, or why it is refused ("is silent", as readFileResponse says
    // it; the choice is then Off).
    struct Loaded;
    static Loaded fromFile (const juce::File& file);

    bool operator== (const CabinetChoice& other) const
    {
        return kind == other.kind && fileName == other.fileName && exact::equal (response.sampleRate, other.response.sampleRate)
               && response.samples == other.response.samples;
    }
    bool operator!= (const CabinetChoice& other) const { return ! operator== (other); }

    // "CABINET", a child of the saved tree; absent for Off, so that a state of defaults stays as
    // it was. Attributes: "type" ("builtin" or "file"); for a file also "name", "rate" (Hz),
    // "samples" (the count), "data" (the samples as little-endian 32-bit floats in base64) and
    // "crc" (CRC-32 of the rate as a little-endian double followed by those bytes, 8 hex digits).
    static constexpr const char* elementName = "CABINET";
    juce::ValueTree toTree() const;

    // The choice a "CABINET" child describes; Off for an invalid tree or any damage (an unknown
    // type, a count or rate that does not fit, data that does not decode or fails its checksum,
    // samples that are not finite or are silent).
    static CabinetChoice fromTree (const juce::ValueTree& child);
};

struct CabinetChoice::Loaded
{
    CabinetChoice choice;
    juce::String error; // "" when the file was taken
};

namespace cabinetchoice
{
// The folder in the user's application data that holds the older "cab.wav" (which BUILT-IN
// plays when it is there) and the list of recent cabinet files beside it.
juce::File userFolder();

// CRC-32 (the polynomial of zip and PNG) of a response as the "crc" attribute covers it.
juce::uint32 checksum (const cabinet::FileResponse& response);
} // namespace cabinetchoice
