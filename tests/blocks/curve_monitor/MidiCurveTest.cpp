// The MIDI Curve through a real graph: what it maps and what it leaves, on which channel,
// program changes inside a block, its numbered parameters, and the audio thread's own copy.
#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/OnePortPass.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "engine/threads/ThreadChecks.h"

#include <thread>

namespace deduvave::test::midi_curve_test
{
namespace
{

// The points and switches are set by number through JUCE's deprecated parameter calls, hence the
// silenced warning.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using Bytes = std::vector<juce::uint8>;

// Builds the expected list for messages that share one time.
Events at (juce::int64 time, std::initializer_list<Bytes> messages)
{
    Events e;
    for (auto& m : messages)
        e.push_back (event (time, m));
    return e;
}

TEST (MidiCurve, TheDefaultProgramMapsEveryValueToItselfInEverySetup)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Curve", s);
        auto& curve = rig.blockAs<MidiCurve>();
        // Velocity mapping is on from the start. These three kinds are off and would pass
        // unmapped, which would make the check below meaningless for them.
        curve.setParameter (MidiCurve::pitchBendSwitch, 1.0f);
        curve.setParameter (MidiCurve::afterTouchSwitch, 1.0f);
        curve.setParameter (MidiCurve::channelPressureSwitch, 1.0f);

        Events expected;
        juce::int64 t = 3;
        // The values start at 1, as a note-on of velocity 0 is passed on without being mapped.
        for (int v : { 1, 63, 64, 100, 127 })
        {
            for (Bytes m : { Bytes { 0x90, 60, (juce::uint8) v }, Bytes { 0xa0, 60, (juce::uint8) v }, Bytes { 0xd0, (juce::uint8) v } })
            {
                rig.sendMidi (0, m, t);
                expected.push_back (event (t, m));
                // Steps of 17 samples put the events at changing offsets within the callbacks.
                t += 17;
            }
        }
        // The lowest, centre and highest value of the 14-bit range.
        for (int bend : { 0, 8192, 16383 })
        {
            // Pitch bend sends its low seven bits first: 8192 becomes 0x00, 0x40 and 16383 becomes
            // 0x7f, 0x7f.
            const Bytes m { 0xe0, (juce::uint8) (bend & 0x7f), (juce::uint8) (bend >> 7) };
            rig.sendMidi (0, m, t);
            expected.push_back (event (t, m));
            t += 17;
        }
        rig.render (t + 10);
        EXPECT_EVENTS (expected, rig.midiOut (0));
    });
}

