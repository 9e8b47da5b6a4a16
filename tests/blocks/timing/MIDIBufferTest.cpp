// The MIDI buffer's modes, its limits, and what happens to held messages when the mode changes;
// held messages that come due together (MIDI Buffer, MIDI Delay) wait for room, in order.
#include "blocks/timing/MIDIBuffer.h"
#include "blocks/timing/MIDIDelay.h"
#include "blocks/timing/TimingRig.h"
#include "engine/events/EventCapacity.h"

namespace deduvave::test
{
namespace
{

struct BufferRig : TimingRig
{
    explicit BufferRig (int mode, Setup s = TimingSetup()) : TimingRig ("MIDI Buffer", s)
    {
        block->setProperty ("Mode", mode);
    }
};

const std::vector<juce::uint8> note { 0x90, 60, 100 };

TEST (MIDIBufferBlock, TriggerModeLetsABlocksMessagesOutTogether)
{
    BufferRig rig (MIDIBuffer::trigger);
    rig.sendValue (0, 1.0, 0);
    rig.send (0, { 0x90, 1, 1 }, 5);
    rig.send (1, { 0xf8 }, 100);              // same block: does not let them out
    rig.send (0, { 0x90, 2, 1 }, 600);        // a later block, no trigger between
    rig.send (1, { 0xf8 }, 1100);
    rig.run (3);
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (1100, { 0x90, 1, 1 }), event (1100, { 0x90, 2, 1 }) }));

    // "Delay" 0: messages pass at once and triggers do nothing.
    rig.clearRecorded();
    rig.sendValue (0, 0.0, rig.now());
    rig.send (0, { 0x90, 3, 1 }, rig.now() + 9);
    rig.send (1, { 0xf8 }, rig.now() + 10);
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (1545, { 0x90, 3, 1 }) }));
}

// F14: huge delays are limited instead of wrapping, and a mode change lets held messages out.
TEST (MIDIBufferBlock, HugeDelaysAreLimitedAndAModeChangeStrandsNothing)
{
    EXPECT_EQ (MIDIBuffer::holdSamples (MIDIBuffer::blocks, 1.0e7, 1024, 48000.0), MIDIBuffer::maxHoldSamples);
    EXPECT_EQ (MIDIBuffer::holdSamples (MIDIBuffer::timeMs, 1.0e12, 512, 44100.0), MIDIBuffer::maxHoldSamples);
    EXPECT_EQ (MIDIBuffer::holdSamples (MIDIBuffer::samples, 600.0, 512, 44100.0), 600);

    BufferRig rig (MIDIBuffer::blocks);
    rig.sendValue (0, 1.0e7, 0);
    rig.send (0, note, 3);
    rig.run (2);
    EXPECT_TRUE (rig.out (0).empty());

    rig.block->setProperty ("Mode", (int) MIDIBuffer::triggerQueued);
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (1024, note) }));
}

TEST (MIDIBufferBlock, RemovingTheDelayWireMakesItZero)
{
    BufferRig rig (MIDIBuffer::samples);
    rig.sendValue (0, 600.0, 0);
    rig.run();
    ASSERT_TRUE (rig.harness.disconnect (*rig.source, GraphHarness::value (0), *rig.block, GraphHarness::value (0)));
    rig.harness.settle();
    rig.send (0, note, rig.now() + 4);
    rig.run();
    ASSERT_EQ (rig.out (0).size(), 1u);
    EXPECT_EQ (rig.out (0)[0].time, rig.now() - 512 + 4);
}

TEST (MIDIBufferBlock, TriggersAreNeverPassedOn)
{
    for (int mode : { 0, 1, 2, 3, 4 })
    {
        BufferRig rig (mode);
        rig.send (1, { 0xf8 }, 10);
        rig.send (1, { 0x90, 1, 1 }, 20);
        rig.run (2);
        EXPECT_TRUE (rig.out (0).empty()) << mode;
    }
}

