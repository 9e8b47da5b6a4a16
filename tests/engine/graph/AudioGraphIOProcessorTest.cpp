/*
 * Checks the graph's audio, MIDI and parameter end nodes, a few as bare objects but mostly inside
 * a harness that renders blocks on request. In the MIDI tests a message enters a node's queue or a
 * source block, is picked up by a render, and ends in a recording sink whose list is then
 * compared. Nodes and wires are set up first, then the graph is prepared, then blocks are run, and
 * event times count in samples from the first block run. Queue tests also cover a stalled clock, a
 * feeding thread running beside the render, and overflow.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"

using namespace deduvave;
using namespace deduvave::test;

namespace audio_graph_io_processor_test
{
using H = GraphHarness;
using IO = AudioGraphIOProcessor;

namespace
{
    // Held at namespace scope because the queue takes its clock as a plain function, which cannot
    // carry a test's local state. Only differences matter: the stall test adds 10 to it in place
    // of waiting.
    std::atomic<double> stalledSeconds { 500.0 };
    double stalledClock() noexcept { return stalledSeconds.load(); }

    /** A MIDI input node wired to a MIDI output node whose port records what it is sent. */
    struct Through
    {
        // The port's initialiser runs before this body, so the output node is handed a live sink,
        // and the wire is in place before a test prepares the graph.
        explicit Through (H& h)
            : in (h.addDevice (IO::midiInputNode, "Keys")), out (h.addDevice (IO::midiOutputNode, "Port"))
        {
            out.setMidiOutput (port);
            h.connect (in, H::midi (0), out, H::midi (0));
        }

        IO& in;
        IO& out;
        // Counted reference held by the fixture, so the recorded messages stay readable whatever
        // the node does with its own.
        juce::ReferenceCountedObjectPtr<RecordingMidiSink> port { new RecordingMidiSink() };
    };
}

TEST (AudioGraphIOProcessor, NamesDescriptionsAndMidiFlagsFollowTheKind)
{
    struct Case { int kind; const char* device; const char* name; const char* category; bool accepts, produces, effect; };
    // The last row, 42, is a kind the processor does not know: it must give an empty name and the
    // category "Other", with no MIDI either way, instead of failing.
    const Case cases[] = {
        { IO::audioInputNode,            "",  "Audio Input",                  "Audio Input",  false, false, false },
        { IO::audioOutputNode,           "",  "Audio Output",                 "Audio Output", false, false, false },
        { IO::midiInputNode,             "D", "D (in)",                       "MIDI Input",   false, true,  true  },
        { IO::midiOutputNode,            "D", "D (out)",                      "MIDI Output",  true,  false, true  },
        { IO::midiInputHostNode,         "",  "MIDI Input (from host)",       "MIDI Input",   false, true,  false },
        { IO::midiOutputHostNode,        "",  "MIDI Output (to host)",        "MIDI Output",  true,  false, true  },
        { IO::parametersInputHostNode,   "",  "Parameters Input (from host)", "Parameters",   false, false, false },
        { IO::parametersOutputHostNode,  "",  "Parameters Output (to host)",  "Parameters",   false, false, false },
        { IO::midiAggregatedInputNode,   "",  "MIDI Input (aggregated)",      "MIDI Input",   false, true,  false },
        { IO::midiAggregatedOutputNode,  "",  "MIDI Output (aggregated)",     "MIDI Output",  true,  false, true  },
        { 42,                            "",  "",                             "Other",        false, false, false },
    };

    for (auto& c : cases)
    {
        IO io (c.kind, c.device);
        EXPECT_EQ (io.getName(), c.name) << c.kind;
        EXPECT_EQ (io.acceptsMidi(), c.accepts) << c.kind;
        EXPECT_EQ (io.producesMidi(), c.produces) << c.kind;
        EXPECT_EQ (io.isMidiEffect(), c.effect) << c.kind;

        juce::PluginDescription d;
        io.fillInPluginDescription (d);
        EXPECT_EQ (d.category, c.category) << c.kind;
        EXPECT_EQ (d.pluginFormatName, "I/O");
        EXPECT_EQ (d.manufacturerName, "Deduvave");
        EXPECT_EQ (d.version, "1.5.3");
        // The id hashes the name followed by the category. Both device "D" rows have the bare name
        // "D", so it is the category that tells them apart: "DMIDI Input" against "DMIDI Output".
        EXPECT_EQ (d.uniqueId, (d.name + d.category).hashCode());
        EXPECT_EQ (d.deprecatedUid, d.uniqueId);
    }

    // The description keeps the bare device name in its name field; the "(in)" suffix that
    // getName() adds appears only in the descriptive name.
    IO in (IO::midiInputNode, "D");
    juce::PluginDescription d;
    in.fillInPluginDescription (d);
    EXPECT_EQ (d.name, "D");
    EXPECT_EQ (d.descriptiveName, "D (in)");
}

