/*
 * Drives the bus configuration window through its real controls and checks what reaches the
 * processor, the graph's wires and the listener for bus changes. WiredRig puts a test processor
 * between two wires, so a bus change shows up as lost wires and a recorded node id. The later
 * tests follow the processor's life around the window: opening it suspends and releases the
 * processor, closing it prepares and resumes it, with or without a graph. Tests that click or open
 * plugin windows skip when there is no display.
 */
#include "ui/windows/PluginWindowRig.h"
#include "document/BusTestProcessor.h"
#include "ui/windows/FilterIOConfigurationWindow.h"
#include "support/GraphHarness.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
using Panel = FilterIOConfigurationWindow::InputOutputConfig;

FilterIOConfigurationWindow& busWindowOf (PluginWindow& window)
{
    // The window must have been opened with the IO type, as that is what makes its content the bus
    // editor.
    return *dynamic_cast<FilterIOConfigurationWindow*> (window.getContentComponent());
}

int wiresOf (AudioProcessorGraph& graph, GraphNode& node)
{
    // Wires into the node and out of it both count, so the two made by WiredRig give 2.
    std::vector<GraphConnection> wires;
    graph.getNodeConnections (node, wires);
    return (int) wires.size();
}

/** A node of the test processor wired in and out of a second one. */
struct WiredRig : PluginWindowRig
{
    WiredRig (bool changeable = true)
    {
        auto [n, p] = addProcessor (std::make_unique<EditorTestProcessor> (juce::StringArray { "A" }, false, changeable));
        node = n;
        processor = p;
        other = addProcessor (std::make_unique<EditorTestProcessor>()).first;
        auto& graph = f.doc->getGraph();
        // One wire enters the node and one leaves it, so a change that dropped only one side's
        // wires would leave a count of 1 instead of 0.
        EXPECT_TRUE (graph.addConnection ({ { other->nodeID, 0 }, { node->nodeID, 0 } }));
        EXPECT_TRUE (graph.addConnection ({ { node->nodeID, 1 }, { other->nodeID, 1 } }));
        // Ids are appended on each call, repeats included, so the array's size is the number of
        // notifications. The callback holds this rig's address, so the rig must stay where it was
        // built.
        windows->onBusesChanged = [this] (NodeID id) { changedNodes.add (id.uid); };
    }

    FilterIOConfigurationWindow& open()
    {
        window = windows->getOrCreatePluginWindow (*node, IO);
        return busWindowOf (*window);
    }

    int wires()
    {
        // Messages still queued are delivered first, so that changes arriving through the message
        // loop are in the count.
        deliverPendingMessages();
        return wiresOf (f.doc->getGraph(), *node);
    }

    // None of these pointers owns what it points to; `window` stays null until open() is called.
    GraphNode* node = nullptr;
    GraphNode* other = nullptr;
    EditorTestProcessor* processor = nullptr;
    PluginWindow* window = nullptr;
    juce::Array<juce::uint32> changedNodes;
};
}

TEST (FilterIOConfigurationWindow, ShowsAPanelForEachSideThatHasOrCanAddABus)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The two sides are judged separately: a side without a bus still gets a panel if one can be
    // added. One panel gives a height of 200, two give 360.
    struct Case { const char* name; BusTestProcessor::BusesProperties buses; bool changeable; bool inputs, outputs; int height; };
    const Case cases[] = {
        { "stereo effect, buses fixed", BusTestProcessor::stereoInOut(), false, true, true, 360 },
        { "no inputs, none to add", BusTestProcessor::outputOnly(), false, false, true, 200 },
        { "no inputs, can add one", BusTestProcessor::outputOnly(), true, true, true, 360 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BusTestProcessor processor (c.buses, c.changeable);
        FilterIOConfigurationWindow editor (processor);
        EXPECT_EQ (editor.getWidth(), 400);
        EXPECT_EQ (editor.getHeight(), c.height);
        ASSERT_EQ (editor.getInputsPanel() != nullptr, c.inputs);
        ASSERT_EQ (editor.getOutputsPanel() != nullptr, c.outputs);

        for (auto* panel : { editor.getInputsPanel(), editor.getOutputsPanel() })
        {
            // In the last case the input panel exists but has no bus yet, so there is no box, name
            // or layout to check.
            if (panel == nullptr || processor.getBusCount (panel->isInputSide()) == 0)
                continue;

            auto& boxes = panel->getBusSelector();
            ASSERT_NE (boxes.getButtonForColumn (1), nullptr);
            // Boxes are numbered from 1 and buses from 0, so box 1 stands for bus 0.
            EXPECT_TRUE (boxes.getButtonForColumn (1)->getToggleState());
            EXPECT_EQ (boxes.getButtonForColumn (NumberedBoxes::plusId)->isEnabled(), c.changeable);
            EXPECT_EQ (boxes.getButtonForColumn (NumberedBoxes::minusId)->isEnabled(), c.changeable);
            EXPECT_EQ (panel->getBusName().getText(), processor.getBus (panel->isInputSide(), 0)->getName());

            // Channel counts 1 to 35, as the bus supports them, by their names.
            auto& choice = panel->getLayoutChoice();
            EXPECT_EQ (choice.getItemText (0), "Mono");
            EXPECT_EQ (choice.getItemText (1), "Stereo");
            // An item's id is its channel count, while its index starts at 0: Stereo is item 1
            // with id 2, the id expected as selected below.
            EXPECT_EQ (choice.getItemId (choice.getNumItems() - 1), 35);
            EXPECT_EQ (choice.getSelectedId(), 2);
        }
    }
}

