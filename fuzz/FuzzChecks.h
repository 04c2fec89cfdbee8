#pragma once

// What the fuzz targets check for every input, shared with the regression test that replays the
// kept inputs in the normal test suite. Each check returns an empty string when the input was
// handled as it must be, otherwise a description of what went wrong.

#include "engine/ExactCompare.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/RigEngine.h"
#include "processor/BrakkorProcessor.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace brakkorfuzz
{
inline std::string describe (const juce::String& id, const char* what, float value)
{
    return (id + ": " + what + " " + juce::String (value)).toStdString();
}

// Restores arbitrary bytes as a saved state, both as they come and wrapped in a well-formed
// envelope (so that the XML inside is explored too). Afterwards every parameter holds a finite
// value inside its range, a new save is well formed and restores to the same values, and a
// block of audio comes out finite.
class StateHarness
{
public:
    StateHarness()
    {
        processor.engine.setCabinetFolder (folder.dir);
        processor.prepareToPlay (48000.0, blockSize);
        block.setSize (2, blockSize);
    }

    std::string run (const std::uint8_t* data, std::size_t size)
    {
        // Every input starts from the defaults, so that a kept input reproduces on its own.
        for (auto* param : processor.getParameters())
            param->setValueNotifyingHost (param->getDefaultValue());

        const int length = (int) std::min (size, (std::size_t) std::numeric_limits<int>::max() - 16);
        processor.setStateInformation (data, length);
        if (auto failure = checkParameters ("raw"); ! failure.empty())
            return failure;

        juce::MemoryBlock wrapped;
        wrapped.append ("VC2!", 4);
        const auto textLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        wrapped.append (&textLength, 4);
        wrapped.append (data, (std::size_t) length);
        wrapped.append ("", 1);
        processor.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        if (auto failure = checkParameters ("wrapped"); ! failure.empty())
            return failure;

        if (auto failure = checkRoundTrip(); ! failure.empty())
            return failure;

        return checkAudio();
    }

    BrakkorProcessor processor;

private:
    static constexpr int blockSize = 64;
    testsupport::TempFolder folder { "brakkor-fuzz-state" };
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    std::string checkParameters (const char* stage)
    {
        for (auto* param : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            if (ranged == nullptr)
                return "parameter without a range";
            const float normalised = ranged->getValue();
            if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
                return std::string (stage) + " " + describe (ranged->paramID, "normalised value", normalised);
            const float raw = processor.parameters.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            if (! std::isfinite (raw) || raw < range.start || raw > range.end)
                return std::string (stage) + " " + describe (ranged->paramID, "live value", raw);
        }
        return {};
    }

    std::string checkRoundTrip()
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto* bytes = static_cast<const juce::uint8*> (saved.getData());
        if (saved.getSize() <= 9 || std::memcmp (bytes, "VC2!", 4) != 0 || bytes[saved.getSize() - 1] != 0
            || juce::ByteOrder::littleEndianInt (bytes + 4) != saved.getSize() - 9)
            return "saved state is not a well-formed block";

        std::vector<float> before;
        for (auto* param : processor.getParameters())
            before.push_back (param->getValue());

        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        auto& params = processor.getParameters();
        for (int i = 0; i < params.size(); ++i)
            if (! exact::equal (params[i]->getValue(), before[(size_t) i]))
                return describe (dynamic_cast<juce::RangedAudioParameter*> (params[i])->paramID,
                                 "changed by restoring its own save to", params[i]->getValue());
        return {};
    }

    std::string checkAudio()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.8f * std::sin (0.05f * (float) i + (float) c));
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    return "non-finite audio after the restore";
        return {};
    }
};

// Reads arbitrary bytes as the user's "cab.wav": the preparation at the file's rate and at
// another one builds a response of 1 to 1024 finite taps, none louder than the response's
// spectral peak of 1, and the chain with the cabinet stage on produces finite audio.
class CabinetHarness
{
public:
    CabinetHarness()
    {
        engine.setCabinetFolder (folder.dir);
        block.setSize (2, blockSize);
    }

    std::string run (const std::uint8_t* data, std::size_t size)
    {
        const auto file = folder.file ("cab.wav");
        if (! file.replaceWithData (data, size))
            return {}; // nothing to test when the file cannot be written

        for (const double rate : { 48000.0, 44100.0 })
        {
            engine.prepare (rate, blockSize, 2);
            const auto& ir = engine.getCabinetFir().getState().response;
            if (ir.empty() || ir.size() > 1024)
                return "response of " + std::to_string (ir.size()) + " taps at " + std::to_string (rate);
            for (std::size_t k = 0; k < ir.size(); ++k)
                if (! std::isfinite (ir[k]) || std::abs (ir[k]) > 1.0001f)
                    return "tap " + std::to_string (k) + " is " + std::to_string (ir[k]) + " at " + std::to_string (rate);

            RigParams params;
            params.useCabinetIR = true;
            engine.setParameters (params);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, (i % 17 == 0 ? 0.9f : -0.1f) * (c == 0 ? 1.0f : -1.0f));
            engine.process (block, nullptr);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        return "non-finite audio through the cabinet stage at " + std::to_string (rate);
        }

        // The same bytes picked as the user's own file: refused with a reason, or kept as finite,
        // audible samples no more than the state may carry.
        cabinet::FileResponse kept;
        const auto refusal = cabinet::readFileResponse (file, kept);
        if (refusal.isEmpty())
        {
            const auto limit = (std::size_t) cabinet::samplesKept (kept.sampleRate);
            if (kept.samples.empty() || kept.samples.size() > limit)
                return "kept " + std::to_string (kept.samples.size()) + " samples of a file at " + std::to_string (kept.sampleRate);
            for (const float v : kept.samples)
                if (! std::isfinite (v))
                    return "kept a non-finite sample";
        }
        return {};
    }

    RigEngine engine;

private:
    static constexpr int blockSize = 128;
    testsupport::TempFolder folder { "brakkor-fuzz-cabinet" };
    juce::AudioBuffer<float> block;
};
} // namespace brakkorfuzz