TEST (AudioGraphIOProcessor, TwoAudioOutputNodesMixIntoTheDeviceOutput)
{
    H h ({ 44100.0, 64, 0, 2 });
    auto& a = h.add<SourceBlock> (2, 0, 0);
    auto& b = h.add<SourceBlock> (2, 0, 0);
    auto& out1 = h.addDevice (IO::audioOutputNode);
    auto& out2 = h.addDevice (IO::audioOutputNode);
    // The node has its two channels before prepare is called, which the wire into channel 1 below
    // relies on.
    EXPECT_EQ (out1.getTotalNumInputChannels(), 2);
    a.setLevel (0, 0.25f);
    b.setLevel (0, 0.5f);
    b.setLevel (1, 0.5f);
    h.connect (a, 0, out1, 0);
    h.connect (b, 0, out2, 0);
    h.connect (b, 1, out2, 1);
    h.prepare();
    h.run (1);
    // Channel 0 is fed through both nodes, 0.25 + 0.5 = 0.75; a node that overwrote the device
    // buffer instead of adding would leave 0.25 or 0.5. Channel 1 gets b alone.
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.75f);
    EXPECT_FLOAT_EQ (h.output[1].back(), 0.5f);
}

TEST (AudioGraphIOProcessor, AudioInputCopiesTheDeviceChannelsAndSilencesTheRest)
{
    IO in (IO::audioInputNode);
    // No graph sets this node up, so its two output channels are given by hand, one more than the
    // device buffer below has.
    in.setPlayConfigDetails (0, 2, 44100.0, 16);
    juce::AudioBuffer<float> node (2, 16), device (1, 16);
    node.clear();
    node.applyGain (0.0f);
    for (int i = 0; i < 16; ++i)
    {
        node.setSample (0, i, 9.0f);
        node.setSample (1, i, 9.0f);   // what another node left in the slot
        device.setSample (0, i, 0.5f);
    }

    juce::MidiBuffer midi;
    in.processBlockInGraph (node, midi, IO::DeviceAudio<float> { &device, nullptr, nullptr });
    EXPECT_FLOAT_EQ (node.getSample (0, 7), 0.5f);
    // Channel 1 has no device channel to copy, so it must be cleared: left alone it would still
    // hold 9 and play another node's audio.
    EXPECT_FLOAT_EQ (node.getSample (1, 7), 0.0f);

    // Through the graph, with the device delivering one channel.
    H h ({ 44100.0, 64, 1, 1 });
    auto& inNode = h.addDevice (IO::audioInputNode);
    auto& sink = h.add<SinkBlock> (1, 0, 0);
    ASSERT_TRUE (h.connect (inNode, 0, sink, 0));
    h.input = [] (int, juce::int64) { return 0.5f; };
    h.prepare();
    h.run (2);
    EXPECT_FLOAT_EQ (sink.audio[0].back(), 0.5f);
}

TEST (AudioGraphIOProcessor, QueuedMidiComesOutOfAnInputNodeInTheNextBlock)
{
    H h ({ 48000.0, 128, 0, 2 });
    auto& in = h.addDevice (IO::midiInputNode, "Keys");
    auto& sink = h.add<SinkBlock> (0, 1, 0);
    h.connect (in, H::midi (0), sink, H::midi (0));
    h.prepare();
    // An empty block goes first, so the message queued next belongs to the second block, samples
    // 128 to 255, and the time checks can tell a running position from an offset within the block.
    h.run (1);

    H::queueMidi (in, juce::MidiMessage::noteOn (3, 61, 0.75f));
    h.run (1);

    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].message.getNoteNumber(), 61);
    EXPECT_GE (sink.midi[0][0].time, 128);
    EXPECT_LT (sink.midi[0][0].time, 256);
}

