/*
 * Checks where the routing blocks send each message: splitters, mergers, the channel splitter and
 * the transposers, then rules shared across block types. The first tests drive one block through a
 * FamilyRig and read its outputs; the later ones wire small graphs by hand, with emitters defined
 * here as sources and a sink or a recording port at the end. Those graphs are wired and set up
 * before prepare, and rendered after it. Merger times depend on where a block ends, so their tests
 * fix the callback size, while most others run over the whole setup matrix.
 */
#include "support/FamilyRig.h"

namespace deduvave::test
{
namespace
{

TEST (MidiSplitters, CopyTheInputToEveryOutput)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        for (int outputs : { 2, 4, 8 })
        {
            SCOPED_TRACE (outputs);
            FamilyRig rig ("MIDI Splitter 1x" + juce::String (outputs), s);
            // The first two events share one position, so every output has to keep their order as
            // well as their bytes; the SysEx message is copied like any other.
            rig.sendMidi (0, { 0x90, 60, 100 }, s.ms (1));
            rig.sendMidi (0, { 0xF0, 0x7D, 0x01, 0xF7 }, s.ms (1));
            rig.sendMidi (0, { 0xB3, 7, 90 }, s.ms (5));
            rig.render (s.ms (6));

            const Events expected { event (s.ms (1), { 0x90, 60, 100 }), event (s.ms (1), { 0xF0, 0x7D, 0x01, 0xF7 }),
                                    event (s.ms (5), { 0xB3, 7, 90 }) };
            for (int j = 0; j < outputs; ++j)
                EXPECT_EVENTS (expected, rig.midiOut (j)) << "output " << j;
        }
    });
}

TEST (MidiMergers, JoinInputsShiftedByTheirIndexInInputOrder)
{
    // Each sent pair is an input and a sample position, not a time in milliseconds.
    struct Case { const char* type; std::vector<std::pair<int, int>> sent; Events expected; const char* why; };
    // An event from input k moves k samples later, at most to the block's last sample, and input
    // order settles ties. In the third row 5 + 1 and 6 + 0 both give 6, and input 0 goes first
    // although its event was sent later. In the last, 250 + 7 = 257 is held at 255.
    const Case cases[] {
        { "MIDI Merger 2x1", { { 0, 5 }, { 1, 5 } },
          { event (5, { 0x90, 60, 1 }), event (6, { 0x90, 61, 1 }) }, "input 1 one sample later" },
        { "MIDI Merger 4x1", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } },
          { event (0, { 0x90, 60, 1 }), event (1, { 0x90, 61, 1 }), event (2, { 0x90, 62, 1 }), event (3, { 0x90, 63, 1 }) },
          "0, 1, 2, 3 in input order" },
        { "MIDI Merger 2x1", { { 1, 5 }, { 0, 6 } },
          { event (6, { 0x90, 60, 1 }), event (6, { 0x90, 61, 1 }) }, "at one position input 0 comes first" },
        { "MIDI Merger 2x1", { { 1, 255 } },
          { event (255, { 0x90, 61, 1 }) }, "a shift past the block lands on its last sample" },
        { "MIDI Merger 8x1", { { 7, 250 }, { 0, 255 } },
          { event (255, { 0x90, 60, 1 }), event (255, { 0x90, 67, 1 }) }, "input 7 at 250 is held at 255, after input 0" },
    };

    // A merger holds a shifted event at the end of its callback: the times are those of 256-sample callbacks.
    forEachSetup (RunSetup::atCallbackSize (256), [&] (const RunSetup& s)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.why);
            FamilyRig rig (c.type, s);
            // The note number is 60 plus the input, which is how the expected lists tell where an
            // event came from.
            for (auto [input, time] : c.sent)
                rig.sendMidi (input, { 0x90, (juce::uint8) (60 + input), 1 }, time);
            // Two callbacks are rendered, so an event carried over into the second one would show
            // up at 256 or later instead of going unseen.
            rig.render (512);
            EXPECT_EVENTS (c.expected, rig.midiOut (0));
        }
    });
}

