/*
 * Drives a hosted plug-in's graph node and checks how value events become parameter and program
 * changes, how such changes come back as events, and how bypass, suspension, properties and
 * preparation behave. PluginRig wires source, plug-in and sink over two value pins, pin 0 carrying
 * an index and pin 1 its value, and prepares the graph; a test then schedules events or changes
 * the plug-in, runs one block and reads the result. The sink keeps what earlier blocks left, so a
 * test that wants one block's reports notes the size before running. The later tests need device
 * nodes, a plan or subscribers, and build their own harness.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/graph/RenderSequenceBuilder.h"
#include "support/GraphHarness.h"
#include "support/MessagePump.h"
#include "inspector/NodeInspectorRows.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/PropertyMonitor.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;

namespace
{
    struct PluginRig
    {
        // Eight parameters put the valid indices at 0 to 7. The program count is left open because
        // the program test needs two different limits. The graph is prepared last, once the wires
        // are made.
        explicit PluginRig (int numPrograms = 4)
            : src (h.add<SourceBlock> (0, 0, 2)),
              plugin (h.add<FakeHostedPlugin> (8, numPrograms, 2)),
              sink (h.add<SinkBlock> (0, 0, 2))
        {
            h.connect (src, H::value (0), plugin, H::value (0));
            h.connect (src, H::value (1), plugin, H::value (1));
            h.connect (plugin, H::value (0), sink, H::value (0));
            h.connect (plugin, H::value (1), sink, H::value (1));
            h.prepare();
        }

        /** The (index, value, time) pairs the plug-in reported during the last block run. */
        std::vector<std::tuple<double, double, double>> lastReports (size_t from)
        {
            // The sink stores absolute times. samplesRun already lies past the block when this is
            // called, so samplesRun - blockSize is where that block began, and the result counts
            // from 0 within it. Pass a size noted just before a single run: reports of older
            // blocks would come out with negative times.
            std::vector<std::tuple<double, double, double>> r;
            for (size_t k = from; k < sink.values[0].size(); ++k)
                r.emplace_back (sink.values[0][k].value, sink.values[1][k].value, sink.values[0][k].time - (double) (h.samplesRun - h.options.blockSize));
            return r;
        }

        // Must stay above the three references: members are initialised in the order they are
        // declared, and each reference comes from a call on h.
        H h;
        SourceBlock& src;
        FakeHostedPlugin& plugin;
        SinkBlock& sink;
    };

    using Report = std::tuple<double, double, double>;
}

TEST (HostedPluginNode, ReportsParameterAndProgramChangesInPairs)
{
    PluginRig rig;
    // Index -1 marks the program. The two reports of the first block are expected one sample
    // apart, the parameter at 0 and the program at 1.
    rig.plugin.parameter (6)->setValueNotifyingHost (0.75f);
    rig.h.run (1);
    // The first block reports every parameter that is not 0, then the program.
    EXPECT_EQ (rig.lastReports (0), (std::vector<Report> { { 6.0, 0.75, 0.0 }, { -1.0, 0.0, 1.0 } }));

    rig.plugin.parameter (3)->setValueNotifyingHost (0.25f);
    auto seen = rig.sink.values[0].size();
    rig.h.run (1);
    EXPECT_EQ (rig.lastReports (seen), (std::vector<Report> { { 3.0, 0.25, 0.0 } }));

    rig.plugin.parameter (3)->setValueNotifyingHost (0.5f);
    rig.plugin.setCurrentProgram (2);
    seen = rig.sink.values[0].size();
    rig.h.run (1);
    EXPECT_EQ (rig.lastReports (seen), (std::vector<Report> { { 3.0, 0.5, 0.0 }, { -1.0, 2.0, 1.0 } }));
    // The value outputs light up: pins 1 and 2, after the plug-in's MIDI pin 0.
    EXPECT_EQ (rig.h.nodeOf (rig.plugin).getPinActivity (1, false), 100.0);
    EXPECT_EQ (rig.h.nodeOf (rig.plugin).getPinActivity (2, false), 100.0);

    seen = rig.sink.values[0].size();
    rig.h.run (1);
    EXPECT_EQ (rig.sink.values[0].size(), seen);   // nothing changed, nothing reported
}

