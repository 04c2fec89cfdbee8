/*
 * Turns a cabinet choice into a tree for the saved state and back, and builds one from an impulse
 * response file. A file choice carries its samples inside the tree as Base64 of little-endian
 * floats, so restoring it does not need the file. A CRC-32 over the rate and samples is written
 * with them, and fromTree recomputes it before it accepts them. Whatever fails a check there gives
 * a default-constructed choice instead of an error.
 */
#include "processor/CabinetChoice.h"

#include <cmath>
#include <cstring>

namespace cabinetchoice
{
namespace
{
// Continues a bitwise CRC-32 from the given register, so several pieces can be chained. The
// starting value and the final inversion are left to checksumOf.
juce::uint32 crcStep (juce::uint32 crc, const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied only for a set bit: 2 becomes 1, and 1 becomes 0xedb88320.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Gives the same bytes on every machine, so data and checksum can move between them: 1.0f, with
// the bits 0x3f800000, becomes 00 00 80 3f.
juce::MemoryBlock littleEndianBytes (const std::vector<float>& samples)
{
    juce::MemoryBlock bytes (samples.size() * 4);
    auto* out = static_cast<char*> (bytes.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &samples[i], 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (out + 4 * i, &bits, 4);
    }
    return bytes;
}

// The rate goes in first, lowest byte first, then the samples, which must already be
// little-endian. The same samples at another rate are thus different input.
juce::uint32 checksumOf (double rate, const juce::MemoryBlock& sampleBytes)
{
    juce::uint64 rateBits;
    std::memcpy (&rateBits, &rate, 8);
    char rateBytes[8];
    for (int i = 0; i < 8; ++i)
        rateBytes[i] = (char) (rateBits >> (8 * i));
    auto crc = crcStep (0xffffffffu, rateBytes, 8);
    crc = crcStep (crc, sampleBytes.getData(), sampleBytes.getSize());
    return crc ^ 0xffffffffu;
}
} // namespace

juce::uint32 checksum (const cabinet::FileResponse& response)
{
    return checksumOf (response.sampleRate, littleEndianBytes (response.samples));
}

// Only names the folder; nothing here creates it.
juce::File userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tandrel Audio")
        .getChildFile ("Brakkor")
        .getChildFile ("IR");
}
} // namespace cabinetchoice

// On failure the error text is set and the choice stays as constructed. On success the choice
// keeps the file's name without its path.
CabinetChoice::Loaded CabinetChoice::fromFile (const juce::File& file)
{
    Loaded loaded;
    cabinet::FileResponse response;
    if (auto error = cabinet::readFileResponse (file, response); error.isNotEmpty())
    {
        loaded.error = error;
        return loaded;
    }
    loaded.choice = { Kind::file, file.getFileName(), std::move (response) };
    return loaded;
}

juce::ValueTree CabinetChoice::toTree() const
{
    if (kind == Kind::off)
        return {};

    juce::ValueTree tree (elementName);
    if (kind == Kind::builtIn)
    {
        tree.setProperty ("type", "builtin", nullptr);
        return tree;
    }

    // Encoded once, so the stored data and the checksum come from the same bytes.
    const auto bytes = cabinetchoice::littleEndianBytes (response.samples);
    tree.setProperty ("type", "file", nullptr);
    tree.setProperty ("name", fileName, nullptr);
    tree.setProperty ("rate", response.sampleRate, nullptr);
    tree.setProperty ("samples", (int) response.samples.size(), nullptr);
    tree.setProperty ("data", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()), nullptr);
    // Padded because fromTree insists on eight digits, while the conversion drops leading zeros:
    // 0x1a2b is written as 00001a2b.
    tree.setProperty ("crc", juce::String::toHexString ((juce::int64) cabinetchoice::checksumOf (response.sampleRate, bytes))
                                 .paddedLeft ('0', 8),
                      nullptr);
    return tree;
}

CabinetChoice CabinetChoice::fromTree (const juce::ValueTree& child)
{
    if (! child.isValid() || ! child.hasType (elementName))
        return {};

    const auto type = child.getProperty ("type").toString();
    if (type == "builtin")
        return builtIn();
    if (type != "file")
        return {};

    // Numbers as the writer gives them: a rate in its shortest form, a whole count.
    const auto rateText = child.getProperty ("rate").toString();
    const auto countText = child.getProperty ("samples").toString();
    const auto crcText = child.getProperty ("crc").toString();
    const double rate = rateText.getDoubleValue();
    const int count = countText.getIntValue();
    // The count must read back as the same text, so "012" or "12x" is refused although both parse
    // as 12. Its upper limit depends on the rate, which therefore has to be finite and usable
    // first.
    if (! std::isfinite (rate) || cabinet::samplesKept (rate) == 0 || countText != juce::String (count) || count < 1
        || count > cabinet::samplesKept (rate) || crcText.length() != 8 || ! crcText.containsOnly ("0123456789abcdef"))
        return {};

    juce::MemoryOutputStream decoded;
    // Four bytes for each sample: a count of 512 needs exactly 2048, which keeps the reads below
    // inside the block.
    if (! juce::Base64::convertFromBase64 (decoded, child.getProperty ("data").toString())
        || decoded.getDataSize() != (size_t) count * 4)
        return {};

    const auto block = decoded.getMemoryBlock();
    if (cabinetchoice::checksumOf (rate, block) != (juce::uint32) crcText.getHexValue64())
        return {};

    cabinet::FileResponse response;
    response.sampleRate = rate;
    response.samples.resize ((size_t) count);
    const auto* bytes = static_cast<const char*> (block.getData());
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + 4 * i);
        float v;
        std::memcpy (&v, &bits, 4);
        // A matching checksum only shows that the bytes agree with it, so each value is still
        // tested; one that is not finite refuses the whole response.
        if (! std::isfinite (v))
            return {};
        peak = std::max (peak, std::abs (v));
        response.samples[(size_t) i] = v;
    }
    // A response whose loudest sample does not rise above the silence limit is refused too.
    if (peak <= cabinet::silence)
        return {};

    auto name = child.getProperty ("name").toString();
    return { Kind::file, name, std::move (response) };
}
