#include "MidiBlockRig.h"
#include "blocks/midi/MIDIVelocityAmp.h"

namespace deduvave::test
{
namespace
{

using Events = std::vector<Event>;

TEST (MidiNotesFilter, PassesNotesInsideTheirChannelsRangeOnly)
{
    MidiBlockRig rig ("MIDI Notes Filter");
    rig.set ("Ch1Min", 60);
    rig.set ("Ch1Max", 72);
    rig.set ("Ch3Min", 80);
    rig.set ("Ch3Max", 20);   // minimum above maximum: nothing of channel 3 passes

    rig.send (0, { 0x90, 59, 100 }, 0);
    rig.send (0, { 0x90, 60, 100 }, 1);
    rig.send (0, { 0x80, 72, 0 }, 2);
    rig.send (0, { 0x90, 73, 100 }, 3);
    rig.send (0, { 0x91, 5, 100 }, 4);     // channel 2 keeps the full range
    rig.send (0, { 0x92, 50, 100 }, 5);
    rig.send (0, { 0x90, 65, 0 }, 6);      // velocity 0: by its note like any note
    for (auto m : std::vector<std::vector<juce::uint8>> { { 0xB0, 7, 1 }, { 0xC0, 1 }, { 0xE0, 0, 64 }, { 0xD0, 9 },
                                                          { 0xA0, 65, 9 }, { 0xF0, 0x7D, 0xF7 }, { 0xF8 } })
        rig.send (0, m, 7);
    rig.run();

    EXPECT_EQ (rig.out (0), (Events { event (1, { 0x90, 60, 100 }), event (2, { 0x80, 72, 0 }),
                                      event (4, { 0x91, 5, 100 }), event (6, { 0x90, 65, 0 }) }));
}

TEST (MidiZones, DefaultsSendEverythingOnChannelOneAndRemoveSystemMessages)
{
    MidiBlockRig rig ("MIDI Zones");
    rig.send (0, { 0x94, 60, 100 }, 0);
    rig.send (0, { 0xB6, 7, 64 }, 1);
    rig.send (0, { 0xF8 }, 2);
    rig.send (0, { 0xF0, 0x7D, 0xF7 }, 3);
    rig.run();
    EXPECT_EQ (rig.out (0), (Events { event (0, { 0x90, 60, 100 }), event (1, { 0xB0, 7, 64 }) }));
}

TEST (MidiZones, OverlappingZonesSendTheNoteOncePerZoneInZoneOrder)
{
    MidiBlockRig rig ("MIDI Zones");
    rig.set ("Ch1Max", 64);
    rig.set ("Ch2Min", 60);
    rig.set ("Ch2Active", 1);
    rig.set ("Ch5Min", 90);
    rig.set ("Ch5Max", 10);   // active, but no note fits: still gets the other channel messages
    rig.set ("Ch5Active", 1);

    rig.send (0, { 0x93, 62, 100 }, 0);
    rig.send (0, { 0x93, 30, 100 }, 1);
    rig.send (0, { 0x93, 64, 0 }, 2);     // bounds inclusive, velocity 0 routed like any note
    rig.send (0, { 0x93, 100, 100 }, 3);
    rig.send (0, { 0xB3, 1, 2 }, 4);
    rig.run();

    EXPECT_EQ (rig.out (0), (Events { event (0, { 0x90, 62, 100 }), event (0, { 0x91, 62, 100 }),
                                      event (1, { 0x90, 30, 100 }),
                                      event (2, { 0x90, 64, 0 }), event (2, { 0x91, 64, 0 }),
                                      event (3, { 0x91, 100, 100 }),
                                      event (4, { 0xB0, 1, 2 }), event (4, { 0xB1, 1, 2 }), event (4, { 0xB4, 1, 2 }) }));
}

TEST (MidiZones, NoActiveZoneGivesNothingAndANoteOffFollowsTheZonesOfItsTime)
{
    MidiBlockRig rig ("MIDI Zones");
    rig.send (0, { 0x90, 60, 100 }, 0);
    rig.send (0, { 0x80, 60, 0 }, 256);
    rig.send (0, { 0x90, 61, 100 }, 512);
    rig.run();
    rig.set ("Ch1Active", 0);
    rig.set ("Ch7Active", 1);
    rig.run();
    rig.set ("Ch7Active", 0);
    rig.run();
    EXPECT_EQ (rig.out (0), (Events { event (0, { 0x90, 60, 100 }), event (256, { 0x86, 60, 0 }) }));
}

TEST (MidiVelocityAmplifier, DefaultsGiveEveryVelocityBack)
{
    MidiBlockRig rig ("MIDI Velocity Amplifier");
    Events expected;
    for (int v = 1; v <= 127; ++v)
    {
        rig.send (0, { 0x90, 60, (juce::uint8) v }, v);
        expected.push_back (event (v, { 0x90, 60, (juce::uint8) v }));
    }
    rig.run();
    EXPECT_EQ (rig.out (0), expected);
}

TEST (MidiVelocityAmplifier, MapsIntoTheRangeThenScales)
{
    struct Case { const char* why; int lo, hi; float factor; bool offs, zeros; std::vector<juce::uint8> in; int velocity; };
    const Case cases[] {
        { "inverted range", 127, 0, 1.0f, false, false, { 0x90, 60, 100 }, 27 },
        { "inverted range, top", 127, 0, 1.0f, false, false, { 0x90, 60, 127 }, 0 },
        { "narrow range", 64, 64, 1.0f, false, false, { 0x90, 60, 3 }, 64 },
        { "range 0..63 halves", 0, 63, 1.0f, false, false, { 0x90, 60, 127 }, 63 },
        { "factor doubles", 0, 127, 2.0f, false, false, { 0x90, 60, 40 }, 80 },
        { "factor saturates at 127", 0, 127, 10.0f, false, false, { 0x90, 60, 40 }, 127 },
        { "factor 0 gives velocity 0", 0, 127, 0.0f, false, false, { 0x90, 60, 40 }, 0 },
        { "ties round to even: 0.5 x 5 = 2.5 -> 2", 0, 127, 0.5f, false, false, { 0x90, 60, 5 }, 2 },
        { "ties round to even: 0.5 x 7 = 3.5 -> 4", 0, 127, 0.5f, false, false, { 0x90, 60, 7 }, 4 },
        { "note off untreated by default", 0, 127, 2.0f, false, false, { 0x80, 60, 40 }, 40 },
        { "note off treated when included", 0, 127, 2.0f, true, false, { 0x80, 60, 40 }, 80 },
        { "zeros alone change nothing", 50, 127, 1.0f, false, true, { 0x80, 60, 0 }, 0 },
        { "note off with velocity 0 treated with both", 50, 127, 1.0f, true, true, { 0x80, 60, 0 }, 50 },
        { "note on with velocity 0 stays a note off", 50, 127, 1.0f, true, true, { 0x90, 60, 0 }, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        MidiBlockRig rig ("MIDI Velocity Amplifier");
        rig.set ("rangeMin", (float) c.lo);
        rig.set ("rangeMax", (float) c.hi);
        rig.set ("velocityAmp", c.factor);
        rig.set ("includeNoteOffs", c.offs ? 1.0f : 0.0f);
        rig.set ("includeZeros", c.zeros ? 1.0f : 0.0f);
        rig.send (0, c.in, 3);
        rig.send (0, { 0xB0, 7, 99 }, 4);   // everything else passes untouched
        rig.run();
        EXPECT_EQ (rig.out (0), (Events { event (3, { c.in[0], c.in[1], (juce::uint8) c.velocity }), event (4, { 0xB0, 7, 99 }) }));
    }
}

} // namespace
} // namespace deduvave::test