TEST (HostedPluginNode, ValuePinsSetParametersByIndexWithValuesLimited)
{
    PluginRig rig;
    const auto t0 = rig.h.samplesRun;
    // Values pair with indices by their order, not by their times: (5, 0.3), then (7, 0.8), then
    // 1.7 with no index left, which goes to the last index, 7, and is limited to 1. Paired by
    // time, the 0.8 at sample 4 would have landed on parameter 5, which must keep 0.3.
    rig.src.scheduleValue (0, 5.0, (double) t0);
    rig.src.scheduleValue (0, 7.0, (double) t0 + 10);
    rig.src.scheduleValue (1, 0.3, (double) t0);
    rig.src.scheduleValue (1, 0.8, (double) t0 + 4);
    rig.src.scheduleValue (1, 1.7, (double) t0 + 12);
    rig.h.run (1);
    EXPECT_FLOAT_EQ (rig.plugin.parameter (5)->get(), 0.3f);
    EXPECT_FLOAT_EQ (rig.plugin.parameter (7)->get(), 1.0f);

    // Without index events, the last index given applies.
    rig.src.scheduleValue (1, 0.4, (double) rig.h.samplesRun + 2);
    rig.h.run (1);
    EXPECT_FLOAT_EQ (rig.plugin.parameter (7)->get(), 0.4f);

    // An index beyond the parameters is limited to the last one.
    rig.src.scheduleValue (0, 99.0, (double) rig.h.samplesRun);
    rig.src.scheduleValue (1, 0.6, (double) rig.h.samplesRun);
    rig.h.run (1);
    EXPECT_FLOAT_EQ (rig.plugin.parameter (7)->get(), 0.6f);
}

TEST (HostedPluginNode, IndexMinusOneSelectsTheProgramWithinRange)
{
    for (auto [programs, expected] : { std::pair<int, int> { 4, 3 }, { 2, 1 } })
    {
        PluginRig rig (programs);
        // Programs count from 0, so the limit is the count less one: 3.9 must end at 3 with four
        // programs and at 1 with two.
        rig.src.scheduleValue (0, -1.0, (double) rig.h.samplesRun);
        rig.src.scheduleValue (1, 3.9, (double) rig.h.samplesRun);
        rig.h.run (1);
        EXPECT_EQ (rig.plugin.getCurrentProgram(), expected) << programs << " programs";
    }
}

TEST (HostedPluginNode, UnwiredValuePinsGetClearedSlots)
{
    H h;
    auto& plugin = h.add<FakeHostedPlugin>();
    h.prepare();
    const auto plan = RenderSequenceBuilder::build (h.graph.getNodes());
    // The plug-in is the graph's one node, so the first step must be its own. Its two value inputs
    // have no wires; without a clear, events left in a reused slot would be taken as parameter
    // changes.
    ASSERT_EQ (plan.processes.size(), 1u);
    const auto& step = plan.processes[0];
    ASSERT_EQ (plan.valueSlotsOf (step).size(), 2);
    for (auto slot : plan.valueSlotsOf (step))
        EXPECT_TRUE (std::any_of (plan.ops.begin(), plan.ops.end(), [slot] (auto& op)
                                  { return op.kind == RenderPlan::OpKind::clearValue && op.a == slot; }));
    (void) plugin;
}

TEST (HostedPluginNode, BypassUsesTheBypassParameterAndSuspensionSilences)
{
    H h ({ 44100.0, 32, 2, 2 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& plugin = h.add<FakeHostedPlugin> (2, 1, 2, 0, true);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    h.connect (in, 0, plugin, 0);
    h.connect (plugin, 0, out, 0);
    plugin.gain = 2.0f;
    h.input = [] (int, juce::int64) { return 0.25f; };
    h.prepare();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);

    h.nodeOf (plugin).setBypassed (true);
    EXPECT_FLOAT_EQ (plugin.getBypassParameter()->getValue(), 1.0f);
    h.run (1);
    // Bypassed, the plug-in is still called, through its bypass path, and the input comes out
    // without the gain of 2: 0.25 instead of 0.5.
    EXPECT_EQ (plugin.bypassedRuns, 1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.25f);

    h.nodeOf (plugin).setBypassed (false);
    // Bypass is lifted first, so the silence below can only come from the suspension; a bypassed
    // plug-in would give 0.25. The waiting MIDI must be dropped as well, or it would sound late
    // once processing resumes.
    plugin.suspendProcessing (true);
    juce::MidiBuffer inbound;
    inbound.addEvent (juce::MidiMessage::noteOn (1, 1, 0.5f), 0);
    h.nodeOf (plugin).setInboundMidi (inbound);
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.0f);
    EXPECT_TRUE (h.nodeOf (plugin).getInboundMidiCopy().isEmpty());
}

