/*
 * Checks the two halves of the MIDI input path: a parser that turns raw bytes into channel
 * messages, and a queue that hands over whole events. The parser tests are a table: each row's
 * events go byte by byte through one parser, and the messages that come out are turned into text
 * and compared in order. The queue tests push and pop on one thread, so they cover order, refusal
 * and wrapping, but not two threads at once.
 */
#include <gtest/gtest.h>

#include "processor/MidiStream.h"

#include <string>
#include <vector>

namespace
{
// A message as text, so that a table can say what it expects: "cc 1 11 64", "pc 2 5", "note 1 60".
std::string describe (const juce::MidiMessage& m)
{
    // Channels count from 1 here, so status 0xb2 reads as channel 3. A message of another kind
    // becomes "other" and still shows up as a mismatch in the table.
    if (m.isController())
        return "cc " + std::to_string (m.getChannel()) + " " + std::to_string (m.getControllerNumber()) + " "
               + std::to_string (m.getControllerValue());
    if (m.isProgramChange())
        return "pc " + std::to_string (m.getChannel()) + " " + std::to_string (m.getProgramChangeNumber());
    if (m.isNoteOn())
        return "note " + std::to_string (m.getChannel()) + " " + std::to_string (m.getNoteNumber());
    return "other";
}

std::vector<std::string> parse (const std::vector<std::vector<int>>& events)
{
    // One parser serves all the events of a row, so bytes left over from one event would show in
    // the next.
    MidiByteParser parser;
    std::vector<std::string> out;
    for (const auto& event : events)
    {
        for (int b : event)
            if (auto m = parser.feed ((std::uint8_t) b))
                out.push_back (describe (*m));
        // Ends running status and drops a half-read message: { 0xc0, 2 }, { 3 } must give "pc 1 2"
        // and nothing for the 3.
        parser.endOfEvent();
    }
    return out;
}

struct ParseCase
{
    const char* name;
    std::vector<std::vector<int>> events;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase.
void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name; }

class MidiParsing : public ::testing::TestWithParam<ParseCase>
{
};
} // namespace

TEST_P (MidiParsing, GivesTheCompleteChannelMessagesOnly)
{
    EXPECT_EQ (parse (GetParam().events), GetParam().expected);
}

// In the system exclusive row, 0xb0 is a status byte and so cuts the first dump short, which makes
// 11 and 5 a controller; the 4 after the second 0xf7 has no status and is dropped. In the system
// common row, 3 and 4 belong to 0xf2, and the 5 finds no running status left.
INSTANTIATE_TEST_SUITE_P (
    Events, MidiParsing,
    ::testing::Values (
        ParseCase { "controller", { { 0xb0, 11, 64 } }, { "cc 1 11 64" } },
        ParseCase { "programChangeOnChannel16", { { 0xcf, 5 } }, { "pc 16 5" } },
        ParseCase { "runningStatusInsideAnEvent", { { 0xb2, 11, 0, 11, 127 } }, { "cc 3 11 0", "cc 3 11 127" } },
        ParseCase { "realTimeBytesBetweenDataBytes", { { 0xb0, 0xf8, 11, 0xfe, 90 } }, { "cc 1 11 90" } },
        ParseCase { "noteOnIsPassedOnForTheReaderToIgnore", { { 0x90, 60, 100 } }, { "note 1 60" } },
        ParseCase { "strayDataBytes", { { 5, 6, 7 } }, {} },
        ParseCase { "noRunningStatusIntoTheNextEvent", { { 0xc0, 2 }, { 3 } }, { "pc 1 2" } },
        ParseCase { "partialControllerIsNotJoinedToTheNextEvent", { { 0xb0, 11 }, { 64 } }, {} },
        ParseCase { "lonelyStatusByte", { { 0xc0 }, { 0xb0, 7, 1 } }, { "cc 1 7 1" } },
        ParseCase { "messageCutShortByTheNextStatus", { { 0xb0, 11, 0xc0, 4 } }, { "pc 1 4" } },
        ParseCase { "systemExclusiveInsidesAreSkipped", { { 0xf0, 0x7e, 0xb0, 11, 5, 0xf7 }, { 0xf0, 1, 2, 3, 0xf7, 4 } },
                    { "cc 1 11 5" } },
        ParseCase { "systemCommonEndsRunningStatus", { { 0xb0, 1, 2, 0xf2, 3, 4, 5 } }, { "cc 1 1 2" } },
        ParseCase { "empty", { {} }, {} }));

TEST (MidiByteQueue, KeepsEventsWholeAndInOrder)
{
    MidiByteQueue queue;
    const std::uint8_t a[] = { 0xb0, 11, 64 }, b[] = { 0xc0, 3 };
    ASSERT_TRUE (queue.push (a, 3));
    ASSERT_TRUE (queue.push (b, 2));

    // pop is not told the size of the buffer, so it has to hold the longest event.
    std::uint8_t out[MidiByteQueue::maxEventSize];
    ASSERT_EQ (queue.pop (out), 3);
    EXPECT_EQ (std::vector<std::uint8_t> (out, out + 3), std::vector<std::uint8_t> (a, a + 3));
    ASSERT_EQ (queue.pop (out), 2);
    EXPECT_EQ (std::vector<std::uint8_t> (out, out + 2), std::vector<std::uint8_t> (b, b + 2));
    EXPECT_EQ (queue.pop (out), 0);
}

TEST (MidiByteQueue, RefusesWhatDoesNotFitWithoutSplittingIt)
{
    MidiByteQueue queue;
    const std::uint8_t cc[] = { 0xb0, 11, 64 };
    int pushed = 0;
    while (queue.push (cc, 3))
        ++pushed;
    // Four bytes an event (its size and three bytes); the ring keeps one slot free.
    EXPECT_EQ (pushed, (MidiByteQueue::capacity - 1) / 4);

    std::vector<std::uint8_t> big (MidiByteQueue::maxEventSize + 1, 0x40);
    std::uint8_t out[MidiByteQueue::maxEventSize];
    // Frees room for one three-byte event, so the null pointer and the zero length below are not
    // refused merely because the ring is full.
    ASSERT_EQ (queue.pop (out), 3);
    EXPECT_FALSE (queue.push (big.data(), (int) big.size())) << "longer than an event may be";
    EXPECT_FALSE (queue.push (nullptr, 3));
    EXPECT_FALSE (queue.push (cc, 0));

    // Wrapping round the end of the ring keeps the bytes.
    int popped = 1;
    // pop returns 0 once the queue is empty, which ends the loop. The count starts at 1 for the
    // event taken above, and matching pushed shows that the refused pushes left nothing behind.
    while (queue.pop (out) == 3 && out[0] == 0xb0 && out[2] == 64)
        ++popped;
    EXPECT_EQ (popped, pushed);
    // Each round moves four bytes through the ring, 12000 in all. The remainders keep the data
    // bytes below 0x80 and drift apart: round 130 sends 10 and 2.
    for (int round = 0; round < 3000; ++round)
    {
        const std::uint8_t event[] = { 0xb0, (std::uint8_t) (round % 120), (std::uint8_t) (round % 128) };
        ASSERT_TRUE (queue.push (event, 3));
        ASSERT_EQ (queue.pop (out), 3);
        ASSERT_EQ (out[1], event[1]);
        ASSERT_EQ (out[2], event[2]);
    }
}
