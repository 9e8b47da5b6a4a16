// Transport messages following the play head and the editor, and the MIDI delay.
#include "blocks/timing/MIDIDelay.h"
#include "blocks/timing/MIDITransport.h"
#include "blocks/timing/TimingRig.h"
#include "support/MessagePump.h"

namespace deduvave::test
{
namespace
{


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