TEST (MidiMergers, ShiftAndClampFollowTheBlockSizeOfEachPass)
{
    // 64-sample blocks, and callbacks of 200 samples that the render cuts into 64-sample pieces.
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)
    {
        // With callbacks of 200 the first piece ends at sample 63 but the callback at 199. A
        // merger that clamped to the callback would let the first event out at 62 + 3 = 65.
        for (int callback : { 64, 200 })
        {
            SCOPED_TRACE (callback);
            FamilyRig rig ("MIDI Merger 4x1", s);
            rig.sendMidi (3, { 0x90, 63, 1 }, 62);    // 62 + 3 passes the piece's end: held at 63
            // These two fall in the second piece, which starts at 64, and meet at 70: 69 + 1 from
            // input 1 and 70 + 0 from input 0. Input 0 comes out first.
            rig.sendMidi (1, { 0x90, 61, 1 }, 64 + 5);
            rig.sendMidi (0, { 0x90, 60, 1 }, 64 + 6);
            // Runs a number of callbacks, not of samples: 128 samples in one case and 400 in the
            // other, both past the last expected event at 70.
            rig.run (2, callback);
            EXPECT_EVENTS ((Events { event (63, { 0x90, 63, 1 }), event (70, { 0x90, 60, 1 }), event (70, { 0x90, 61, 1 }) }),
                           rig.midiOut (0));
        }
    });
}

TEST (MidiChannelSplitter, SortsChannelMessagesByChannelAndDropsSystemMessages)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        // The output index is the low half of the status byte, and the message keeps its channel:
        // 0x9F leaves through output 15 still as 0x9F. System messages have no channel there, so
        // sorting them by the same bits would put 0xF8 on output 8 and 0xFF on output 15.
        FamilyRig rig ("MIDI Ch Splitter", s);
        rig.sendMidi (0, { 0x9F, 60, 100 }, s.ms (1));
        rig.sendMidi (0, { 0xC0, 5 }, s.ms (2));
        rig.sendMidi (0, { 0xB4, 7, 90 }, s.ms (3));
        rig.sendMidi (0, { 0xF0, 0x7D, 0xF7 }, s.ms (4));
        rig.sendMidi (0, { 0xF8 }, s.ms (5));
        rig.sendMidi (0, { 0xFF }, s.ms (6));
        rig.render (s.ms (7));

        // Names the outputs that carried anything at all, which catches a system message on an
        // output not read below.
        EXPECT_EQ (rig.outputsUsed(), (std::vector<int> { 0, 4, 15 }));
        EXPECT_EVENTS ((Events { event (s.ms (1), { 0x9F, 60, 100 }) }), rig.midiOut (15));
        EXPECT_EVENTS ((Events { event (s.ms (2), { 0xC0, 5 }) }), rig.midiOut (0));
        EXPECT_EVENTS ((Events { event (s.ms (3), { 0xB4, 7, 90 }) }), rig.midiOut (4));
    });
}

TEST (MidiTransposers, ShiftEachOutputByOneMoreSemitoneWrappingAround)
{
    struct Case { const char* type; int note; int output; int expected; };
    // Output j moves the note by j + 1 semitones, modulo 128: 120 on output 11 going up is 132 -
    // 128 = 4, and 5 on output 11 going down is -7 + 128 = 121.
    const Case cases[] {
        { "MIDI Transposer Up", 60, 0, 61 },    { "MIDI Transposer Up", 60, 11, 72 },
        { "MIDI Transposer Up", 127, 0, 0 },    { "MIDI Transposer Up", 120, 11, 4 },
        { "MIDI Transposer Up", 0, 6, 7 },      { "MIDI Transposer Down", 5, 11, 121 },
        { "MIDI Transposer Down", 0, 0, 127 },  { "MIDI Transposer Down", 64, 4, 59 },
    };
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.note) + " on " + juce::String (c.output));
            FamilyRig rig (c.type, s);
            // Channel 4 and velocity 77 have to come back as sent; only the note byte changes.
            rig.sendMidi (0, { 0x93, (juce::uint8) c.note, 77 }, s.ms (2));
            rig.render (s.ms (3));
            EXPECT_EVENTS ((Events { event (s.ms (2), { 0x93, (juce::uint8) c.expected, 77 }) }), rig.midiOut (c.output));
        }
    });
}

