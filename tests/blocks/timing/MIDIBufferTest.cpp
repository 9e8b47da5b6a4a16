// The MIDI buffer's modes, its limits, and what happens to held messages when the mode changes.
#include "blocks/timing/MIDIBuffer.h"
#include "blocks/timing/TimingRig.h"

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

} // namespace
} // namespace deduvave::test
