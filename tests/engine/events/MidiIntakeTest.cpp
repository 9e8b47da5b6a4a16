/*
 * Feeds messages to a MidiIntake and checks what a block gets from it: positions, order, bytes and
 * the counts of what was refused. The tests share a fake clock, push messages into an intake of
 * their own, then call deliver on a MidiBuffer whose storage was reserved beforehand. Where order
 * matters, a message carries its number in its channel and pitch wheel value, so a lost, repeated
 * or swapped one shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include "engine/events/MidiIntake.h"
#include "support/AllocationCounter.h"

using namespace deduvave;

namespace
{
    // Moved by hand, so a message's age is exactly what a test sets. Only the placement test
    // writes it; in the others time stands still between push and deliver.
    std::atomic<double> fakeSeconds { 1000.0 };
    double fakeClock() noexcept { return fakeSeconds.load(); }

    constexpr int blockBytes = 4096;

    /** A block buffer as the render sequence keeps one: storage reserved up front. */
    juce::MidiBuffer reservedBuffer (int bytes = blockBytes)
    {
        juce::MidiBuffer b;
        b.ensureSize ((size_t) bytes);
        return b;
    }

    // Message i of a numbered stream: pitch wheel value and channel carry the number.
    juce::MidiMessage numbered (int i)          { return juce::MidiMessage::pitchWheel (1 + (i / 16384) % 16, i % 16384); }
    // Undoes numbered: 20000 goes out as channel 2 with value 3616, and (2 - 1) * 16384 + 3616
    // gives 20000 again. Numbers stay distinct below 16 * 16384 = 262144, where the channels start
    // over.
    int numberOf (const juce::MidiMessage& m)   { return (m.getChannel() - 1) * 16384 + m.getPitchWheelValue(); }
}