TEST (MidiTransposers, TwelveEventsPerNoteMessageAndNothingElse)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        for (auto* type : { "MIDI Transposer Up", "MIDI Transposer Down" })
        {
            SCOPED_TRACE (type);
            FamilyRig rig (type, s);
            // The three note messages at 0, 1 and 2 ms give one event on each of the twelve
            // outputs. The four messages at 3 ms give none, not even the poly pressure, although
            // it carries a note number.
            rig.sendMidi (0, { 0x90, 60, 100 }, s.ms (0));
            rig.sendMidi (0, { 0x90, 60, 0 }, s.ms (1));      // Note On with velocity 0
            rig.sendMidi (0, { 0x81, 62, 30 }, s.ms (2));
            rig.sendMidi (0, { 0xA0, 60, 10 }, s.ms (3));     // poly pressure
            rig.sendMidi (0, { 0xB0, 1, 10 }, s.ms (3));
            rig.sendMidi (0, { 0xE0, 0, 64 }, s.ms (3));
            rig.sendMidi (0, { 0xF8 }, s.ms (3));
            rig.render (s.ms (4));

            for (int j = 0; j < 12; ++j)
            {
                const auto events = rig.midiOut (j);
                // Has to be an ASSERT: the checks below index up to events[2], and a shorter list
                // would be read past its end.
                ASSERT_EQ (events.size(), 3u) << "output " << j;
                // A note on with velocity 0 keeps that form and is not rewritten as a 0x80 note
                // off.
                EXPECT_EQ (events[1].bytes[0], 0x90);
                EXPECT_EQ (events[1].bytes[2], 0);
                EXPECT_EQ (events[2].bytes[0], 0x81);
                EXPECT_EQ (events[2].time, (double) s.ms (2));
            }
        }
    });
}

TEST (MidiRoutingBlocks, TakeHostMidiAndFeedAnOutputPortInBothPrecisions)
{
    // Host MIDI in, a transposer, a MIDI output port.
    forEachSetup (RunSetup::atCallbackSize (256), [] (const RunSetup& s)
    {
        FamilyRig rig (s);
        auto& in = rig.addDevice (AudioGraphIOProcessor::midiInputHostNode);
        auto& out = rig.addDevice (AudioGraphIOProcessor::midiOutputNode, "Port");
        // The test holds its own reference to the recorder, so the messages can still be read from
        // it after the render.
        juce::ReferenceCountedObjectPtr<RecordingMidiSink> port (new RecordingMidiSink());
        out.setMidiOutput (port);
        auto& block = rig.make ("MIDI Transposer Down");
        ASSERT_TRUE (rig.connect (in, GraphHarness::midi (0), block, GraphHarness::midi (0)));
        // Output 11 lowers by twelve semitones, so note 64 has to reach the port as 52, still on
        // channel 2.
        ASSERT_TRUE (rig.connect (block, GraphHarness::midi (11), out, GraphHarness::midi (0)));
        rig.prepare();

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 7);
        // The sample type of the audio buffer selects the precision of the render; the MIDI going
        // in and the checks afterwards are the same for both.
        if (s.doublePrecision)
        {
            juce::AudioBuffer<double> audio (2, 256);
            GraphHarness::render (rig.graph, audio, midi);
        }
        else
        {
            juce::AudioBuffer<float> audio (2, 256);
            GraphHarness::render (rig.graph, audio, midi);
        }

        // Stops here when nothing or too much arrived, before messages[0] is read.
        ASSERT_EQ (port->messages.size(), 1u);
        EXPECT_EQ (port->messages[0].getNoteNumber(), 52);
        EXPECT_EQ (port->messages[0].getChannel(), 2);
    });
}

