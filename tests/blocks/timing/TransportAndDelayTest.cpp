// Transport messages following the play head and the editor, and the MIDI delay.
#include "blocks/timing/MIDIDelay.h"
#include "blocks/timing/MIDITransport.h"
#include "blocks/timing/TimingRig.h"
#include "support/MessagePump.h"

namespace deduvave::test
{
namespace
{


TEST (MIDITransportBlock, FollowsThePlayHeadStartPauseContinueReset)
{
    TimingRig rig ("MIDI Transport");
    rig.run();
    EXPECT_TRUE (rig.out (0).empty());

    rig.player().transportPlay (true);      // start at 0
    rig.run (2);
    rig.player().transportPlay (false);     // pause away from the start
    rig.run (2);
    rig.player().transportPlay (true);      // resume
    rig.run (2);
    rig.player().transportPlay (false);     // stop and rewind in one step
    rig.player().transportRewind();
    rig.run (2);
    EXPECT_EQ (bytesOf (rig.out (0)), (std::vector<Bytes> { { 0xfa }, { 0xfc }, { 0xfb }, { 0xff } }));
    EXPECT_EQ (timesOf (rig.out (0)), (std::vector<juce::int64> { 512, 1536, 2560, 3584 }));

    // Stop and rewind in different blocks: a Stop precedes the Reset.
    rig.clearRecorded();
    rig.player().transportPlay (true);
    rig.run (2);
    rig.player().transportPlay (false);
    rig.run (2);
    rig.player().transportRewind();
    rig.run (2);
    EXPECT_EQ (bytesOf (rig.out (0)), (std::vector<Bytes> { { 0xfa }, { 0xfc }, { 0xff } }));
}

TEST (MIDITransportBlock, WithoutGlobalOnlyTheEditorsMessagesLeave)
{
    TimingRig rig ("MIDI Transport");
    rig.set ("SendGlobalTransport", 0);
    rig.player().transportPlay (true);
    rig.run (2);
    EXPECT_TRUE (rig.out (0).empty());

    auto& block = rig.as<MIDITransport>();
    block.post ({ 0xfa });
    block.sendSongPosition (16383);
    block.sendSongPosition (128);
    block.sendSongSelect (127);
    rig.run();
    EXPECT_EQ (bytesOf (rig.out (0)), (std::vector<Bytes> { { 0xfa }, { 0xf2, 0x7f, 0x7f }, { 0xf2, 0x00, 0x01 }, { 0xf3, 0x7f } }));
}

TEST (MIDITransportBlock, EditorButtonsShareTheHostFollowingState)
{
    // With the host stopped, "Play" sends Start and the next block Stop, as the host does not play.
    TimingRig rig ("MIDI Transport");
    rig.player().transportPlay (true);
    rig.run();
    rig.player().transportPlay (false);
    rig.run();
    rig.clearRecorded();
    rig.as<MIDITransport>().post ({ 0xfa });
    rig.run (2);
    EXPECT_EQ (bytesOf (rig.out (0)), (std::vector<Bytes> { { 0xfa }, { 0xfc } }));
}

// F13: opening the editor of a block with stored song values sends nothing.
TEST (MIDITransportBlock, OpeningTheEditorSendsNothing)
{
    TimingRig rig ("MIDI Transport");
    rig.set ("SendGlobalTransport", 0);
    rig.set ("SongPosition", 100);
    rig.set ("SongSelect", 5);
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    pumpMessages (450);   // more than two refreshes
    rig.run (2);
    EXPECT_TRUE (rig.out (0).empty());

    // Moving a slider does send.
    for (auto* child : editor->getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->getMaximum() == 127.0)
            slider->setValue (7.0, juce::sendNotificationSync);
    rig.run();
    EXPECT_EQ (bytesOf (rig.out (0)), (std::vector<Bytes> { { 0xf3, 7 } }));
}

TEST (MIDIDelayBlock, RepeatsAfterTheDelayAndPassesThroughAtOnce)
{
    struct Case { int delayMs; juce::int64 in, expectedOut; };
    const Case cases[] { { 100, 10, 4810 }, { 1, 10, 58 }, { 2000, 511, 96511 } };
    for (auto& c : cases)
    {
        TimingRig rig ("MIDI Delay");
        rig.set ("delay", (float) c.delayMs);
        rig.send (0, { 0x90, 60, 100 }, c.in);
        rig.runSamples (c.expectedOut + 1024, 512);
        EXPECT_EQ (rig.out (0), (std::vector<Event> { event (c.expectedOut, { 0x90, 60, 100 }) })) << c.delayMs;
        EXPECT_EQ (rig.out (1), (std::vector<Event> { event (c.in, { 0x90, 60, 100 }) })) << c.delayMs;
    }
}

TEST (MIDIDelayBlock, AShorterDelayAppliesToLaterMessagesOnly)
{
    TimingRig rig ("MIDI Delay");
    rig.send (0, { 0x90, 1, 1 }, 0);      // 100 ms: leaves at 4800
    rig.run();
    rig.set ("delay", 10);
    rig.send (0, { 0x90, 2, 1 }, 600);    // 10 ms: leaves at 1080, before the older one
    rig.runSamples (6000, 512);
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (1080, { 0x90, 2, 1 }), event (4800, { 0x90, 1, 1 }) }));
}

TEST (MIDIDelayBlock, WaitingCopiesStandStillWhileTheBlockIsInactive)
{
    TimingRig rig ("MIDI Delay");
    rig.set ("delay", 20);                // 960 samples
    rig.send (0, { 0x90, 1, 1 }, 100);
    rig.run();
    rig.block->setActive (false);
    rig.run (4);
    rig.block->setActive (true);
    rig.run (2);
    EXPECT_EQ (timesOf (rig.out (0)), (std::vector<juce::int64> { 1060 + 4 * 512 }));
}

} // namespace
} // namespace deduvave::test
