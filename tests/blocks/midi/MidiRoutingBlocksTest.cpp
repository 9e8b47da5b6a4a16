#include "MidiBlockRig.h"
#include "support/GraphHarness.h"

namespace deduvave::test
{
namespace
{

using Events = std::vector<Event>;

TEST (MidiSplitters, CopyTheInputToEveryOutput)
{
    for (int outputs : { 2, 4, 8 })
    {
        SCOPED_TRACE (outputs);
        MidiBlockRig rig ("MIDI Splitter 1x" + juce::String (outputs));
        rig.send (0, { 0x90, 60, 100 }, 5);
        rig.send (0, { 0xF0, 0x7D, 0x01, 0xF7 }, 5);
        rig.send (0, { 0xB3, 7, 90 }, 255);
        rig.run();

        const Events expected { event (5, { 0x90, 60, 100 }), event (5, { 0xF0, 0x7D, 0x01, 0xF7 }), event (255, { 0xB3, 7, 90 }) };
        for (int j = 0; j < outputs; ++j)
            EXPECT_EQ (rig.out (j), expected) << "output " << j;
    }
}

TEST (MidiMergers, JoinInputsShiftedByTheirIndexInInputOrder)
{
    struct Case { const char* type; std::vector<std::pair<int, int>> sent; Events expected; const char* why; };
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

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        MidiBlockRig rig (c.type);
        for (auto [input, time] : c.sent)
            rig.send (input, { 0x90, (juce::uint8) (60 + input), 1 }, time);
        rig.run (2);
        EXPECT_EQ (rig.out (0), c.expected);
    }
}

TEST (MidiMergers, ShiftAndClampFollowTheBlockSizeOfEachPass)
{
    // 64-sample blocks, and callbacks of 200 samples that the render cuts into 64-sample pieces.
    for (int callback : { 64, 200 })
    {
        SCOPED_TRACE (callback);
        MidiBlockRig rig ("MIDI Merger 4x1", { 44100.0, 64, 2, 2, false });
        rig.send (3, { 0x90, 63, 1 }, 62);    // 62 + 3 passes the piece's end: held at 63
        rig.send (1, { 0x90, 61, 1 }, 64 + 5);
        rig.send (0, { 0x90, 60, 1 }, 64 + 6);
        rig.harness.run (2, callback);
        EXPECT_EQ (rig.out (0), (Events { event (63, { 0x90, 63, 1 }), event (70, { 0x90, 60, 1 }), event (70, { 0x90, 61, 1 }) }));
    }
}

TEST (MidiChannelSplitter, SortsChannelMessagesByChannelAndDropsSystemMessages)
{
    MidiBlockRig rig ("MIDI Ch Splitter");
    rig.send (0, { 0x9F, 60, 100 }, 1);
    rig.send (0, { 0xC0, 5 }, 2);
    rig.send (0, { 0xB4, 7, 90 }, 3);
    rig.send (0, { 0xF0, 0x7D, 0xF7 }, 4);
    rig.send (0, { 0xF8 }, 5);
    rig.send (0, { 0xFF }, 6);
    rig.run();

    EXPECT_EQ (rig.outputsUsed(), (std::vector<int> { 0, 4, 15 }));
    EXPECT_EQ (rig.out (15), (Events { event (1, { 0x9F, 60, 100 }) }));
    EXPECT_EQ (rig.out (0), (Events { event (2, { 0xC0, 5 }) }));
    EXPECT_EQ (rig.out (4), (Events { event (3, { 0xB4, 7, 90 }) }));
}

TEST (MidiTransposers, ShiftEachOutputByOneMoreSemitoneWrappingAround)
{
    struct Case { const char* type; int note; int output; int expected; };
    const Case cases[] {
        { "MIDI Transposer Up", 60, 0, 61 },    { "MIDI Transposer Up", 60, 11, 72 },
        { "MIDI Transposer Up", 127, 0, 0 },    { "MIDI Transposer Up", 120, 11, 4 },
        { "MIDI Transposer Up", 0, 6, 7 },      { "MIDI Transposer Down", 5, 11, 121 },
        { "MIDI Transposer Down", 0, 0, 127 },  { "MIDI Transposer Down", 64, 4, 59 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.note) + " on " + juce::String (c.output));
        MidiBlockRig rig (c.type);
        rig.send (0, { 0x93, (juce::uint8) c.note, 77 }, 9);
        rig.run();
        EXPECT_EQ (rig.out (c.output), (Events { event (9, { 0x93, (juce::uint8) c.expected, 77 }) }));
    }
}

TEST (MidiTransposers, TwelveEventsPerNoteMessageAndNothingElse)
{
    for (auto* type : { "MIDI Transposer Up", "MIDI Transposer Down" })
    {
        SCOPED_TRACE (type);
        MidiBlockRig rig (type);
        rig.send (0, { 0x90, 60, 100 }, 0);
        rig.send (0, { 0x90, 60, 0 }, 1);      // Note On with velocity 0
        rig.send (0, { 0x81, 62, 30 }, 2);
        rig.send (0, { 0xA0, 60, 10 }, 3);     // poly pressure
        rig.send (0, { 0xB0, 1, 10 }, 3);
        rig.send (0, { 0xE0, 0, 64 }, 3);
        rig.send (0, { 0xF8 }, 3);
        rig.run();

        for (int j = 0; j < 12; ++j)
        {
            const auto events = rig.out (j);
            ASSERT_EQ (events.size(), 3u) << "output " << j;
            EXPECT_EQ (events[1].bytes[0], 0x90);
            EXPECT_EQ (events[1].bytes[2], 0);
            EXPECT_EQ (events[2].bytes[0], 0x81);
            EXPECT_EQ (events[2].time, 2);
        }
    }
}

