/*
 * Feeds single MIDI messages and a dense run of notes through the block named "MIDI Filter" and
 * checks which of its thirteen outputs carry them. A fresh rig takes the settings, then the
 * message with its sample time, then renders; only after that are the outputs read. Both tests
 * repeat this for the setups in RunSetup::matrix().
 */
#include "support/FamilyRig.h"

namespace deduvave::test
{
namespace
{

// The enumerators serve as output indices, so their order must match the block's pins. There are
// twelve kinds, 0 to 11, and thru is 12.
enum Out { noteOn, noteOff, chPress, keyPress, cc, pc, pitchBend, sysEx, realTime, sysCommon, mmc, other, thru };

// Lists the outputs in ascending order without the skipped kind, always ending with thru. allBut
// (noteOn) gives 1 to 12, while allBut (-1) matches no index and gives all thirteen.
std::vector<int> allBut (int skipped)
{
    std::vector<int> outs;
    for (int j = 0; j < 12; ++j)
        if (j != skipped)
            outs.push_back (j);
    outs.push_back (thru);
    return outs;
}

// One message, the settings changed from their defaults, and the exact outputs that must carry it.
struct Case
{
    const char* why;
    std::vector<juce::uint8> message;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<int> outputs;
};

TEST (MIDITypeFilter, SortsByKindWithinRangesAndPassesEverythingThru)
{
    const std::vector<int> noneButThru { thru };
    // The low nibble of a channel status byte is the channel less one, so 0x90 is channel 1, 0x92
    // is channel 3 and 0x99 is channel 10. The sysex row with data-1 range 0..100 fails the range
    // because 0x7D is 125.
    const Case cases[] {
        { "note on", { 0x90, 60, 100 }, {}, { noteOn, thru } },
        { "note on with velocity 0 is a note off", { 0x90, 60, 0 }, {}, { noteOff, thru } },
        { "note off", { 0x85, 60, 40 }, {}, { noteOff, thru } },
        { "channel pressure", { 0xD0, 40 }, {}, { chPress, thru } },
        { "key pressure", { 0xA0, 60, 40 }, {}, { keyPress, thru } },
        { "control change", { 0xB0, 7, 90 }, {}, { cc, thru } },
        { "program change", { 0xC0, 5 }, {}, { pc, thru } },
        { "pitch bend", { 0xE0, 0, 64 }, {}, { pitchBend, thru } },
        { "sysex", { 0xF0, 0x7D, 0x01, 0xF7 }, {}, { sysEx, thru } },
        { "short sysex: its closing F7 is no data byte", { 0xF0, 0x01, 0xF7 }, {}, { sysEx, thru } },
        { "empty sysex", { 0xF0, 0xF7 }, {}, { sysEx, thru } },
        { "machine control", { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 }, {}, { mmc, thru } },
        { "five bytes of the same start are sysex", { 0xF0, 0x7F, 0x7F, 0x06, 0xF7 }, {}, { sysEx, thru } },
        { "clock", { 0xF8 }, {}, { realTime, thru } },
        { "song position", { 0xF2, 0, 1 }, {}, { sysCommon, thru } },
        { "tune request", { 0xF6 }, {}, { sysCommon, thru } },
        { "velocity 0 outside data-2 range 1..127", { 0x90, 60, 0 }, { { "data2RangeMin", 1 } }, noneButThru },
        { "channel 1 outside channel range 10..10", { 0x90, 60, 100 }, { { "channelRangeMin", 10 }, { "channelRangeMax", 10 } }, noneButThru },
        { "channel 10 inside channel range 10..10", { 0x99, 60, 100 }, { { "channelRangeMin", 10 }, { "channelRangeMax", 10 } }, { noteOn, thru } },
        { "system messages pass the channel test", { 0xF8 }, { { "channelRangeMin", 10 }, { "channelRangeMax", 10 } }, { realTime, thru } },
        { "lower channel above upper matches no channel message", { 0x92, 60, 100 }, { { "channelRangeMin", 5 }, { "channelRangeMax", 2 } }, noneButThru },
        { "data-1 lower bound is inclusive", { 0x90, 60, 100 }, { { "data1RangeMin", 60 }, { "data1RangeMax", 72 } }, { noteOn, thru } },
        { "data-1 upper bound is inclusive", { 0x90, 72, 100 }, { { "data1RangeMin", 60 }, { "data1RangeMax", 72 } }, { noteOn, thru } },
        { "note 59 below the data-1 range", { 0x90, 59, 100 }, { { "data1RangeMin", 60 }, { "data1RangeMax", 72 } }, noneButThru },
        { "note 73 above the data-1 range", { 0x90, 73, 100 }, { { "data1RangeMin", 60 }, { "data1RangeMax", 72 } }, noneButThru },
        { "data-1 range tests the controller number", { 0xB0, 80, 1 }, { { "data1RangeMin", 60 }, { "data1RangeMax", 72 } }, noneButThru },
        { "data-1 range tests the program", { 0xC0, 61 }, { { "data1RangeMin", 60 }, { "data1RangeMax", 72 } }, { pc, thru } },
        { "data-1 range tests the byte after F0", { 0xF0, 0x7D, 0xF7 }, { { "data1RangeMin", 0 }, { "data1RangeMax", 100 } }, noneButThru },
        { "all but: a matching note on leaves on every other kind", { 0x90, 60, 100 }, { { "AllButMode", 1 } }, allBut (noteOn) },
        { "all but: a non-matching note on leaves on all twelve", { 0x90, 60, 100 },
          { { "AllButMode", 1 }, { "channelRangeMin", 2 } }, allBut (-1) },
        { "all but: a clock leaves everywhere but real time", { 0xF8 }, { { "AllButMode", 1 } }, allBut (realTime) },
    };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        const auto time = setup.samples (0.0125);
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.why);
            // A new rig per case keeps settings and collected events from leaking into the next
            // row.
            FamilyRig rig ("MIDI Filter", setup);
            for (auto& [id, value] : c.settings)
                rig.set (id, value);
            rig.sendMidi (0, c.message, time);
            // One sample past the event, so that the sample it falls on is rendered too.
            rig.render (time + 1);