TEST (FilterIOConfigurationWindow, EveryChangeReachesTheProcessorAndCostsTheNodeItsWires)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    WiredRig rig;
    auto& editor = rig.open();
    auto& inputs = *editor.getInputsPanel();
    auto& outputs = *editor.getOutputsPanel();
    ASSERT_EQ (rig.wires(), 2);

    // "-" with a single bus changes nothing, wires included.
    UserInput::clickCentre (*inputs.getBusSelector().getButtonForColumn (NumberedBoxes::minusId));
    // EditorTestProcessor would let its last bus go, so the count of 1 depends on the window's own
    // refusal.
    EXPECT_EQ (rig.processor->getBusCount (true), 1);
    EXPECT_EQ (rig.wires(), 2);
    EXPECT_TRUE (rig.changedNodes.isEmpty());

    // "+" adds a bus, and the node loses its wires and gets its pins rebuilt.
    UserInput::clickCentre (*inputs.getBusSelector().getButtonForColumn (NumberedBoxes::plusId));
    EXPECT_EQ (rig.processor->getBusCount (true), 2);
    EXPECT_EQ (rig.wires(), 0);
    // A single entry shows both that "+" notified once and that the refused "-" before it did not
    // notify at all.
    EXPECT_EQ (rig.changedNodes, juce::Array<juce::uint32> (rig.node->nodeID.uid));
    ASSERT_NE (inputs.getBusSelector().getButtonForColumn (2), nullptr);

    // Bus 2 picked by its button; switched off by the toggle.
    UserInput::clickCentre (*inputs.getBusSelector().getButtonForColumn (2));
    EXPECT_EQ (inputs.getSelectedBus(), 1);
    EXPECT_EQ (inputs.getBusName().getText(), rig.processor->getBus (true, 1)->getName());
    // Adding the bus cost the node its wires, so a new one is needed to show that switching a bus
    // off costs them too.
    ASSERT_TRUE (rig.f.doc->getGraph().addConnection ({ { rig.other->nodeID, 0 }, { rig.node->nodeID, 0 } }));
    UserInput::clickCentre (inputs.getEnableToggle());
    EXPECT_FALSE (rig.processor->getBus (true, 1)->isEnabled());
    EXPECT_FALSE (inputs.getEnableToggle().getToggleState());
    EXPECT_EQ (rig.wires(), 0);
    // One notification for "+" and one for the toggle; picking bus 2 changed only the selection.
    EXPECT_EQ (rig.changedNodes.size(), 2);

    // A layout chosen for a disabled bus is the one it gets when enabled; it stays disabled.
    inputs.getLayoutChoice().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (rig.processor->getBus (true, 1)->isEnabled());
    // The added bus began as mono, so 4 channels can only come from the choice just made, kept for
    // later while the bus is off.
    EXPECT_EQ (rig.processor->getBus (true, 1)->getLastEnabledLayout().size(), 4);
    UserInput::clickCentre (inputs.getEnableToggle());
    EXPECT_EQ (rig.processor->getBus (true, 1)->getCurrentLayout().size(), 4);

    // The output side's layout choice changes the main output.
    outputs.getLayoutChoice().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.processor->getMainBusNumOutputChannels(), 1);

    // "-" removes the last bus and keeps the selection within the buses left.
    UserInput::clickCentre (*inputs.getBusSelector().getButtonForColumn (NumberedBoxes::minusId));
    EXPECT_EQ (rig.processor->getBusCount (true), 1);
    // Bus 1 was selected and has just been removed, so the selection falls back to bus 0, shown by
    // box 1.
    EXPECT_EQ (inputs.getSelectedBus(), 0);
    EXPECT_TRUE (inputs.getBusSelector().getButtonForColumn (1)->getToggleState());
}

TEST (FilterIOConfigurationWindow, ARefusedChangeLeavesTheProcessorAsItWas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    WiredRig rig (false);   // buses fixed, never disabled
    auto& inputs = *rig.open().getInputsPanel();
    EXPECT_FALSE (inputs.getEnableToggle().isEnabled()) << "a bus that cannot be disabled";

    // The toggle is switched on by force so that the click gets through. This tests the refusal
    // itself: the processor rejects a layout with a disabled bus, and the toggle has to return to
    // the bus's real state.
    inputs.getEnableToggle().setEnabled (true);
    UserInput::clickCentre (inputs.getEnableToggle());
    EXPECT_TRUE (inputs.getEnableToggle().getToggleState()) << "springs back";
    EXPECT_TRUE (rig.processor->getBus (true, 0)->isEnabled());

    // "+" is off: a click on it neither adds a bus nor costs the node its wires.
    UserInput::clickCentre (*inputs.getBusSelector().getButtonForColumn (NumberedBoxes::plusId));
    EXPECT_EQ (rig.processor->getBusCount (true), 1);
    EXPECT_EQ (rig.wires(), 2);
}