TEST (MidiCurve, EachKindIsMappedOnlyWhenSwitchedOnAndOnTheChosenChannel)
{
    // Point 1 at output 0: 0..64 maps to 0, then a line up to 127 (100 gives 73).
    struct Case { const char* what; std::vector<std::pair<int, float>> settings; Bytes in, out; };
    // Settings are added to the bent default program, in which velocity is on, the other kinds are
    // off and the channel is Any. Pitch bend keeps its 14 bits: 0x60 << 7 = 12288 is 0.75 of the
    // range, which the line maps to 8128, sent as 0x40, 0x3f. Status bytes count channels from 0,
    // so 0x92 is channel 3.
    const Case cases[] {
        { "velocity", {}, { 0x90, 60, 100 }, { 0x90, 60, 73 } },
        { "velocity rounding to 0 stays a note-on", {}, { 0x90, 60, 64 }, { 0x90, 60, 0 } },
        { "velocity switched off", { { MidiCurve::velocitySwitch, 0.0f } }, { 0x90, 60, 100 }, { 0x90, 60, 100 } },
        { "note-off", {}, { 0x80, 60, 100 }, { 0x80, 60, 100 } },
        { "note-on of velocity 0", {}, { 0x90, 60, 0 }, { 0x90, 60, 0 } },
        { "the chosen controller", { { MidiCurve::ccSwitch, 1.0f }, { MidiCurve::ccNumber, 7.0f / 127.0f } }, { 0xb0, 7, 100 }, { 0xb0, 7, 73 } },
        { "another controller", { { MidiCurve::ccSwitch, 1.0f }, { MidiCurve::ccNumber, 7.0f / 127.0f } }, { 0xb0, 8, 100 }, { 0xb0, 8, 100 } },
        { "controller switched off", { { MidiCurve::ccNumber, 7.0f / 127.0f } }, { 0xb0, 7, 100 }, { 0xb0, 7, 100 } },
        { "channel pressure", { { MidiCurve::channelPressureSwitch, 1.0f } }, { 0xd3, 100 }, { 0xd3, 73 } },
        { "aftertouch", { { MidiCurve::afterTouchSwitch, 1.0f } }, { 0xa0, 60, 100 }, { 0xa0, 60, 73 } },
        { "pitch bend", { { MidiCurve::pitchBendSwitch, 1.0f } }, { 0xe0, 0, 0x60 }, { 0xe0, 0x40, 0x3f } },
        { "channel 3 maps its own", { { MidiCurve::channel, 3.0f / 16.0f } }, { 0x92, 60, 100 }, { 0x92, 60, 73 } },
        { "channel 3 leaves channel 1", { { MidiCurve::channel, 3.0f / 16.0f } }, { 0x90, 60, 100 }, { 0x90, 60, 100 } },
        { "channel 3 leaves system messages", { { MidiCurve::channel, 3.0f / 16.0f } }, { 0xf2, 1, 2 }, { 0xf2, 1, 2 } },
        { "any channel", {}, { 0x9f, 60, 100 }, { 0x9f, 60, 73 } },
        { "system messages", {}, { 0xf8 }, { 0xf8 } },
    };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (const auto& c : cases)
        {
            // A new rig for each case keeps one case's switches out of the next.
            FamilyRig rig ("MIDI Curve", s);
            auto& curve = rig.blockAs<MidiCurve>();
            // Parameter 3 is the output of point 1, whose input stays at 64.
            curve.setParameter (3, 0.0f);
            for (auto [index, value] : c.settings)
                curve.setParameter (index, value);
            rig.sendMidi (0, c.in, 5);
            rig.render (50);
            EXPECT_EVENTS (at (5, { c.out }), rig.midiOut (0)) << c.what;
        }
    });
}

TEST (MidiCurve, AProgramChangeSwitchesAtOnceForTheRestOfTheBlockAndIsPassedOn)
{
    // The switch and the note after it must share a callback: laid out for 256.
    forEachSetup (RunSetup::atCallbackSize (256), [&] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Curve", s);
        auto& curve = rig.blockAs<MidiCurve>();
        // setParameter writes to the selected program, so 5 is selected, bent and left again.
        // Program 0 still maps each value to itself.
        curve.setCurrentProgram (5);
        curve.setParameter (3, 0.0f);            // program 5 bends
        curve.setCurrentProgram (0);

        rig.sendMidi (0, { 0x90, 60, 100 }, 10);
        // 0xc4 is a program change on channel 5; its data byte selects program 5.
        rig.sendMidi (0, { 0xc4, 5 }, 20);       // any channel switches
        rig.sendMidi (0, { 0x90, 61, 100 }, 30);
        rig.render (256);
        // The same velocity on both sides of the switch shows where it takes effect: 100 stays 100
        // at sample 10 and becomes 73 at sample 30.
        EXPECT_EVENTS ((Events { event (10, { 0x90, 60, 100 }), event (20, { 0xc4, 5 }), event (30, { 0x90, 61, 73 }) }), rig.midiOut (0));

        // The audio side has already switched during the render. This call brings the selection
        // seen by getCurrentProgram into line without waiting for the message loop.
        curve.flushProgramSwitch();
        EXPECT_EQ (curve.getCurrentProgram(), 5) << "the message thread follows";
        EXPECT_FLOAT_EQ (curve.getParameter (3), 0.0f);
        // These hold the last mapped value before and after the curve, here from the second note.
        EXPECT_EQ (curve.lastInputValue.load(), 100);
        EXPECT_EQ (curve.lastOutputValue.load(), 73);
    });
}