            // The whole list is compared, so a message on an extra output fails as surely as a
            // missing one.
            EXPECT_EQ (rig.outputsUsed(), c.outputs);
            for (int j : rig.outputsUsed())
                EXPECT_EVENTS ((Events { event (time, c.message) }), rig.midiOut (j)) << "output " << j;
        }
    });
}

TEST (MIDITypeFilter, ThruCarriesEveryEventOnceInOrderInBothModes)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        for (float mode : { 0.0f, 1.0f })
        {
            FamilyRig rig ("MIDI Filter", setup);
            rig.set ("AllButMode", mode);
            // Channels 1 to 3 match and 4 to 16 do not, so the run holds both sorts of event in
            // either mode.
            rig.set ("channelRangeMax", 3);
            Events sent;
            for (int i = 0; i < 40; ++i)
            {
                // The channel cycles through 1 to 16 and the velocity through 0, 1, 2. For i = 17
                // this is 0x91, 17, 2, a note on for channel 2; i = 3 gives velocity 0 on channel
                // 4.
                const std::vector<juce::uint8> m { (juce::uint8) (0x90 + i % 16), (juce::uint8) i, (juce::uint8) (i % 3) };
                const auto time = setup.samples (0.0003 * i);   // several to a 64-sample callback at every rate
                rig.sendMidi (0, m, time);
                sent.push_back (event (time, m));
            }
            // The last event lies at 0.0003 * 39 = 0.0117 s, well inside the rendered 0.02 s.
            rig.render (setup.samples (0.02));
            EXPECT_EVENTS (sent, rig.midiOut (thru)) << "mode " << mode;
        }
    });
}

} // namespace
} // namespace deduvave::test