TEST (AudioGraphIOProcessor, AStallOfManyBlocksLosesNoNoteOffAndKeepsTheOrder)
{
    H h ({ 48000.0, 64, 0, 2 });
    Through t (h);
    // Set before anything is queued, so the queue sees the same clock when messages go in and when
    // they are rendered.
    t.in.getMessageQueue().setClock (&stalledClock);
    h.prepare();
    h.run (1);

    // 300 notes played while the audio stood still for ten seconds (a slow plug-in, a device
    // reset): more than one block's buffer holds, and far older than any block.
    for (int i = 0; i < 300; ++i)
    {
        // Channel and note both repeat every 128 steps: i = 0, 128 and 256 all play note 0 on
        // channel 1. A lost or swapped note-off would therefore affect a later strike of the same
        // key, which is why the check goes by position: message 2i is the note-on and 2i + 1 its
        // note-off.
        t.in.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 90));
        t.in.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1 + i % 16, i % 128));
    }
    stalledSeconds = stalledSeconds + 10.0;
    h.run (4);

    ASSERT_EQ (t.port->messages.size(), 600u);
    for (int i = 0; i < 300; ++i)
    {
        const auto& on = t.port->messages[(size_t) (2 * i)];
        const auto& off = t.port->messages[(size_t) (2 * i + 1)];
        ASSERT_TRUE (on.isNoteOn() && off.isNoteOff()) << i;
        EXPECT_EQ (on.getNoteNumber(), i % 128);
        EXPECT_EQ (off.getNoteNumber(), i % 128);
        EXPECT_EQ (off.getChannel(), 1 + i % 16);
        EXPECT_EQ (on.getTimeStamp(), 0.0) << "late messages start their block";
    }
    EXPECT_EQ (t.in.getMessageQueue().getNumRefused(), 0);
}

TEST (AudioGraphIOProcessor, MidiFedFromAnotherThreadWhileTheGraphRendersArrivesWholeInOrderWithoutAllocating)
{
    H h ({ 48000.0, 64, 0, 2 });
    Through t (h);
    h.prepare();

    // Each message carries its own index as a 14-bit wheel value, with the channel as the next
    // digit. At 6000 the index stays below 16384, so everything is on channel 1 and the last
    // message has the value 5999.
    constexpr int total = 6000;
    std::atomic<bool> fed { false };
    std::thread device ([&]
    {
        // As the device manager delivers: one message at a time on the input's own thread.
        for (int i = 0; i < total; ++i)
        {
            t.in.handleIncomingMidiMessage (nullptr, juce::MidiMessage::pitchWheel (1 + i / 16384, i % 16384));
            if (i % 50 == 0)
                std::this_thread::yield();
        }
        fed = true;
    });

    // Buffers are made before counting starts, so their own allocations are not charged to the
    // render.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer hostMidi;
    size_t allocations = 0;
    int blocks = 0;
    {
        const ScopedAllocationCounter counter;
        // The flag is read before the queue. Once it is true no more messages can come, so an
        // empty queue really means the end; asked the other way round, the last messages could
        // slip in between the two reads. The block limit keeps a stuck queue from hanging the
        // test.
        while ((! fed.load() || ! t.in.getMessageQueue().isEmpty()) && blocks < 10000000)
        {
            H::render (h.graph, buffer, hostMidi);
            ++blocks;
        }
        allocations = counter.getCount();
    }
    // Joined ahead of the assertions: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    device.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (t.in.getMessageQueue().getNumRefused(), 0);
    ASSERT_EQ (t.port->messages.size(), (size_t) total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (t.port->messages[(size_t) i].getPitchWheelValue() + 16384 * (t.port->messages[(size_t) i].getChannel() - 1), i);
}

TEST (AudioGraphIOProcessor, RefusedMessagesAreCountedOnTheNodeAndLoggedOnceAndTheRestArrive)
{
    H h ({ 48000.0, 64, 0, 2 });
    Through t (h);
    h.prepare();

    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } log;
    juce::Logger::setCurrentLogger (&log);

    const auto capacity = MidiIntake::shortMessageCapacity;
    // Nothing renders during this loop, so the queue only fills: the first messages up to its
    // capacity are taken and the last ten are refused.
    for (int i = 0; i < capacity + 10; ++i)
        t.in.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, i % 128));
    // Taken down before any assertion can return early, since the logger is a local object and the
    // global pointer would outlive it.
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_EQ (t.in.getMessageQueue().getNumRefused(), 10);
    // Said once for the run of refusals, naming the node.
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("\"Keys (in)\" refused")) << log.lines[0];

    // What was taken still arrives, in order, a block buffer's worth per block.
    t.port->messages.reserve ((size_t) capacity);
    for (int k = 0; k < 1000 && ! t.in.getMessageQueue().isEmpty(); ++k)
        h.run (1);
    ASSERT_EQ (t.port->messages.size(), (size_t) capacity);
    // The refused messages were the newest, so the survivors are the first ones sent and their
    // values still count from 0 without a gap.
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ (t.port->messages[(size_t) i].getControllerValue(), i % 128);
}

