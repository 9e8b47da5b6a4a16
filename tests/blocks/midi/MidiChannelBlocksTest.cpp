#include "MidiBlockRig.h"

namespace deduvave::test
{
namespace
{

using Events = std::vector<Event>;

// One of each kind of message, channel 1 unless said otherwise, then the system messages.
void sendMixture (MidiBlockRig& rig)
{
    rig.send (0, { 0x90, 60, 100 }, 0);
    rig.send (0, { 0x99, 36, 90 }, 1);
    rig.send (0, { 0xB2, 7, 64 }, 2);
    rig.send (0, { 0xC5, 3 }, 3);
    rig.send (0, { 0xE0, 0, 64 }, 4);
    rig.send (0, { 0xF0, 0x7D, 0x01, 0xF7 }, 5);
    rig.send (0, { 0xF8 }, 6);
    rig.send (0, { 0xFA }, 6);
    rig.send (0, { 0xFC }, 7);
    rig.send (0, { 0xF2, 0, 1 }, 8);
    rig.send (0, { 0x80, 60, 0 }, 9);
}

const Events channelPartOfMixture {
    event (0, { 0x90, 60, 100 }), event (1, { 0x99, 36, 90 }), event (2, { 0xB2, 7, 64 }),
    event (3, { 0xC5, 3 }), event (4, { 0xE0, 0, 64 }), event (9, { 0x80, 60, 0 }),
};

TEST (MidiChannelFilter, DefaultsPassEveryChannelMessageAndRemoveSystemMessages)
{
    MidiBlockRig rig ("MIDI Ch Filter");
    sendMixture (rig);
    rig.run();
    EXPECT_EQ (rig.out (0), channelPartOfMixture);
}

TEST (MidiChannelFilter, ChannelsSwitchedOffAreRemoved)
{
    MidiBlockRig rig ("MIDI Ch Filter");
    rig.set ("Channel10", 0.0f);
    rig.set ("Channel6", 0.0f);
    sendMixture (rig);
    rig.run();
    EXPECT_EQ (rig.out (0), (Events { event (0, { 0x90, 60, 100 }), event (2, { 0xB2, 7, 64 }),
                                      event (4, { 0xE0, 0, 64 }), event (9, { 0x80, 60, 0 }) }));
}

TEST (MidiChannelRemap, DefaultsKeepEveryChannelAndRemoveSystemMessages)
{
    MidiBlockRig rig ("MIDI Ch Remap");
    sendMixture (rig);
    rig.run();
    EXPECT_EQ (rig.out (0), channelPartOfMixture);
}

TEST (MidiChannelRemap, MovesMessagesToTheirChannelsTargetKeepingData)
{
    MidiBlockRig rig ("MIDI Ch Remap");
    rig.set ("Channel3", 10.0f);
    rig.set ("Channel4", 10.0f);
    rig.send (0, { 0x92, 60, 100 }, 0);
    rig.send (0, { 0xB2, 7, 64 }, 1);
    rig.send (0, { 0x93, 61, 99 }, 1);
    rig.send (0, { 0xD3, 50 }, 2);
    rig.run();
    EXPECT_EQ (rig.out (0), (Events { event (0, { 0x99, 60, 100 }), event (1, { 0xB9, 7, 64 }),
                                      event (1, { 0x99, 61, 99 }), event (2, { 0xD9, 50 }) }));
}

TEST (MidiChannelRemap, ReadsItsTargetPerEventSoANoteOffFollowsAChange)
{
    MidiBlockRig rig ("MIDI Ch Remap");
    rig.set ("Channel1", 5.0f);
    rig.send (0, { 0x90, 60, 100 }, 10);
    rig.send (0, { 0x80, 60, 0 }, 256 + 10);
    rig.run();
    rig.set ("Channel1", 16.0f);
    rig.run();
    EXPECT_EQ (rig.out (0), (Events { event (10, { 0x94, 60, 100 }), event (266, { 0x8F, 60, 0 }) }));
}

} // namespace
} // namespace deduvave::test
