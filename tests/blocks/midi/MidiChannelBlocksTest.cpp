/*
 * Sends short MIDI streams through the channel filter and the channel remap and compares the
 * output with exact events, in time, order and bytes. Each test repeats over the whole setup
 * matrix, with times given in milliseconds and converted by the setup, so the same expectation
 * holds for each one. A shared mixture of channel and system messages serves the tests of the
 * defaults and of switched-off channels.
 */
#include "support/FamilyRig.h"

namespace deduvave::test
{
namespace
{

// One of each kind of message, channel 1 unless said otherwise, then the system messages.
void sendMixture (FamilyRig& rig)
{
    const auto& s = rig.setup;   // a step a millisecond: the steps fall into different callbacks
    // The low four bits of a status byte hold the channel minus one: 0x99 is channel 10, 0xB2
    // channel 3, 0xC5 channel 6. From 0xF0 up there is no channel.
    rig.sendMidi (0, { 0x90, 60, 100 }, s.ms (0));
    rig.sendMidi (0, { 0x99, 36, 90 }, s.ms (1));
    rig.sendMidi (0, { 0xB2, 7, 64 }, s.ms (2));
    rig.sendMidi (0, { 0xC5, 3 }, s.ms (3));
    rig.sendMidi (0, { 0xE0, 0, 64 }, s.ms (4));
    rig.sendMidi (0, { 0xF0, 0x7D, 0x01, 0xF7 }, s.ms (5));
    rig.sendMidi (0, { 0xF8 }, s.ms (6));
    rig.sendMidi (0, { 0xFA }, s.ms (6));
    rig.sendMidi (0, { 0xFC }, s.ms (7));
    rig.sendMidi (0, { 0xF2, 0, 1 }, s.ms (8));
    rig.sendMidi (0, { 0x80, 60, 0 }, s.ms (9));
    rig.render (s.ms (10));
}

Events channelPartOfMixture (const RunSetup& s)
{
    // The mixture without its five system messages, each event at the time it was sent: the blocks
    // may add no delay.
    return { event (s.ms (0), { 0x90, 60, 100 }), event (s.ms (1), { 0x99, 36, 90 }), event (s.ms (2), { 0xB2, 7, 64 }),
             event (s.ms (3), { 0xC5, 3 }), event (s.ms (4), { 0xE0, 0, 64 }), event (s.ms (9), { 0x80, 60, 0 }) };
}

TEST (MidiChannelFilter, DefaultsPassEveryChannelMessageAndRemoveSystemMessages)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Ch Filter", setup);
        sendMixture (rig);
        EXPECT_EVENTS (channelPartOfMixture (setup), rig.midiOut (0));
    });
}

TEST (MidiChannelFilter, ChannelsSwitchedOffAreRemoved)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Ch Filter", s);
        // Channel 10 takes out the 0x99 note and channel 6 the 0xC5 program change; the other four
        // channel messages stay.
        rig.set ("Channel10", 0.0f);
        rig.set ("Channel6", 0.0f);
        sendMixture (rig);
        EXPECT_EVENTS ((Events { event (s.ms (0), { 0x90, 60, 100 }), event (s.ms (2), { 0xB2, 7, 64 }),
                                 event (s.ms (4), { 0xE0, 0, 64 }), event (s.ms (9), { 0x80, 60, 0 }) }),
                       rig.midiOut (0));
    });
}

TEST (MidiChannelRemap, DefaultsKeepEveryChannelAndRemoveSystemMessages)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Ch Remap", setup);
        sendMixture (rig);
        EXPECT_EVENTS (channelPartOfMixture (setup), rig.midiOut (0));
    });
}

TEST (MidiChannelRemap, MovesMessagesToTheirChannelsTargetKeepingData)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Ch Remap", s);
        rig.set ("Channel3", 10.0f);
        // Two sources share one target, so 0x92 and 0x93 both become 0x99. The two events sent at
        // 1 ms must also keep their order.
        rig.set ("Channel4", 10.0f);
        rig.sendMidi (0, { 0x92, 60, 100 }, s.ms (0));
        rig.sendMidi (0, { 0xB2, 7, 64 }, s.ms (1));
        rig.sendMidi (0, { 0x93, 61, 99 }, s.ms (1));
        rig.sendMidi (0, { 0xD3, 50 }, s.ms (2));
        rig.render (s.ms (3));
        EXPECT_EVENTS ((Events { event (s.ms (0), { 0x99, 60, 100 }), event (s.ms (1), { 0xB9, 7, 64 }),
                                 event (s.ms (1), { 0x99, 61, 99 }), event (s.ms (2), { 0xD9, 50 }) }),
                       rig.midiOut (0));
    });
}

TEST (MidiChannelRemap, ReadsItsTargetPerEventSoANoteOffFollowsAChange)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Ch Remap", s);
        rig.set ("Channel1", 5.0f);
        rig.sendMidi (0, { 0x90, 60, 100 }, s.ms (1));
        rig.sendMidi (0, { 0x80, 60, 0 }, s.ms (20));
        // Rendering pauses between the two events, so the note-on has met target 5 (0x94) and the
        // note-off, already scheduled, meets target 16 (0x8F). The note-off does not follow the
        // channel its note-on went to.
        rig.renderUntil (s.ms (10));
        rig.set ("Channel1", 16.0f);
        rig.renderUntil (s.ms (30));
        EXPECT_EVENTS ((Events { event (s.ms (1), { 0x94, 60, 100 }), event (s.ms (20), { 0x8F, 60, 0 }) }), rig.midiOut (0));
    });
}

} // namespace
} // namespace deduvave::test