TEST (AudioGraphIOProcessor, OutputNodesSendQueuedMessagesFirstAndTheAggregatedOneSendsToEveryOutput)
{
    H h ({ 44100.0, 64, 0, 2 });
    auto& src = h.add<SourceBlock> (0, 1, 0);
    auto& aggregated = h.addDevice (IO::midiAggregatedOutputNode);
    auto& single = h.addDevice (IO::midiOutputNode, "Port");
    juce::ReferenceCountedArray<MidiOutputSink> sinks;
    // Borrowed pointers, kept only to read the recordings; they are not used after the sinks are
    // released further down.
    std::vector<RecordingMidiSink*> raw;
    for (int i = 0; i < 3; ++i)
    {
        auto* s = new RecordingMidiSink ("Out " + juce::String (i));
        sinks.add (s);
        raw.push_back (s);
    }
    aggregated.setMidiOutputs (sinks);
    h.connect (src, H::midi (0), aggregated, H::midi (0));
    h.connect (src, H::midi (0), single, H::midi (0));   // no output set: dropped silently
    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 70, 0.5f), 10);
    h.prepare();

    // Queued after the note was scheduled, yet it must come out ahead of it: queued messages go
    // before those arriving by wire.
    aggregated.queueMessageNow (juce::MidiMessage::controllerEvent (1, 7, 100));
    h.run (1);

    for (auto* s : raw)
    {
        ASSERT_EQ (s->messages.size(), 2u) << s->getName();
        EXPECT_TRUE (s->messages[0].isController());
        EXPECT_TRUE (s->messages[1].isNoteOn());
    }

    // Replacing the outputs releases the old ones off the audio thread; the node keeps sending.
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> replacement (new RecordingMidiSink());
    aggregated.setMidiOutputs ({});
    single.setMidiOutput (replacement);
    sinks.clear();
    // One block of 64 has run, so this is sample 69, five samples into the next block.
    src.scheduleMidi (0, juce::MidiMessage::noteOff (1, 70), h.samplesRun + 5);
    h.run (1);
    // Exactly one message: the note-on from the first block was dropped while this node had no
    // output, not saved up for the new one.
    ASSERT_EQ (replacement->messages.size(), 1u);
    EXPECT_TRUE (replacement->messages[0].isNoteOff());
}

TEST (AudioGraphIOProcessor, ParameterNodesHaveTwoValuePinsThatAreEmptiedEveryBlock)
{
    H h;
    auto& src = h.add<SourceBlock> (0, 0, 2);
    auto& paramsOut = h.addDevice (IO::parametersOutputHostNode);
    auto& paramsIn = h.addDevice (IO::parametersInputHostNode);
    auto& sink = h.add<SinkBlock> (0, 0, 2);
    EXPECT_TRUE (h.connect (src, H::value (0), paramsOut, H::value (0)));
    EXPECT_TRUE (h.connect (src, H::value (1), paramsOut, H::value (1)));
    // The pins are numbered 0 and 1, so a wire to value pin 2 is refused.
    EXPECT_FALSE (h.connect (src, H::value (1), paramsOut, H::value (2)));
    EXPECT_TRUE (h.connect (paramsIn, H::value (0), sink, H::value (0)));
    EXPECT_TRUE (h.connect (paramsIn, H::value (1), sink, H::value (1)));
    // This value goes into the output node only. The sink is wired to the input node, which has
    // nothing to pass on, so its lists must stay empty over both blocks.
    src.scheduleValue (0, 1.0, 3);
    h.prepare();
    h.run (2);
    EXPECT_TRUE (sink.values[0].empty());
    EXPECT_TRUE (sink.values[1].empty());
}

} // namespace audio_graph_io_processor_test