TEST (MidiCurve, NumberedParametersNamesAndTexts)
{
    FamilyRig rig ("MIDI Curve");
    auto& curve = rig.blockAs<MidiCurve>();
    // An independent copy, as the tree itself would change along with the program.
    const auto before = curve.getPrograms().getChild (0).createCopy();

    // Point n has its input at parameter 2n and its output at 2n + 1. So 0 and 62 are the inputs
    // of points 0 and 31, which stay fixed at 0 and 1.
    curve.setParameter (0, 0.5f);
    curve.setParameter (62, 0.2f);
    EXPECT_EQ (curve.getParameter (0), 0.0f);
    EXPECT_EQ (curve.getParameter (62), 1.0f);
    EXPECT_TRUE (curve.getPrograms().getChild (0).isEquivalentTo (before)) << "the ends are not written to the program";
    // An index past the end is ignored when written and reads as 0.
    curve.setParameter (500, 1.0f);
    EXPECT_EQ (curve.getParameter (500), 0.0f);

    struct Text { int index; float value; const char* name; const char* text; };
    // Types start at 64, one for each point, and the switches and numbers at 96. A type is picked
    // by range: 0.3 is Off, 0.75 Control and 1 Corner. The channel is in sixteenths, with 0 for
    // Any.
    const Text texts[] {
        { 2, 64.0f / 127.0f, "x1", "64" }, { 5, 1.0f, "y2", "127" }, { 64, 0.3f, "PointType0", "Off" },
        { 65, 0.75f, "PointType1", "Control" }, { 66, 1.0f, "PointType2", "Corner" }, { 96, 1.0f, "CC", "On" },
        { 97, 0.5f, "CCNumber", "64" }, { 98, 0.0f, "Velocity", "Off" }, { 99, 1.0f, "ChannelPressure", "On" },
        { 100, 0.0f, "AfterTouch", "Off" }, { 101, 0.0f, "Channel", "Any" }, { 101, 5.0f / 16.0f, "Channel", "5" },
        { 102, 1.0f, "PitchBend", "On" },
    };
    for (const auto& t : texts)
    {
        curve.setParameter (t.index, t.value);
        EXPECT_EQ (curve.getParameterName (t.index), juce::String (t.name));
        EXPECT_EQ (curve.getParameterText (t.index), juce::String (t.text)) << t.name;
    }
    EXPECT_EQ (curve.getParameterName (103), juce::String ("param103"));
    // 32 points with two coordinates each, 32 types and the seven from 96 to 102 make 103.
    EXPECT_EQ (curve.getNumParameters(), 103);
    EXPECT_TRUE (curve.getParameters().isEmpty()) << "no parameter objects: the numbered interface only";
}

TEST (MidiCurve, CurveShapes)
{
    FamilyRig rig ("MIDI Curve");
    auto& curve = rig.blockAs<MidiCurve>();
    // Puts a value from 0 to 127 through the curve and rounds it back to that range, halves to
    // even.
    const auto out = [&] (int v) { return (int) std::nearbyint (curve.findValue ((float) v * (1.0f / 127.0f)) * 127.0); };

    // The last point switched off: the curve ends at the top right corner.
    curve.setParameter (3, 0.0f);
    // Types start at 64, so this is the type of point 31, the last.
    curve.setParameter (64 + 31, 0.0f);
    EXPECT_EQ (out (127), 127);
    // Point 1 still sits at input 64, output 0, so only the stretch after it depends on the
    // corner.
    EXPECT_EQ (out (64), 0);

    // The first switched off: it starts at output 0.
    curve.resetPoints();
    // Parameter 1 is the output of point 0. Its input is fixed, but its output can move.
    curve.setParameter (1, 0.5f);
    EXPECT_NEAR (curve.findValue (0.0f), 0.5, 1e-6);
    curve.setParameter (64, 0.0f);
    EXPECT_NEAR (curve.findValue (0.0f), 0.0, 1e-6);

    // Two anchors at one input make a step: that input takes the first one's output.
    curve.resetPoints();
    // Point 2 becomes an anchor at input 64, right on top of point 1, with its output at the top.
    curve.setParameter (64 + 2, 1.0f);
    curve.setParameter (4, 64.0f / 127.0f);
    curve.setParameter (5, 1.0f);
    EXPECT_EQ (out (64), 64);
    // From the second anchor on, the curve runs flat at 127, so the very next input is already
    // there.
    EXPECT_EQ (out (65), 127);

    // A control point bends the line between its anchors, within the square.
    curve.resetPoints();
    // Point 2 now sits at input 32, left of point 1, and pulls the stretch from 0 to 64 upwards. A
    // straight line would give 32 at input 32.
    curve.setParameter (64 + 2, 0.75f);
    curve.setParameter (4, 32.0f / 127.0f);
    curve.setParameter (5, 1.0f);
    EXPECT_GT (out (32), 32);
    // Every input is tried, since an overshoot would not fit into a MIDI data byte.
    for (int v = 0; v <= 127; ++v)
        EXPECT_TRUE (out (v) >= 0 && out (v) <= 127) << v;
}

