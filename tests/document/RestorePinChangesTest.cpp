// Undo, redo and preset recall of blocks whose pins change, on a prepared graph shown on a canvas
// as the user works: a "Send" and a "Receive" of one label carry audio from the input to the
// output; the restores bring them back, take them away or change their kind, the sound follows,
// and the render sequence is rebuilt when a restore ends, not once per block whose pins change.
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "support/GraphHarness.h"
#include "engine/properties/NodeProperties.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/PresetRecall.h"

using namespace deduvave;
using namespace deduvave::test;

namespace restore_pin_changes_test
{

namespace
{
constexpr float inputLevel = 0.5f;

struct SendReceiveRig : DocumentFixture
{
    SendReceiveRig()
    {
        in = add ("Audio Input");
        send = add ("Send");
        receive = add ("Receive");
        out = add ("Audio Output");

        // Device nodes take their channels when prepared.
        prepareGraph (2, 2, 48000.0, 64);
        graph.rebuildNow();

        canvas = std::make_unique<StructurePanel> (*doc, known);
        canvas->getViewport().setSize (1280, 800);
        canvas->updateComponents (-1);
        deliverPendingMessages();

        for (auto id : { send, receive })
        {
            graph.getNodeForId (id)->setProperty (NodeProperties::displayName, "bus", true);
            graph.getNodeForId (id)->setProperty (NodeProperties::signalType, (int) audioSignal, true);
        }
        settle();

        EXPECT_TRUE (graph.addConnection ({ { in, 0 }, { send, 0 } }));
        EXPECT_TRUE (graph.addConnection ({ { receive, 0 }, { out, 0 } }));
        settle();
    }

    ~SendReceiveRig()
    {
        canvas.reset();
        deliverPendingMessages();
    }

    NodeID add (const juce::String& type)
    {
        juce::String error;
        NodeID id;
        doc->addFilterCallback (formats.createPluginInstance (blockTypeNamed (formats, type), 48000.0, 64, error), error, { 100, 100 }, id);
        EXPECT_TRUE (id.isValid()) << type;
        return id;
    }

    /** Delivers what the edits posted, the graph's rebuild included. */
    void settle()
    {
        deliverPendingMessages();
        pumpUntil ([this] { return graph.getPendingChangeCount() == 0; });
        deliverPendingMessages();
    }

    /** Runs a few callbacks of the graph as the audio thread does; whether the last one's first
        output channel carried the input. */
    bool carriesTheInput()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int callback = 0; callback < 4; ++callback)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), inputLevel, 64);
            midi.clear();
            GraphHarness::render (graph, buffer, midi);
        }

        for (int i = 0; i < 64; ++i)
            if (buffer.getSample (0, i) != inputLevel)
                return false;
        return true;
    }

    /** A pair of the kind, each with one pin of it either way. */
    bool pairHasKind (SignalType kind)
    {
        for (auto* node : graph.getNodes())
            if (auto* block = node->getInternalPlugin(); block != nullptr && node->nodeID != in && node->nodeID != out)
            {
                const auto pins = kind == audioSignal ? block->getNumAudioIns() + block->getNumAudioOuts()
                                : kind == midiSignal ? block->getNumMidiIns() + block->getNumMidiOuts()
                                                     : block->getNumValueIns() + block->getNumValueOuts();
                if (pins != 2)
                    return false;
            }
        return true;
    }

    AudioProcessorGraph& graph = doc->getGraph();
    juce::KnownPluginList known;
    std::unique_ptr<StructurePanel> canvas;
    NodeID in, send, receive, out;
};

}

TEST (RestorePinChanges, AnUndoneDeletionOfASendAndReceiveCarriesTheSoundAgain)
{
    SendReceiveRig rig;
    ASSERT_TRUE (rig.carriesTheInput()) << "the pair must carry the input before any edit";

    rig.canvas->getEdits().deleteBlocks ({ rig.send, rig.receive });
    rig.settle();
    ASSERT_EQ (rig.graph.getNumNodes(), 2);
    EXPECT_FALSE (rig.carriesTheInput());

    for (int round = 0; round < 2; ++round)
    {
        // The blocks come back as new ones, whose states give them their audio pins.
        const auto* before = rig.graph.getFloatSequence();
        ASSERT_TRUE (rig.canvas->getUndoManager().undo());
        const auto* atTheEnd = rig.graph.getFloatSequence();
        rig.settle();

        EXPECT_NE (atTheEnd, before) << "the restore ends with the rebuild";
        EXPECT_EQ (rig.graph.getNumNodes(), 4);
        EXPECT_TRUE (rig.pairHasKind (audioSignal));
        EXPECT_TRUE (rig.carriesTheInput()) << "round " << round << ": the undone deletion carries the sound again";

        ASSERT_TRUE (rig.canvas->getUndoManager().redo());
        rig.settle();
        EXPECT_EQ (rig.graph.getNumNodes(), 2);
        EXPECT_FALSE (rig.carriesTheInput()) << "round " << round;
    }
}

TEST (RestorePinChanges, ARecallThatChangesThePairsKindCarriesTheSoundOfItsKind)
{
    SendReceiveRig rig;
    PresetRecall recall (*rig.doc);
    ASSERT_TRUE (recall.savePreset ("audio", -1, false));

    for (auto id : { rig.send, rig.receive })
        rig.graph.getNodeForId (id)->setProperty (NodeProperties::signalType, (int) midiSignal, true);
    rig.settle();
    ASSERT_TRUE (rig.pairHasKind (midiSignal));
    ASSERT_FALSE (rig.carriesTheInput());
    ASSERT_TRUE (recall.savePreset ("midi", -1, false));

    struct Case { int preset; SignalType kind; bool sounds; };
    for (const auto& c : { Case { 0, audioSignal, true }, Case { 1, midiSignal, false }, Case { 0, audioSignal, true } })
    {
        const auto* before = rig.graph.getFloatSequence();
        recall.loadPreset (c.preset);
        EXPECT_NE (rig.graph.getFloatSequence(), before) << "preset " << c.preset << ": the restore ends with the rebuild";

        rig.settle();
        pumpUntil ([&] { return ! recall.isWaitingForRebuild(); });
        EXPECT_TRUE (rig.pairHasKind (c.kind)) << "preset " << c.preset;
        EXPECT_EQ (rig.carriesTheInput(), c.sounds) << "preset " << c.preset;
    }
}

} // namespace restore_pin_changes_test