TEST (FilterIOConfigurationWindow, StopsTheProcessorWhileOpenAndAlwaysPreparesAndResumesItAfter)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // `make` adds the node to the rig it is handed, so each case runs in a fresh rig with its own
    // graph.
    struct Case { const char* name; std::function<GraphNode& (PluginWindowRig&)> make; };
    std::vector<Case> cases {
        { "test processor", [] (PluginWindowRig& r) -> GraphNode& { return *r.addProcessor (std::make_unique<EditorTestProcessor>()).first; } },
        { "block", [] (PluginWindowRig& r) -> GraphNode& { return r.addBlock ("Gain"); } },
        { "hosted fake", [] (PluginWindowRig& r) -> GraphNode& { return r.addFake ("Hosted"); } },
    };

    // Used only to find out which plugins are installed; the cases load them again into their own
    // rigs, and a missing plugin just leaves its case out.
    PluginWindowRig probe;
    if (probe.zamPlugin ("ZamComp"))
        cases.push_back ({ "zam-plugins VST3", [] (PluginWindowRig& r) -> GraphNode& { return r.add (*r.zamPlugin ("ZamComp")); } });
    if (probe.zamLv2Plugin ("ZamComp"))
        cases.push_back ({ "zam-plugins LV2", [] (PluginWindowRig& r) -> GraphNode& { return r.add (*r.zamLv2Plugin ("ZamComp")); } });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginWindowRig rig;
        auto& node = c.make (rig);
        auto& graph = rig.f.prepareGraph (2, 2, 44100.0, 128);
        // The node has to be prepared before the window opens, or the check that opening releases
        // it would prove nothing.
        graph.rebuildNow();
        auto* processor = node.getProcessor();
        ASSERT_TRUE (node.isPrepared());

        auto* window = rig.windows->getOrCreatePluginWindow (node, IO);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (processor->isSuspended());
        EXPECT_FALSE (node.isPrepared());

        // A rebuild while it is open prepares it; the next change stops it again.
        graph.rebuildNow();
        auto& outputs = *busWindowOf (*window).getOutputsPanel();
        // Picks a count that differs from the current one (2 becomes 1, anything else but 1 also
        // becomes 1, and 1 becomes 2), because a ComboBox sends no notification when the same id
        // is set again. The synchronous notification applies the change before the next line.
        outputs.getLayoutChoice().setSelectedId (outputs.getLayoutChoice().getSelectedId() == 1 ? 2 : 1, juce::sendNotificationSync);
        EXPECT_TRUE (processor->isSuspended());

        UserInput::clickCentre (*window->getCloseButton());
        EXPECT_FALSE (processor->isSuspended());
        EXPECT_TRUE (node.isPrepared());
        // The rate and block size are those given to prepareGraph() above, so the processor comes
        // back ready for the graph it sits in.
        EXPECT_EQ (processor->getSampleRate(), 44100.0);
        EXPECT_EQ (processor->getBlockSize(), 128);

        // The graph runs it again at its new channel count.
        deliverPendingMessages();
        graph.rebuildNow();
        juce::AudioBuffer<float> audio (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
            GraphHarness::render (graph, audio, midi);

        if (auto* test = dynamic_cast<EditorTestProcessor*> (processor))
        {
            // Nothing was rendered before this loop, so 4 means that each of the four blocks
            // reached the processor. Plugins and built-in blocks keep no such counter and only
            // have to get through the rendering.
            EXPECT_EQ (test->processed, 4);
        }

        graph.releaseResources();
    }
}

TEST (FilterIOConfigurationWindow, WithoutAGraphTheProcessorStillResumesAtItsLastRate)
{
    EditorTestProcessor processor;
    // Stores the rate and block size in the processor, since this class's prepareToPlay() only
    // counts the call and notes the rate. With no graph to ask, the stored values are what the
    // window can go back to.
    processor.setRateAndBufferSizeDetails (96000.0, 64);
    processor.prepareToPlay (96000.0, 64);
    {
        // The inner scope ends the editor's life before the checks that follow, as its destruction
        // is what prepares and resumes the processor.
        FilterIOConfigurationWindow editor (processor);
        EXPECT_TRUE (processor.isSuspended());
        EXPECT_EQ (processor.releases, 1);
    }
    EXPECT_FALSE (processor.isSuspended());
    // One call was made by this test and one by the closing editor.
    EXPECT_EQ (processor.prepares, 2);
    EXPECT_EQ (processor.preparedRate, 96000.0);
}