TEST (MidiCurveSteadyState, MappingAndProgramChangesAllocateNothing)
{
    FamilyRig rig ("MIDI Curve", RunSetup { 48000.0, 256, false });
    auto& curve = rig.blockAs<MidiCurve>();
    // Program 2 gets a control point, so the switches measured below also reach a program whose
    // points are not all plain anchors.
    curve.setCurrentProgram (2);
    curve.setParameter (64 + 5, 0.75f);
    curve.setCurrentProgram (0);
    curve.setParameter (MidiCurve::pitchBendSwitch, 1.0f);

    for (int i = 0; i < 40; ++i)
    {
        rig.sendMidi (0, { 0x90, 60, (juce::uint8) (1 + i) }, i * 256 + 3);
        rig.sendMidi (0, { 0xc0, (juce::uint8) (i % 3) }, i * 256 + 9);
        rig.sendMidi (0, { 0xe0, 5, (juce::uint8) i }, i * 256 + 12);
    }
    rig.render (256);   // first pass settles
    rig.clearRecorded();

    // The block alone, as the graph runs it: its port buffer filled as the source would.
    OnePortPass pass (256);
    // Programs go 1, 2, 0, 1 and so on, so each pass really switches, between a note and a pitch
    // bend.
    for (int i = 1; i < 40; ++i)
    {
        // The buffer is filled before the counter exists, so memory taken for the events
        // themselves is not counted.
        pass.port.clear();
        pass.port.addEvent (juce::MidiMessage (0x90, 60, 1 + i), 3);
        pass.port.addEvent (juce::MidiMessage (0xc0, i % 3), 9);
        pass.port.addEvent (juce::MidiMessage (0xe0, 5, i), 12);
        // Marks this thread as the audio thread for the length of the pass.
        ScopedAudioThread audioThread;
        ScopedAllocationCounter counter;
        pass.run (curve);
        EXPECT_EQ (counter.getCount(), 0u) << "pass " << i;
    }
}

TEST (MidiCurveCrossThread, ProgramsAndPointsChangedWhileAnotherThreadMaps)
{
    // A second thread runs the block as the audio thread does while this one edits and
    // switches programs: every note comes out with a velocity one of the two curves gives.
    FamilyRig rig ("MIDI Curve", RunSetup { 48000.0, 64, false });
    auto& curve = rig.blockAs<MidiCurve>();
    // Program 1 starts bent and program 0 straight, which for velocity 100 gives 73 and 100.
    curve.setCurrentProgram (1);
    curve.setParameter (3, 0.0f);
    curve.setCurrentProgram (0);

    // Shared by both threads, so they are atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 }, seen { 0 };
    std::thread audio ([&]
    {
        ScopedAudioThread audioThread;
        // The thread has its own port buffer; only the block is shared with the editing side.
        OnePortPass pass (64);
        while (! stop)
        {
            pass.port.clear();
            pass.port.addEvent (juce::MidiMessage (0x90, 60, (juce::uint8) 100), 5);
            pass.run (curve);
            for (const auto m : pass.port)
            {
                const int v = m.data[2];
                // Any other velocity would come from a curve read halfway through a change.
                wrong += (v == 100 || v == 73) ? 0 : 1;
                ++seen;
            }
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        curve.setCurrentProgram (i % 2);
        // Each program gets output 0 for point 1 in one round of four and its default 64/127 in
        // the other. Both therefore move between the same two curves, and 73 and 100 remain the
        // only right answers.
        curve.setParameter (3, (i % 4) < 2 ? 0.0f : 64.0f / 127.0f);
        // The pause spreads the edits over at least 400 ms, so that many passes run in between.
        juce::Thread::sleep (1);
    }
    // The flag has to be set before join, or the loop would not end. Joining here also keeps the
    // block alive for as long as the thread uses it.
    stop = true;
    audio.join();
    // Without enough notes seen, a count of zero wrong ones would prove nothing.
    EXPECT_GT (seen.load(), 100);
    EXPECT_EQ (wrong.load(), 0);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test