TEST (MidiRoutingBlocks, NothingInNothingOut)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        for (auto* type : { "MIDI Splitter 1x8", "MIDI Merger 8x1", "MIDI Ch Splitter", "MIDI Transposer Up" })
        {
            FamilyRig rig (type, s);
            rig.render (s.ms (20));
            EXPECT_TRUE (rig.outputsUsed().empty()) << type;
        }
    });
}


/** Sends, in every block, a note inside the block and a stray note two samples past its end, as a
    block upstream may leave one (the graph hands port buffers on as they are). */
class StrayEmitter final : public InternalPlugin
{
public:
    StrayEmitter() : InternalPlugin ("Stray", 0, 1, {}, {}, {}, {}, {}) {}
    int getNumMidiOuts() const override { return 1; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& ports) override
    {
        // Only the first call writes and later ones return at once, so a whole run holds a single
        // inside note and a single stray. That is what lets the test expect exactly one stray at a
        // fixed time.
        if (sent)
            return;
        sent = true;
        ports[0]->addEvent (juce::MidiMessage (0x95, 60, 100), 3);
        // The last position inside a block is getNumSamples() - 1; this one is counted from the
        // same block start but belongs to the time of the next block.
        ports[0]->addEvent (juce::MidiMessage (0x95, 61, 100), audio.getNumSamples() + 2);
    }

    bool sent = false;
};

TEST (MidiRoutingBlocks, EventsOutsideTheBlockLeaveOnlyThroughOutputZeroUnchanged)
{
    // The stray note is neither copied nor filtered; the note inside the block is handled as usual.
    struct Case { const char* type; std::vector<std::pair<const char*, float>> settings; std::vector<int> inBlockOutputs; };
    // Both notes are on channel 6, hence output 5 of the channel splitter. The settings would
    // change the stray if it were processed: Ch6Max 10 would drop note 61, a factor of 0.5 would
    // halve its velocity to 50, and the remap would turn 0x95 into 0x91. Coming out unchanged
    // shows that it was passed by.
    const Case cases[] {
        { "MIDI Splitter 1x4", {}, { 0, 1, 2, 3 } },
        { "MIDI Ch Splitter", {}, { 5 } },
        { "MIDI Transposer Up", {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "MIDI Ch Filter", { { "Channel6", 0.0f } }, {} },
        { "MIDI Notes Filter", { { "Ch6Max", 10.0f } }, {} },
        { "MIDI Velocity Amplifier", { { "velocityAmp", 0.5f } }, { 0 } },
        { "MIDI Ch Remap", { { "Channel6", 2.0f } }, { 0 } },
    };

    // The stray sits two samples past the first callback, the other note at sample 3 inside it.
    std::vector<RunSetup> setups;
    // The loop below tells the two notes apart by time alone, which needs callbacks long enough:
    // with a callback of one sample the stray would sit at 1 + 2 = 3, the same time as the inside
    // note.
    for (auto& s : RunSetup::matrix())
        if (s.callback >= 64)
            setups.push_back (s);

    forEachSetup (setups, [&] (const RunSetup& s)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.type);
            FamilyRig rig (s);
            auto& block = rig.make (c.type);
            auto& emitter = rig.add<StrayEmitter>();
            // The sink gets one MIDI input for each output of the block, wired index to index, so
            // that a stray on any output is seen.
            auto& sink = rig.add<SinkBlock> (0, block.getNumMidiOuts(), 0);
            ASSERT_TRUE (rig.connect (emitter, GraphHarness::midi (0), block, GraphHarness::midi (0)));
            for (int j = 0; j < block.getNumMidiOuts(); ++j)
                ASSERT_TRUE (rig.connect (block, GraphHarness::midi (j), sink, GraphHarness::midi (j)));
            for (auto& [id, value] : c.settings)
                for (auto* p : block.getParameters())
                    if (auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p); ranged.getParameterID() == id)
                        ranged.setValueNotifyingHost (ranged.convertTo0to1 (value));
            rig.prepare();
            // Two callbacks cover both times, sample 3 in the first and callback + 2 in the
            // second.
            rig.run (2);

            std::vector<int> inBlockOutputs;
            for (int j = 0; j < block.getNumMidiOuts(); ++j)
            {
                int strays = 0;
                for (auto& e : FamilyRig::midiOf (sink, j))
                {
                    // The inside note is recorded by output only. Its bytes are not compared,
                    // since several of these blocks change them.
                    if (e.time == 3)
                    {
                        inBlockOutputs.push_back (j);
                        continue;
                    }
                    ++strays;
                    EXPECT_EVENTS ((Events { event (s.callback + 2, { 0x95, 61, 100 }) }), (Events { e }));
                }
                // Output 0 must carry the stray exactly once and the other outputs not at all, so
                // a copy made by a splitter counts as a failure.
                EXPECT_EQ (strays, j == 0 ? 1 : 0) << "output " << j;
            }
            // Outputs were visited in rising order and added once per event, so a doubled note
            // fails this comparison as surely as a missing one.
            EXPECT_EQ (inBlockOutputs, c.inBlockOutputs);
        }
    });
}