TEST (HeldMessages, MessagesDueTogetherWaitForRoomInOrderAndNoneIsDropped)
{
    // One output holds about 455 notes a block: each case makes far more come due at once.
    const auto noteFor = [] (int i) { return std::vector<juce::uint8> { 0x90, (juce::uint8) (i % 128), (juce::uint8) (1 + i / 128) }; };
    constexpr int block = 480;   // 10 ms at 48 kHz

    struct Case
    {
        const char* name;
        const char* type;
        int held;                                           // notes sent, 400 a block
        std::function<void (TimingRig&, int block)> before; // before each block of notes
        std::function<void (TimingRig&)> release;
    };
    const Case cases[] {
        { "MIDI Buffer, Trigger", "MIDI Buffer", 2000,
          [] (TimingRig& r, int k) { if (k == 0) { r.block->setProperty ("Mode", (int) MIDIBuffer::trigger); r.sendValue (0, 1.0, 0); } },
          [] (TimingRig& r) { r.send (1, { 0xf8 }, r.now() + 10); } },
        { "MIDI Buffer, Trigger (queued)", "MIDI Buffer", 800,
          [] (TimingRig& r, int k) { if (k == 0) r.block->setProperty ("Mode", (int) MIDIBuffer::triggerQueued); },
          [] (TimingRig& r) { for (int t = 0; t < 800; ++t) r.send (1, { 0xf8 }, r.now() + (t < 560 ? 0 : block)); } },
        { "MIDI Delay, shortened while they wait", "MIDI Delay", 2000,
          [] (TimingRig& r, int k) { r.set ("delay", (float) (100 - 10 * k)); },   // all due at 100 ms
          [] (TimingRig&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimingRig rig (c.type, { 48000.0, block });
        const auto refusedBefore = EventCapacity::getTotalRefused();

        for (int i = 0; i < c.held; ++i)
        {
            if (i % 400 == 0)
            {
                if (i > 0)
                    rig.run();
                c.before (rig, i / 400);
            }
            rig.send (0, noteFor (i), rig.now());
        }
        rig.run();
        c.release (rig);
        rig.run (20);

        const auto out = rig.out (0);
        ASSERT_EQ (out.size(), (size_t) c.held);
        for (int i = 0; i < c.held; ++i)
            EXPECT_EQ (out[(size_t) i].bytes, noteFor (i)) << "message " << i;

        size_t firstBlock = 0;
        while (firstBlock < out.size() && (juce::int64) out[firstBlock].time / block == (juce::int64) out[0].time / block)
            ++firstBlock;
        EXPECT_LT (firstBlock, out.size()) << "more came due than one block holds";
        for (size_t k = firstBlock; k < out.size(); ++k)
            if (out[k].time != out[k - 1].time)
            {
                EXPECT_EQ ((juce::int64) out[k].time % block, 0) << "message " << k << " waits for the start of a block";
            }

        EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, 0u);
        if (auto* buffer = dynamic_cast<MIDIBuffer*> (rig.block))
        {
            EXPECT_EQ (buffer->getNumDropped(), 0);
        }
        if (auto* delay = dynamic_cast<MIDIDelay*> (rig.block))
        {
            EXPECT_EQ (delay->getNumDropped(), 0);
        }
    }
}

// More waiting than the held room takes: what does not fit is refused where the user sees it,
// with the block's refusals (its row and the log), not in a count of its own alone.
TEST (HeldMessages, MessagesPastTheRoomAreCountedAsTheBlocksRefusals)
{
    struct Case { const char* type; std::function<void (TimingRig&)> setUp; };
    const Case cases[] {
        { "MIDI Delay", [] (TimingRig& r) { r.set ("delay", 2000.0f); } },
        { "MIDI Buffer", [] (TimingRig& r) { r.block->setProperty ("Mode", (int) MIDIBuffer::samples); r.sendValue (0, 400000.0, 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        TimingRig rig (c.type, { 48000.0, 512 });
        c.setUp (rig);

        constexpr int perBlock = 400, blocks = 100;   // 40000 notes, all still held at the end
        for (int i = 0; i < perBlock * blocks; ++i)
            rig.send (0, { 0x90, (juce::uint8) (i % 128), 100 }, (juce::int64) (i / perBlock) * 512 + i % perBlock);
        rig.run (blocks);

        const int dropped = dynamic_cast<MIDIDelay*> (rig.block) != nullptr ? rig.as<MIDIDelay>().getNumDropped()
                                                                             : rig.as<MIDIBuffer>().getNumDropped();
        EXPECT_GT (dropped, perBlock * blocks - HeldMessages::capacityBytes / 9 - 1);
        EXPECT_EQ (rig.harness.nodeOf (*rig.block).getNumRefusedEvents(), (std::uint32_t) dropped);
        EXPECT_TRUE (rig.out (0).empty());
    }
}

} // namespace
} // namespace deduvave::test