TEST (MidiRoutingBlocks, WorkInDoublePrecisionToo)
{
    // Host MIDI in, a transposer, a MIDI output port: the graph rendering doubles.
    GraphHarness h ({ 48000.0, 256, 2, 2, true });
    InternalPluginFormat format (nullptr);
    auto& in = h.addDevice (AudioGraphIOProcessor::midiInputHostNode);
    auto& out = h.addDevice (AudioGraphIOProcessor::midiOutputNode, "Port");
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> port (new RecordingMidiSink());
    out.setMidiOutput (port);

    auto transposer = format.createInstance ("MIDI Transposer Down", {}, 48000.0, 256);
    auto& block = *transposer;
    h.graph.addNode (std::move (transposer));
    ASSERT_TRUE (h.connect (in, GraphHarness::midi (0), block, GraphHarness::midi (0)));
    ASSERT_TRUE (h.connect (block, GraphHarness::midi (11), out, GraphHarness::midi (0)));
    h.prepare();

    juce::AudioBuffer<double> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 7);
    deduvave::test::GraphHarness::render (h.graph, audio, midi);

    ASSERT_EQ (port->messages.size(), 1u);
    EXPECT_EQ (port->messages[0].getNoteNumber(), 52);
    EXPECT_EQ (port->messages[0].getChannel(), 2);
}

TEST (MidiRoutingBlocks, NothingInNothingOut)
{
    for (auto* type : { "MIDI Splitter 1x8", "MIDI Merger 8x1", "MIDI Ch Splitter", "MIDI Transposer Up" })
    {
        MidiBlockRig rig (type);
        rig.run (3);
        EXPECT_TRUE (rig.outputsUsed().empty()) << type;
    }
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
        if (sent)
            return;
        sent = true;
        ports[0]->addEvent (juce::MidiMessage (0x95, 60, 100), 3);
        ports[0]->addEvent (juce::MidiMessage (0x95, 61, 100), audio.getNumSamples() + 2);
    }

    bool sent = false;
};

TEST (MidiRoutingBlocks, EventsOutsideTheBlockLeaveOnlyThroughOutputZeroUnchanged)
{
    // The stray note is neither copied nor filtered; the note inside the block is handled as usual.
    struct Case { const char* type; std::vector<std::pair<const char*, float>> settings; std::vector<int> inBlockOutputs; };
    const Case cases[] {
        { "MIDI Splitter 1x4", {}, { 0, 1, 2, 3 } },
        { "MIDI Ch Splitter", {}, { 5 } },
        { "MIDI Transposer Up", {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "MIDI Ch Filter", { { "Channel6", 0.0f } }, {} },
        { "MIDI Notes Filter", { { "Ch6Max", 10.0f } }, {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        GraphHarness h ({ 48000.0, 256, 2, 2, false });
        InternalPluginFormat format (nullptr);
        auto instance = format.createInstance (c.type, {}, 48000.0, 256);
        auto& block = dynamic_cast<InternalPlugin&> (*instance);
        h.graph.addNode (std::move (instance));
        auto& emitter = h.add<StrayEmitter>();
        auto& sink = h.add<SinkBlock> (0, block.getNumMidiOuts(), 0);
        ASSERT_TRUE (h.connect (emitter, GraphHarness::midi (0), block, GraphHarness::midi (0)));
        for (int j = 0; j < block.getNumMidiOuts(); ++j)
            ASSERT_TRUE (h.connect (block, GraphHarness::midi (j), sink, GraphHarness::midi (j)));
        for (auto& [id, value] : c.settings)
            for (auto* p : block.getParameters())
                if (auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p); ranged.getParameterID() == id)
                    ranged.setValueNotifyingHost (ranged.convertTo0to1 (value));
        h.prepare();
        h.run (2);

        std::vector<int> inBlockOutputs;
        for (int j = 0; j < block.getNumMidiOuts(); ++j)
        {
            int strays = 0;
            for (auto& e : sink.midi[(size_t) j])
            {
                if (e.time == 3)
                {
                    inBlockOutputs.push_back (j);
                    continue;
                }
                ++strays;
                EXPECT_EQ (e.time, 256 + 2);
                const std::vector<juce::uint8> bytes (e.message.getRawData(), e.message.getRawData() + e.message.getRawDataSize());
                EXPECT_EQ (bytes, (std::vector<juce::uint8> { 0x95, 61, 100 })) << e.message.getDescription();
            }
            EXPECT_EQ (strays, j == 0 ? 1 : 0) << "output " << j;
        }
        EXPECT_EQ (inBlockOutputs, c.inBlockOutputs);
    }
}

} // namespace
} // namespace deduvave::test