TEST (MidiIntake, MessagesArePlacedByAgeAndAStallOfAnyLengthPutsThemAtTheStartInOrder)
{
    constexpr double rate = 48000.0;
    constexpr int n = 64;
    struct Case { double ageInSamples; int position; };
    // The position is the block's last sample less the whole samples of age, held at 0: an age of
    // 31.5 gives 63 - 31 = 32, and 63.5 gives 63 - 63 = 0.
    const Case cases[] = {
        { 0.0, n - 1 },       // arrived as the block was asked for: its end
        { 31.5, n - 1 - 31 },
        { n - 0.5, 0 },       // a block period ago: its start
        { n * 1000.0, 0 },    // after a stall of a thousand blocks
        { rate * 3600.0, 0 }, // after an hour
    };

    for (const auto& c : cases)
    {
        MidiIntake intake (&fakeClock);
        intake.setSampleRate (rate);
        fakeSeconds = 1000.0;
        ASSERT_TRUE (intake.push (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        ASSERT_TRUE (intake.push (juce::MidiMessage::noteOff (1, 60)));
        fakeSeconds = 1000.0 + c.ageInSamples / rate;

        auto block = reservedBuffer();
        EXPECT_EQ (intake.deliver (block, n, blockBytes), 2) << c.ageInSamples;

        std::vector<std::pair<int, bool>> got;
        for (const auto meta : block)
            got.emplace_back (meta.samplePosition, meta.getMessage().isNoteOn());

        // Both were pushed at the same instant and share a position, so their order alone keeps
        // the note-off behind its note-on.
        const std::vector<std::pair<int, bool>> expected { { c.position, true }, { c.position, false } };
        EXPECT_EQ (got, expected) << c.ageInSamples;
        EXPECT_TRUE (intake.isEmpty());
        EXPECT_EQ (intake.getNumRefused(), 0);
    }
}

TEST (MidiIntake, BeyondCapacityMessagesAreRefusedAndCountedAndTheRestArriveInOrderWithoutAllocating)
{
    MidiIntake intake (&fakeClock);
    const int offered = MidiIntake::shortMessageCapacity + 500;
    int accepted = 0;

    for (int i = 0; i < offered; ++i)
        accepted += intake.push (numbered (i)) ? 1 : 0;

    EXPECT_EQ (accepted, MidiIntake::shortMessageCapacity);
    EXPECT_EQ (intake.getNumRefused(), offered - accepted);
    EXPECT_EQ (intake.getNumTooLong(), 0);

    // A block takes what its buffer's storage holds; the rest waits for the next, never reordered.
    auto block = reservedBuffer();
    std::vector<int> numbers;
    numbers.reserve ((size_t) accepted);
    int blocks = 0;
    size_t allocations = 0;

    // The cap of 1000 blocks ends the loop should deliver stop emptying the queue; the size check
    // below then fails.
    while (! intake.isEmpty() && blocks < 1000)
    {
        {
            // The scope holds just clear and deliver, so reading the messages back may allocate
            // without being counted.
            const deduvave::test::ScopedAllocationCounter counter;
            block.clear();
            intake.deliver (block, 64, blockBytes);
            allocations += counter.getCount();
        }

        for (const auto meta : block)
            numbers.push_back (numberOf (meta.getMessage()));
        ++blocks;
    }

    EXPECT_EQ (allocations, 0u);
    ASSERT_EQ ((int) numbers.size(), accepted);
    for (int i = 0; i < accepted; ++i)
        ASSERT_EQ (numbers[(size_t) i], i);
    // More than one block shows that messages waited: at 9 bytes each (6 header, 3 data), 4096
    // bytes hold at most 455.
    EXPECT_GT (blocks, 1);

    // Room again once drained.
    EXPECT_TRUE (intake.push (numbered (0)));
}

TEST (MidiIntake, SysExUpToTheBoundArrivesWholeAndLongerOnesAreRefusedAndCounted)
{
    MidiIntake intake (&fakeClock);
    auto sysEx = [] (int numBytes)
    {
        std::vector<juce::uint8> bytes ((size_t) numBytes, 0x11);
        bytes.front() = 0xf0;
        bytes.back() = 0xf7;
        return bytes;
    };

    const auto longest = sysEx (MidiIntake::maxMessageBytes);
    const auto tooLong = sysEx (MidiIntake::maxMessageBytes + 1);
    const juce::uint8 dataByte = 0x40;

    EXPECT_TRUE (intake.push (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1)));
    EXPECT_TRUE (intake.push (longest.data(), (int) longest.size()));
    EXPECT_FALSE (intake.push (tooLong.data(), (int) tooLong.size()));
    EXPECT_FALSE (intake.push (&dataByte, 1));   // no status byte: not a message
    EXPECT_TRUE (intake.push (juce::MidiMessage::noteOff (1, 1)));
    EXPECT_EQ (intake.getNumTooLong(), 1);
    // The message over the bound and the lone data byte. The first is in both counts, so
    // getNumTooLong is a part of getNumRefused, not an addition to it.
    EXPECT_EQ (intake.getNumRefused(), 2);

    auto block = reservedBuffer();
    std::vector<int> sizes;
    while (! intake.isEmpty())
    {
        block.clear();
        // A pass that delivers nothing must end the test, or the loop would run for ever.
        ASSERT_GT (intake.deliver (block, 32, blockBytes), 0);
        for (const auto meta : block)
            sizes.push_back (meta.numBytes);
    }

    EXPECT_EQ (sizes, (std::vector<int> { 3, MidiIntake::maxMessageBytes, 3 }));
}

TEST (MidiIntake, DiscardDropsOnlyWhatWasQueuedBeforeIt)
{
    MidiIntake intake (&fakeClock);
    intake.push (numbered (1));
    intake.push (numbered (2));
    intake.discard();
    intake.push (numbered (3));

    auto block = reservedBuffer();
    EXPECT_EQ (intake.deliver (block, 64, blockBytes), 1);
    ASSERT_EQ (block.getNumEvents(), 1);
    EXPECT_EQ (numberOf ((*block.begin()).getMessage()), 3);
    // What discard drops does not count as refused.
    EXPECT_EQ (intake.getNumRefused(), 0);
}

TEST (MidiIntake, MessagesThatWrapTheRingArriveIntact)
{
    MidiIntake intake (&fakeClock);
    // A round needs 200 * (6 + 12) + 200 * (6 + 3) = 5400 bytes, more than blockBytes, so this
    // buffer is larger to let one deliver take all 400.
    auto block = reservedBuffer (1 << 16);
    const std::vector<juce::uint8> sysEx { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 };

    // Messages of 12 bytes and 3 bytes move the ring's write position over its end many times.
    for (int round = 0; round < 40; ++round)
    {
        block.clear();
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE (i % 2 == 0 ? intake.push (sysEx.data(), (int) sysEx.size()) : intake.push (numbered (i)));

        ASSERT_EQ (intake.deliver (block, 64, 1 << 16), 400);
        int i = 0;
        for (const auto meta : block)
        {
            if (i % 2 == 0)
                ASSERT_EQ (std::vector<juce::uint8> (meta.data, meta.data + meta.numBytes), sysEx);
            else
                ASSERT_EQ (numberOf (meta.getMessage()), i);
            ++i;
        }
    }
}