TEST (HostedPluginNode, NodePropertiesAndPreparation)
{
    struct Subscriber : WithProperties
    {
        void setProperty (const juce::String&, const juce::var&, bool) override {}
        juce::var getProperty (const juce::String&, const juce::var& d) override { return d; }
        void onPropertySet (const juce::String& n, const juce::var& v) override { seen.add (n + "=" + v.toString()); }
        juce::StringArray seen;
    };

    H h;
    auto& plugin = h.add<FakeHostedPlugin>();
    auto& block = h.add<PassBlock>();
    auto& pluginNode = h.nodeOf (plugin);
    Subscriber first, second;
    pluginNode.addPropertySubscriber (&first);
    pluginNode.addPropertySubscriber (&second);

    pluginNode.setProperty ("displayName", "Verb");
    EXPECT_EQ (pluginNode.getProperty ("displayName").toString(), "Verb");
    EXPECT_TRUE (first.seen.isEmpty());   // posted
    h.settle();
    EXPECT_EQ (first.seen, juce::StringArray ("displayName=Verb"));
    EXPECT_EQ (second.seen, juce::StringArray ("displayName=Verb"));

    h.nodeOf (block).setProperty ("displayName", "Mine");
    EXPECT_EQ (block.getProperty ("displayName").toString(), "Mine");
    EXPECT_TRUE (h.nodeOf (block).getProperties().contains ("displayName"));

    h.prepare();
    // h.prepare() has prepared the plug-in already. This direct call must not reach its prepare
    // again, hence the count of 1.
    h.nodeOf (plugin).prepare (44100.0, 256, &h.graph, juce::AudioProcessor::doublePrecision);
    EXPECT_EQ (plugin.prepareCount, 1);
    EXPECT_FALSE (plugin.isUsingDoublePrecision());   // it does not support double precision
    // The subscribers are destroyed before the harness, being declared after it, so the node must
    // let go of their addresses here.
    pluginNode.removePropertySubscriber (&first);
    pluginNode.removePropertySubscriber (&second);
}

TEST (HostedPluginNode, InspectorRowsInOrder)
{
    H h;
    auto& plugin = h.add<FakeHostedPlugin>();
    PropertyListBuilder rows;
    NodeInspectorRows::create (rows, h.nodeOf (plugin));

    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    EXPECT_EQ (names, juce::StringArray ({ "Name | ID", "Label", "Note", "X", "Y", "Width", "Height", "Refused" }));
}

// A block's node reaches the block's own properties: one store, each change handled once (the
// block hears of every change made through its node, even a quiet one), and what is bound to the
// node itself (its rows, its attached values) follows each change, made through the node or by
// the block itself, from any thread.
TEST (HostedPluginNode, ABlocksNodeHandlesEachChangeOnceThroughTheBlock)
{
    struct HeardBlock : PassBlock
    {
        void onPropertySet (const juce::String& name, const juce::var& value) override
        {
            // The suffix makes the exact comparison at the end fail if the block hears of a change
            // on another thread.
            heard.add (name + "=" + value.toString() + (juce::MessageManager::existsAndIsCurrentThread() ? "" : " off the message thread"));
        }
        juce::StringArray heard;
    };

    struct NodeRow : juce::PropertyComponent, PropertyMonitor
    {
        NodeRow (WithProperties* t, const juce::String& n) : juce::PropertyComponent (n), PropertyMonitor (t, n) {}
        bool shouldBeRefreshed() override { return true; }
        void refresh() override { ++refreshes; }
        int refreshes = 0;
    };

    H h;
    auto& block = h.add<HeardBlock>();
    auto& node = h.nodeOf (block);
    EXPECT_EQ (&node.getPropertyStore(), static_cast<ProcessorWithProperties*> (&block));

    juce::Value attached;
    node.attachVar ("Note", attached);
    PropertyListBuilder rows;
    auto* row = new NodeRow (&node, "Note");
    rows.add (row);
    node.init (rows.getMonitors());

    // The two counts are running totals, not per step, so the repeated text keeps both at 2.
    struct Step { const char* what; std::function<void()> change; const char* note; int heard, refreshes; };
    // In the last step the message thread sits in join() while the other thread sets the property,
    // so setProperty must not wait for the message thread.
    const Step steps[] {
        { "a quiet change through the node", [&] { node.setProperty ("Note", "a", false); }, "a", 1, 1 },
        { "a change by the block itself",    [&] { block.setProperty ("Note", "b"); },        "b", 2, 2 },
        { "the same text again",             [&] { node.setProperty ("Note", "b"); },         "b", 2, 2 },
        { "a change from another thread",    [&] { std::thread ([&] { node.setProperty ("Note", "c"); }).join(); }, "c", 3, 3 },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_TRUE (test::pumpUntil ([&] { return attached.toString() == step.note; })) << step.what;
        // Once the attached value has arrived, the rest of the queue is delivered too, so that a
        // second notice of the same change would be counted.
        test::deliverPendingMessages();
        EXPECT_EQ (node.getProperty ("Note").toString(), step.note) << step.what;
        EXPECT_EQ (block.heard.size(), step.heard) << step.what << ": " << block.heard.joinIntoString (", ");
        EXPECT_EQ (row->refreshes, step.refreshes) << step.what;
    }

    EXPECT_EQ (block.heard, juce::StringArray ({ "Note=a", "Note=b", "Note=c" }));
    // The attached value is destroyed before the harness and its node, so the tie is cut first.
    node.detachVar ("Note");
}
