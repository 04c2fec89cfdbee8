#include "processor/MidiStream.h"

bool MidiByteQueue::push (const std::uint8_t* bytes, int size) noexcept
{
    if (bytes == nullptr || size <= 0 || size > maxEventSize || fifo.getFreeSpace() < size + 1)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (size + 1, start1, size1, start2, size2);
    const auto put = [&] (int i, std::uint8_t b) {
        buffer[(size_t) (i < size1 ? start1 + i : start2 + i - size1)] = b;
    };
    put (0, (std::uint8_t) size);
    for (int i = 0; i < size; ++i)
        put (i + 1, bytes[i]);
    fifo.finishedWrite (size + 1);
    return true;
}

int MidiByteQueue::pop (std::uint8_t* dest) noexcept
{
    if (dest == nullptr || fifo.getNumReady() == 0)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (1, start1, size1, start2, size2);
    const int size = buffer[(size_t) start1];
    fifo.finishedRead (1);

    // The writer adds an event's bytes and its size at once, so they are all there.
    fifo.prepareToRead (size, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        dest[i] = buffer[(size_t) (start1 + i)];
    for (int i = 0; i < size2; ++i)
        dest[size1 + i] = buffer[(size_t) (start2 + i)];
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

std::optional<juce::MidiMessage> MidiByteParser::feed (std::uint8_t byte)
{
    if (byte >= 0xf8) // real-time bytes may come between any two others and change nothing
        return std::nullopt;

    if (byte >= 0x80)
    {
        have = 0;
        if (byte >= 0xf0)
        {
            // System exclusive and system common: no running status afterwards, and their data
            // bytes are skipped as strays.
            status = 0;
            return std::nullopt;
        }
        status = byte;
        const auto kind = byte & 0xf0;
        need = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
        return std::nullopt;
    }

    if (status == 0)
        return std::nullopt;

    data[(size_t) have++] = byte;
    if (have < need)
        return std::nullopt;

    have = 0;
    return need == 1 ? juce::MidiMessage (status, data[0]) : juce::MidiMessage (status, data[0], data[1]);
}

void MidiByteParser::endOfEvent() noexcept
{
    status = 0;
    have = 0;
}
