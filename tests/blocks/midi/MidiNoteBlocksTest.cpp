/*
 * Plays note messages through one block at a time and compares what leaves output 0, in bytes and
 * times, with lists worked out by hand. Each run builds a fresh FamilyRig for its setup, sets
 * parameters by ID, queues events at times in milliseconds and then renders past the last of them.
 * Since an event meets the parameters in force when it is rendered, the order of set and render
 * calls is part of a test: one of them moves its settings between renders on purpose.
 */
#include "support/FamilyRig.h"

namespace deduvave::test
{
namespace
{

TEST (MidiNotesFilter, PassesNotesInsideTheirChannelsRangeOnly)
{
    // Both bounds of a range belong to it: with 60 to 72 on channel 1, notes 60 and 72 pass while
    // 59 and 73 are dropped, note offs by the same rule as note ons.
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Notes Filter", s);
        rig.set ("Ch1Min", 60);
        rig.set ("Ch1Max", 72);
        rig.set ("Ch3Min", 80);
        rig.set ("Ch3Max", 20);   // minimum above maximum: nothing of channel 3 passes

        rig.sendMidi (0, { 0x90, 59, 100 }, s.ms (0));
        rig.sendMidi (0, { 0x90, 60, 100 }, s.ms (1));
        rig.sendMidi (0, { 0x80, 72, 0 }, s.ms (2));
        rig.sendMidi (0, { 0x90, 73, 100 }, s.ms (3));
        rig.sendMidi (0, { 0x91, 5, 100 }, s.ms (4));     // channel 2 keeps the full range
        // Status 0x92 is channel 3, the low four bits counting from 0. Note 50 lies between 20 and
        // 80, so a block that swapped the inverted bounds would let it through.
        rig.sendMidi (0, { 0x92, 50, 100 }, s.ms (5));
        rig.sendMidi (0, { 0x90, 65, 0 }, s.ms (6));      // velocity 0: by its note like any note
        // None of these is in the expected list: the filter passes notes alone. The poly pressure
        // names note 65, inside the range, and is still dropped.
        for (auto m : std::vector<std::vector<juce::uint8>> { { 0xB0, 7, 1 }, { 0xC0, 1 }, { 0xE0, 0, 64 }, { 0xD0, 9 },
                                                              { 0xA0, 65, 9 }, { 0xF0, 0x7D, 0xF7 }, { 0xF8 } })
            rig.sendMidi (0, m, s.ms (7));
        rig.render (s.ms (8));

        EXPECT_EVENTS ((Events { event (s.ms (1), { 0x90, 60, 100 }), event (s.ms (2), { 0x80, 72, 0 }),
                                 event (s.ms (4), { 0x91, 5, 100 }), event (s.ms (6), { 0x90, 65, 0 }) }),
                       rig.midiOut (0));
    });
}

TEST (MidiZones, DefaultsSendEverythingOnChannelOneAndRemoveSystemMessages)
{
    // The incoming channel plays no part: 0x94 leaves as 0x90 and 0xB6 as 0xB0, with the data
    // bytes kept.
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Zones", s);
        rig.sendMidi (0, { 0x94, 60, 100 }, s.ms (0));
        rig.sendMidi (0, { 0xB6, 7, 64 }, s.ms (1));
        rig.sendMidi (0, { 0xF8 }, s.ms (2));
        rig.sendMidi (0, { 0xF0, 0x7D, 0xF7 }, s.ms (3));
        rig.render (s.ms (4));
        EXPECT_EVENTS ((Events { event (s.ms (0), { 0x90, 60, 100 }), event (s.ms (1), { 0xB0, 7, 64 }) }), rig.midiOut (0));
    });
}