/** Sends, at the start of every block, five note ons. */
class NoteBurst final : public InternalPlugin
{
public:
    NoteBurst() : InternalPlugin ("Burst", 0, 1, {}, {}, {}, {}, {}) {}
    int getNumMidiOuts() const override { return 1; }

    using InternalPlugin::processBlockInternal;
    // Both precisions go through send, so the burst is the same whichever way the graph renders.
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers& ports) override  { send (ports); }
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers& ports) override { send (ports); }

    void send (MidiBuffers& ports)
    {
        // Notes 60 to 64, all at position 0, which exists in a block of any length above zero.
        for (int i = 0; i < notes; ++i)
            ports[0]->addEvent (juce::MidiMessage (0x90, 60 + i, 100), 0);
    }

    static constexpr int notes = 5;
};

TEST (MidiRoutingBlocks, WiredOutputsTakeEveryEventWhileUnwiredOnesStillShowActivity)
{
    // The fan-out blocks skip the work for outputs nobody reads, but not their pins' activity.
    struct Case { const char* type; std::vector<int> wired; int unwired; };
    // Each row leaves the output named last without a connection. The filter appears twice with
    // outputs 0 and 12 swapped, so that each is tried both as the one read and as the one nobody
    // reads.
    const Case cases[] {
        { "MIDI Transposer Up", { 4 }, 0 },
        { "MIDI Transposer Down", { 0, 11 }, 5 },
        { "MIDI Filter", { 0 }, 12 },          // note ons wired, thru not
        { "MIDI Filter", { 12 }, 0 },          // thru wired, note ons not
    };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.type) + " wired to " + juce::String (c.wired.back()));
            FamilyRig rig (s);
            auto& block = dynamic_cast<InternalPlugin&> (rig.make (c.type));
            auto& burst = rig.add<NoteBurst>();
            auto& sink = rig.add<SinkBlock> (0, block.getNumMidiOuts(), 0);
            ASSERT_TRUE (rig.connect (burst, GraphHarness::midi (0), block, GraphHarness::midi (0)));
            for (int j : c.wired)
                ASSERT_TRUE (rig.connect (block, GraphHarness::midi (j), sink, GraphHarness::midi (j)));
            rig.prepare();
            rig.run (3);

            // Five notes in each of three callbacks make 15 events per wired output; fewer would
            // mean that skipping the unread outputs also cost a wired one some events.
            for (int j : c.wired)
                EXPECT_EQ ((int) FamilyRig::midiOf (sink, j).size(), 3 * NoteBurst::notes) << "output " << j;

            // Activity is asked for by the block's global pin number, so the output's index among
            // the MIDI outputs is converted first. Any level above zero will do, as the sink has
            // no connection through which to see this output.
            const int pin = block.mapPortNumOfTypeToGlobalPortNum (c.unwired, midiSignal, false);
            EXPECT_GT (block.getPinActivity (pin, false), 0.0) << "unwired output " << c.unwired;
        }
    });
}

} // namespace
} // namespace deduvave::test