TEST (MidiZones, OverlappingZonesSendTheNoteOncePerZoneInZoneOrder)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Zones", s);
        // Zone n sends on channel n. Zone 1 is on by default and now ends at 64, zone 2 starts at
        // 60, so notes 60 to 64 belong to both: 62 is sent twice, 30 by zone 1 alone, 100 by zone
        // 2 alone.
        rig.set ("Ch1Max", 64);
        rig.set ("Ch2Min", 60);
        rig.set ("Ch2Active", 1);
        rig.set ("Ch5Min", 90);
        rig.set ("Ch5Max", 10);   // active, but no note fits: still gets the other channel messages
        rig.set ("Ch5Active", 1);

        rig.sendMidi (0, { 0x93, 62, 100 }, s.ms (0));
        rig.sendMidi (0, { 0x93, 30, 100 }, s.ms (1));
        rig.sendMidi (0, { 0x93, 64, 0 }, s.ms (2));     // bounds inclusive, velocity 0 routed like any note
        rig.sendMidi (0, { 0x93, 100, 100 }, s.ms (3));
        // A controller has no note to test against the bounds, so each active zone sends it: zones
        // 1, 2 and 5 give 0xB0, 0xB1 and 0xB4.
        rig.sendMidi (0, { 0xB3, 1, 2 }, s.ms (4));
        rig.render (s.ms (5));

        EXPECT_EVENTS ((Events { event (s.ms (0), { 0x90, 62, 100 }), event (s.ms (0), { 0x91, 62, 100 }),
                                 event (s.ms (1), { 0x90, 30, 100 }),
                                 event (s.ms (2), { 0x90, 64, 0 }), event (s.ms (2), { 0x91, 64, 0 }),
                                 event (s.ms (3), { 0x91, 100, 100 }),
                                 event (s.ms (4), { 0xB0, 1, 2 }), event (s.ms (4), { 0xB1, 1, 2 }), event (s.ms (4), { 0xB4, 1, 2 }) }),
                       rig.midiOut (0));
    });
}

TEST (MidiZones, NoActiveZoneGivesNothingAndANoteOffFollowsTheZonesOfItsTime)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Zones", s);
        rig.sendMidi (0, { 0x90, 60, 100 }, s.ms (1));
        rig.sendMidi (0, { 0x80, 60, 0 }, s.ms (20));
        rig.sendMidi (0, { 0x90, 61, 100 }, s.ms (40));
        // Rendering stops between two queued events, so the zones set next apply to the note off
        // at 20 ms but not to the note on at 1 ms. The note off then leaves on channel 7 although
        // its note on left on channel 1: routing keeps no memory of held notes. After 30 ms no
        // zone is active and note 61 vanishes.
        rig.renderUntil (s.ms (10));
        rig.set ("Ch1Active", 0);
        rig.set ("Ch7Active", 1);
        rig.renderUntil (s.ms (30));
        rig.set ("Ch7Active", 0);
        rig.renderUntil (s.ms (50));
        EXPECT_EVENTS ((Events { event (s.ms (1), { 0x90, 60, 100 }), event (s.ms (20), { 0x86, 60, 0 }) }), rig.midiOut (0));
    });
}

TEST (MidiVelocityAmplifier, DefaultsGiveEveryVelocityBack)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Velocity Amplifier", s);
        Events expected;
        // Starts at 1, as a note on with velocity 0 counts as a note off and has its own rows in
        // the table below.
        for (int v = 1; v <= 127; ++v)
        {
            rig.sendMidi (0, { 0x90, 60, (juce::uint8) v }, s.ms (0.1 * v));
            expected.push_back (event (s.ms (0.1 * v), { 0x90, 60, (juce::uint8) v }));
        }
        rig.render (s.ms (13));
        EXPECT_EVENTS (expected, rig.midiOut (0));
    });
}

TEST (MidiVelocityAmplifier, MapsIntoTheRangeThenScales)
{
    struct Case { const char* why; int lo, hi; float factor; bool offs, zeros; std::vector<juce::uint8> in; int velocity; };
    // The rows agree with lo + (hi - lo) * v / 127, then the factor, rounding and a ceiling of
    // 127: for 127 down to 0, velocity 100 gives 127 - 100 = 27. A note on with velocity 0 has to
    // keep its 0 even with both switches on, since 50 would turn a release into a new note.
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
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.why);
            FamilyRig rig ("MIDI Velocity Amplifier", s);
            rig.set ("rangeMin", (float) c.lo);
            rig.set ("rangeMax", (float) c.hi);
            rig.set ("velocityAmp", c.factor);
            rig.set ("includeNoteOffs", c.offs ? 1.0f : 0.0f);
            rig.set ("includeZeros", c.zeros ? 1.0f : 0.0f);
            rig.sendMidi (0, c.in, s.ms (1));
            // Its value 99 sits in the byte where a note has its velocity, so scaling without a
            // look at the status would show here.
            rig.sendMidi (0, { 0xB0, 7, 99 }, s.ms (2));   // everything else passes untouched
            rig.render (s.ms (3));
            EXPECT_EVENTS ((Events { event (s.ms (1), { c.in[0], c.in[1], (juce::uint8) c.velocity }), event (s.ms (2), { 0xB0, 7, 99 }) }),
                           rig.midiOut (0));
        }
    });
}

} // namespace
} // namespace deduvave::test
