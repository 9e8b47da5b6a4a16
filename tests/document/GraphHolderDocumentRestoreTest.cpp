/*
 * Exercises restoreFromXmlPreserving, which brings a live graph into line with an XML element
 * while reusing the nodes it can. The tests open a project, change the live graph or build a
 * pooled instance, restore, then compare instances, ids, wires, properties and saved text. An
 * empty second argument stands for an undo snapshot and writes the snapshot's state into kept
 * instances; a preset's uuid selects that preset's pooled instances. Nodes are matched by uuid, so
 * the numbers in an element's uid and wires serve just to link its own entries. Window work is
 * deferred to the message loop, so tests that check it must pump messages first.
 */
#include "document/DocumentFixture.h"
#include "blocks/value/Const.h"

#include <set>

using namespace deduvave;
using namespace deduvave::test;

namespace graph_holder_document_restore_test
{

namespace
{
// The two filter numbers refer to the uid attributes inside the same element, not to live node
// ids. Restoring has to translate them, since a kept node may have a different id.
juce::String wire (int src, int srcChannel, int dst, int dstChannel)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\"/>";
}

// Gives null both for a missing node and for a processor of another type, so one check against
// null covers both.
FakeFormatInstance* pluginOf (GraphNode* node)
{
    return node != nullptr ? dynamic_cast<FakeFormatInstance*> (node->getProcessor()) : nullptr;
}

// Starts from three fake plugins chained a to b on channel 0 and b to c on channel 1. Opening the
// file creates three instances, which is the baseline for the instancesCreated counts below.
struct RestoreFixture : DocumentFixture
{
    RestoreFixture()
    {
        EXPECT_TRUE (open (*doc, writeFile ("r.ndg", "<FILTERGRAPH>" + fakeFilter ("A", 1, "a") + fakeFilter ("B", 2, "b")
                                                     + fakeFilter ("C", 3, "c") + wire (1, 0, 2, 0) + wire (2, 1, 3, 1)
                                                     + "</FILTERGRAPH>")).wasOk());
    }

    // Looks a node up with both flags off and no preset uuid. Tests that want a preset's pooled
    // instance pass true, true and the preset's uuid to the same method instead.
    GraphNode* node (const juce::String& uuid) { return doc->getGraph().getNodeForUuid (uuid, false, false, {}); }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text) { return juce::parseXML (text); }

    // Checks the ids in two directions: no two nodes share one, and looking an id up returns the
    // very node that carries it.
    void expectUniqueIds()
    {
        std::set<juce::uint32> ids;
        for (auto* n : doc->getGraph().getNodes())
        {
            // The second member of insert's result is false when the id was already in the set,
            // which is how a duplicate shows up.
            EXPECT_TRUE (ids.insert (n->nodeID.uid).second) << "duplicate node id " << n->nodeID.uid;
            EXPECT_EQ (doc->getGraph().getNodeForId (n->nodeID), n);
        }
    }
};

// Counts callbacks as they arrive. A test that reads the count without pumping messages sees just
// the synchronous notices, because JUCE's sendChangeMessage delivers later through the message
// loop.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};
}

TEST (GraphHolderDocumentRestore, ASnapshotOfTheGraphKeepsEveryInstance)
{
    RestoreFixture f;
    auto* a = pluginOf (f.node ("a"));
    auto* b = pluginOf (f.node ("b"));
    auto snapshot = f.doc->createXml();

    // Both edits come after the snapshot, so the restore has a property and a bypass flag to take
    // back on nodes it must not recreate.
    f.node ("a")->setProperty ("Note", "changed later", false);
    f.node ("b")->setBypassed (true);
    f.doc->restoreFromXmlPreserving (*snapshot, {});
    deliverPendingMessages();

    EXPECT_EQ (pluginOf (f.node ("a")), a);
    EXPECT_EQ (pluginOf (f.node ("b")), b);
    // Still the three instances made on opening; a fourth would mean a node was rebuilt instead of
    // kept.
    EXPECT_EQ (f.fake->instancesCreated, 3);
    EXPECT_FALSE (f.node ("b")->isBypassed());
    EXPECT_EQ (f.doc->getGraph().getConnections().size(), 2u);
    // Comparing the whole text also catches what has no check of its own here, such as the Note
    // set after the snapshot.
    EXPECT_EQ (f.doc->createXml()->toString(), snapshot->toString());
}

TEST (GraphHolderDocumentRestore, AnUndoneDeletionComesBackAsANewInstanceUnlessPooled)
{
    RestoreFixture f;
    auto snapshot = f.doc->createXml();
    auto* b = pluginOf (f.node ("b"));

    f.doc->getGraph().removeNode (f.node ("b")->nodeID);
    f.doc->restoreFromXmlPreserving (*snapshot, {});
    EXPECT_NE (pluginOf (f.node ("b")), nullptr);
    // Three from opening plus one for the rebuilt b. The count is the dependable sign of a new
    // instance, since a freed object's address can be used again.
    EXPECT_EQ (f.fake->instancesCreated, 4);
    juce::ignoreUnused (b);

    // Held by the shared pool: the same instance returns, with the snapshot's state.
    GraphNode::Ptr pooled (f.node ("c"));
    f.doc->getGraph().getOfflineNodes().add (pooled);
    // The local pointer and the pool both still refer to the node, so it outlives its removal from
    // the graph and can be changed on the next line.
    f.doc->getGraph().removeNode (pooled->nodeID);
    pluginOf (pooled.get())->stateText = "changed since";
    f.doc->restoreFromXmlPreserving (*snapshot, {});
    EXPECT_EQ (f.node ("c"), pooled.get());
    EXPECT_EQ (pluginOf (pooled.get())->stateText, "default");
    // Still four: c returned without a creation, and a and b were kept.
    EXPECT_EQ (f.fake->instancesCreated, 4);
}

TEST (GraphHolderDocumentRestore, BlocksLeavingTogetherAreAnnouncedOnce)
{
    // Each notice makes the title bar and the workspace look at every node: one per block
    // left a recall that removes thousands quadratic.
    DocumentFixture f;
    juce::String blocks;
    for (int i = 1; i <= 200; ++i)
        blocks << f.fakeFilter ("A", i, "u" + juce::String (i));
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("r.ndg", "<FILTERGRAPH>" + blocks + "</FILTERGRAPH>")).wasOk());
    ASSERT_EQ (f.doc->getGraph().getNumNodes(), 200);

    // The ids are collected before the restore because the nodes are gone afterwards. With u7 left
    // out, 199 of the 200 remain.
    juce::Array<NodeID> ids;
    for (auto* node : f.doc->getGraph().getNodes())
        if (node->getProperty ("uuid", juce::String()).toString() != "u7")
            ids.add (node->nodeID);

    ChangeCounter changes;
    f.doc->addChangeListener (&changes);
    // Emptied so that the comparison below sees just the ids this restore reports.
    f.doc->removedNodeIds.clear();
    f.doc->restoreFromXmlPreserving (*juce::parseXML ("<FILTERGRAPH>" + f.fakeFilter ("A", 7, "u7") + "</FILTERGRAPH>"), {});
    f.doc->removeChangeListener (&changes);

    // No messages are pumped before the listener is removed, so this one notice was sent
    // synchronously from within the restore.
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (f.doc->getGraph().getNumNodes(), 1);
    // Equal sizes together with the containment check below mean that each of the 199 distinct ids
    // was reported once, with no extras.
    ASSERT_EQ (f.doc->removedNodeIds.size(), ids.size());
    for (const auto id : ids)
        EXPECT_TRUE (f.doc->removedNodeIds.contains (id)) << id.uid;
}

TEST (GraphHolderDocumentRestore, APresetsOwnInstanceReplacesTheLiveOne)
{
    RestoreFixture f;
    auto& graph = f.doc->getGraph();
    // Differs from the live graph in two ways: b carries the state "preset b", and the wire from b
    // to c is absent.
    const auto presetElement = f.parse ("<FILTERGRAPH>" + f.fakeFilter ("A", 1, "a") + f.fakeFilter ("B", 2, "b", {}, "preset b")
                                        + f.fakeFilter ("C", 3, "c") + wire (1, 0, 2, 0) + "</FILTERGRAPH>");
    // Child index 1 is the element of b. Creating it under preset "P" beforehand gives the recall
    // an instance to swap in, and the returned pointer keeps it reachable for the comparisons
    // below.
    auto presetB = f.doc->createNodeFromXmlForNode (*presetElement->getChildElement (1), true, true, "P");
    ASSERT_NE (presetB, nullptr);
    auto* liveB = f.node ("b");
    // Copied now, because the live node leaves the graph during the recall and must not be read
    // through liveB afterwards.
    const auto liveId = liveB->nodeID;

    ChangeCounter changes;
    f.doc->addChangeListener (&changes);
    f.doc->restoreFromXmlPreserving (*presetElement, "P");

    EXPECT_TRUE (f.doc->removedNodeIds.contains (liveId));
    EXPECT_GE (changes.count, 1);   // synchronous, before the node went
    EXPECT_EQ (f.windows.count ("remove"), 1);
    EXPECT_EQ (f.node ("b"), presetB.get());
    EXPECT_EQ (pluginOf (presetB.get())->stateText, "preset b");

    // Again: the same instance comes back, its state untouched.
    pluginOf (presetB.get())->stateText = "played with";
    // Recalling a preset whose instance is already live leaves that instance's state alone,
    // whereas the empty-uuid restore further down overwrites it.
    f.doc->restoreFromXmlPreserving (*presetElement, "P");
    EXPECT_EQ (f.node ("b"), presetB.get());
    EXPECT_EQ (pluginOf (presetB.get())->stateText, "played with");

    // An undo snapshot naming it keeps that instance and gives it the snapshot's state.
    auto snapshot = f.doc->createXml();
    pluginOf (presetB.get())->stateText = "after snapshot";
    f.doc->restoreFromXmlPreserving (*snapshot, {});
    EXPECT_EQ (f.node ("b"), presetB.get());
    EXPECT_EQ (pluginOf (presetB.get())->stateText, "played with");
    // The preset's b took the place of the earlier b; had both stayed, there would be four nodes.
    EXPECT_EQ (graph.getNumNodes(), 3);
    f.doc->removeChangeListener (&changes);
}

TEST (GraphHolderDocumentRestore, FileIdsNeverCollideWithLiveNodes)
{
    RestoreFixture f;
    // Held by value so that they can be compared after the restore.
    const auto idOfA = f.node ("a")->nodeID, idOfB = f.node ("b")->nodeID;

    // The element numbers a and b the other way round, a new node claims b's number as
    // well, and the wire names the element's numbers: it must join a to b.
    const auto element = f.parse ("<FILTERGRAPH>" + f.fakeFilter ("B", 1, "b") + f.fakeFilter ("A", 2, "a")
                                  + f.fakeFilter ("N", 1, "new") + f.fakeFilter ("M", 0, "m")
                                  + wire (2, 0, 1, 0) + "</FILTERGRAPH>");
    f.doc->restoreFromXmlPreserving (*element, {});
    // Number 1 is claimed by both b and the new node, and m asks for 0, so the restore must hand
    // out fresh ids for these to stay distinct.
    f.expectUniqueIds();
    deliverPendingMessages();

    ASSERT_EQ (f.doc->getGraph().getNumNodes(), 4);
    EXPECT_EQ (f.node ("a")->nodeID, idOfA);   // kept nodes keep their identity
    EXPECT_EQ (f.node ("b")->nodeID, idOfB);
    // An id of 0 stands for no node: a later test checks createNodeFromXml's result against it to
    // tell that a node was made.
    EXPECT_NE (f.node ("m")->nodeID.uid, 0u);

    const auto wires = f.doc->getGraph().getConnections();
    ASSERT_EQ (wires.size(), 1u);
    // The wire runs from element number 2, which is a, to number 1, which b claims first and the
    // new node claims again. The first claim wins, and both ends come out as live ids.
    EXPECT_EQ (wires[0].source.nodeID, idOfA);
    EXPECT_EQ (wires[0].destination.nodeID, idOfB);

    // Later allocations stay clear of every id.
    NodeID added;
    // The id given to the new node comes back through the last argument.
    f.doc->addFilterCallback (std::make_unique<FakeFormatInstance> (f.fake->describe ("Z"), f.fake->instancesAlive), {}, {}, added);
    f.expectUniqueIds();
    EXPECT_NE (f.doc->getGraph().getNodeForId (added), nullptr);
}

TEST (GraphHolderDocumentRestore, ElementsWithoutUuidKeepTheirNodes)
{
    RestoreFixture f;
    // X has no uuid and Y repeats the one A already uses. Neither may be dropped or merged into a,
    // so three nodes are expected.
    const auto element = f.parse ("<FILTERGRAPH>" + f.fakeFilter ("A", 1, "a") + f.fakeFilter ("X", 7, {})
                                  + f.fakeFilter ("Y", 8, "a") + "</FILTERGRAPH>");
    f.doc->restoreFromXmlPreserving (*element, {});

    auto& graph = f.doc->getGraph();
    ASSERT_EQ (graph.getNumNodes(), 3);
    juce::StringArray uuids;
    for (auto* n : graph.getNodes())
        uuids.add (n->getProperty ("uuid").toString());

    // The first element with a uuid keeps it. The other two get generated ones, which are 32
    // characters long, the length of a juce::Uuid written as plain hex.
    EXPECT_EQ (uuids[0], "a");
    EXPECT_EQ (uuids[1].length(), 32);
    EXPECT_EQ (uuids[2].length(), 32);
    EXPECT_NE (uuids[1], uuids[2]);
}

TEST (GraphHolderDocumentRestore, RootAttributes)
{
    RestoreFixture f;
    // A non-zero value, so that keeping it can be told apart from resetting it to 0.
    f.doc->properties.set ("orientation", 1);
    // With no attributes at all, orientation keeps its earlier value, while windowBounds reads as
    // four zeros, bpm as 120 and processing as enabled.
    f.doc->restoreFromXmlPreserving (*f.parse ("<FILTERGRAPH/>"), {});
    EXPECT_EQ (f.doc->getGraph().getNumNodes(), 0);
    EXPECT_TRUE (f.doc->isProcessingEnabled());
    EXPECT_EQ ((int) f.doc->properties["orientation"], 1);
    EXPECT_EQ (f.doc->properties["windowBounds"].toString(), "0 0 0 0");
    EXPECT_EQ ((double) f.doc->properties["bpm"], 120.0);

    // Attributes that are present do take effect, including an orientation of 0, which must not be
    // mistaken for a missing one.
    f.doc->restoreFromXmlPreserving (*f.parse ("<FILTERGRAPH processingEnabled=\"0\" orientation=\"0\" windowBounds=\"1 2 3 4\"/>"), {});
    EXPECT_FALSE (f.doc->isProcessingEnabled());
    EXPECT_EQ ((int) f.doc->properties["orientation"], 0);
    EXPECT_EQ (f.doc->properties["windowBounds"].toString(), "1 2 3 4");
}

TEST (GraphHolderDocumentRestore, DeferredWindowStepOpensClosesAndSkipsNodesThatLeft)
{
    RestoreFixture f;
    // Drops the calls recorded while the project was opened, so the indexes below start at this
    // restore.
    f.windows.calls.clear();
    // One case per node: a asks for a window to be closed, b for its normal window to open, and c
    // for a generic window but leaves before its turn.
    const auto element = f.parse ("<FILTERGRAPH>"
                                  + f.fakeFilter ("A", 1, "a", "uiopen_Programs=\"0\"")
                                  + f.fakeFilter ("B", 2, "b", "uiopen_Normal=\"1\"")
                                  + f.fakeFilter ("C", 3, "c", "uiopen_Generic=\"1\"") + "</FILTERGRAPH>");
    f.doc->restoreFromXmlPreserving (*element, {});
    EXPECT_TRUE (f.windows.calls.empty());   // nothing before the message loop runs

    f.doc->getGraph().removeNode (f.node ("c")->nodeID);   // leaves before its step runs
    EXPECT_TRUE (pumpUntil ([&] { return f.windows.calls.size() >= 2; })) << f.windows.calls.size();
    deliverPendingMessages();   // the step of the node that left has had its turn too

    // Exactly two calls, in the order of the elements: the close for node 1, then the open for
    // node 2. A third would mean the step for c ran although its node had left.
    ASSERT_EQ (f.windows.calls.size(), 2u);
    EXPECT_EQ (f.windows.calls[0].what, "closeNormalOrGeneric");
    EXPECT_EQ (f.windows.calls[0].node, 1u);
    EXPECT_EQ (f.windows.calls[1].what, "open");
    EXPECT_EQ (f.windows.calls[1].node, 2u);
    EXPECT_EQ (f.windows.calls[1].type, (int) Normal);

    auto* window = f.windows.windows.getLast();
    EXPECT_EQ (window->getPosition(), juce::Point<int>()) << "no stored place: the window keeps the one it opened at";
    EXPECT_EQ (window->getWidth(), 300);   // no stored size: the window keeps its own
}

//==============================================================================
namespace
{
// Builds the text of a STATE element: the settings XML is wrapped in JUCE's binary form and then
// written with MemoryBlock's own base64 variant, which ordinary base64 tools do not read.
juce::String constantState (int value)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<PLUGINSETTINGSConstant><PROPERTIES Value=\"" + juce::String (value)
                                                             + "\"/></PLUGINSETTINGSConstant>"), bytes);
    return bytes.toBase64Encoding();
}

/** A Constant as a project file may hold it: its value only in its "STATE". */
juce::String constantFilter (int uid, int value)
{
    // The uuid is the same "k" for every uid, so elements from the project, a preset or a snapshot
    // all match the same block even when their numbers differ.
    return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"k\" xAsInt=\"40\" yAsInt=\"50\">"
           "<PLUGIN name=\"Constant\" format=\"Internal\" category=\"\" manufacturer=\"Deduvave\" version=\"1.5.3\""
           " file=\"Constant\" uid=\"0\" isInstrument=\"0\"/>"
           "<STATE>" + constantState (value) + "</STATE></FILTER>";
}

// The live block holds 3 under uid 1, and the preset "p7" holds 7 for the same uuid under uid 12.
// The distinct values show which source a restore took its settings from.
struct ConstantProject : DocumentFixture
{
    ConstantProject()
    {
        const auto text = "<FILTERGRAPH>" + constantFilter (1, 3)
                        + "<FilterPresets><FilterPreset FilterPresetName=\"seven\" Uuid=\"p7\">"
                          "<FILTERGRAPH>" + constantFilter (12, 7) + "</FILTERGRAPH></FilterPreset></FilterPresets>"
                          "</FILTERGRAPH>";
        EXPECT_TRUE (open (*doc, writeFile ("constant.ndg", text)).wasOk());
    }

    GraphNode* constant() { return doc->getGraph().getNodeForUuid ("k", false, false, {}); }

    // Returns -1 when the node is missing or is not a Const, a value none of these tests stores.
    static double valueOf (GraphNode* node)
    {
        auto* c = node != nullptr ? dynamic_cast<Const*> (node->getProcessor()) : nullptr;
        return c != nullptr ? c->getValue() : -1.0;
    }

    /** The value the project holds after a save, read back by opening it again. */
    double valueAfterSaveAndReopen()
    {
        // A fresh name per call keeps one save from reading or overwriting another's file.
        const auto file = folder.getChildFile ("saved-" + juce::Uuid().toString() + ".ndg");
        EXPECT_TRUE (doc->saveDocument (file).wasOk());
        // Opening in a second document makes the value come from the file, not from the graph
        // still in memory.
        auto reopened = makeDocument();
        EXPECT_TRUE (open (*reopened, file).wasOk());
        return valueOf (reopened->getGraph().getNodeForUuid ("k", false, false, {}));
    }
};
}

TEST (GraphHolderDocumentRestore, ABlockWhoseSettingsLiveInItsStateKeepsThem)
{
    // Three ways to the same result: a recall with no pooled instance, an undo onto the live node,
    // and a recall that finds an instance made beforehand.
    enum class Path { presetRecall, undo, presetPool };

    for (auto path : { Path::presetRecall, Path::undo, Path::presetPool })
    {
        // A new project on each pass, so no pooled instance or edited value carries over from the
        // previous path.
        ConstantProject f;
        ASSERT_EQ (ConstantProject::valueOf (f.constant()), 3.0);
        auto* kept = f.constant()->getProcessor();
        // Sets the live value to 9, so an untouched block (9), the project's own state (3) and the
        // wanted state (7) all give different results.
        f.constant()->setProperty ("Value", 9, true);   // the user plays with it
        ASSERT_EQ (ConstantProject::valueOf (f.constant()), 9.0);

        const auto& preset = *f.doc->presets.elements[0];

        if (path == Path::undo)
        {
            // A snapshot written by hand: the same node under another "uid".
            f.doc->restoreFromXmlPreserving (*juce::parseXML ("<FILTERGRAPH>" + constantFilter (12, 7) + "</FILTERGRAPH>"), {});
            EXPECT_EQ (f.constant()->getProcessor(), kept);
        }
        else
        {
            if (path == Path::presetPool)
            {
                // Makes the preset's instance ahead of the recall, which is what sets this path
                // apart from a plain recall.
                ASSERT_NE (f.doc->createNodeFromXml (*preset.graphXml.getChildByName ("FILTER"), true, true, preset.uuid).uid, 0u);
            }

            f.doc->restoreFromXmlPreserving (preset.graphXml, preset.uuid);

            if (path == Path::presetPool)
            {
                EXPECT_EQ (f.constant(), f.doc->getGraph().getNodeForUuid ("k", true, true, preset.uuid));
            }
        }

        const auto name = "path " + std::to_string ((int) path);
        auto* node = f.constant();
        ASSERT_NE (node, nullptr) << name;
        EXPECT_EQ (ConstantProject::valueOf (node), 7.0) << name;
        // The property and the processor's value must agree; if just one were restored, the block
        // would play one value and show another.
        EXPECT_EQ ((double) node->getProperty ("Value", {}), 7.0) << name;
        EXPECT_EQ (node->getProperty ("xAsInt", {}).toString(), juce::String ("40")) << name;
        // The uid property follows the node's actual id, not the 12 written in the element.
        EXPECT_EQ (node->getProperty ("uid", {}).toString(), juce::String (node->nodeID.uid)) << name;
        EXPECT_EQ (f.valueAfterSaveAndReopen(), 7.0) << name;
    }
}

TEST (GraphHolderDocumentRestore, APooledInstanceTakesTheNodePropertiesOfThePresetsElement)
{
    // The preset's element as a project file holds it: the block's note, label, colour and pin
    // note are written on it beside the block's state.
    const auto presetFilter = constantFilter (12, 7).replace ("<FILTER uid=\"12\"",
        "<FILTER uid=\"12\" Note=\"from the preset\" displayName=\"Seven\" dominantColour=\"ff112233\""
        " OutPin.0.Note=\"pin note\"");
    const auto text = "<FILTERGRAPH>" + constantFilter (1, 3)
                    + "<FilterPresets><FilterPreset FilterPresetName=\"seven\" Uuid=\"p7\">"
                      "<FILTERGRAPH>" + presetFilter + "</FILTERGRAPH></FilterPreset></FilterPresets></FILTERGRAPH>";
    // The fixture has already opened its own project; the open below replaces it in the same
    // document with the one whose preset carries the notes.
    ConstantProject f;
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("notes.ndg", text)).wasOk());
    const auto& preset = *f.doc->presets.elements[0];
    ASSERT_NE (f.doc->createNodeFromXml (*preset.graphXml.getChildByName ("FILTER"), true, true, preset.uuid).uid, 0u);

    // A null fromPreset marks a key the preset's element lacks, which must therefore be absent
    // after a recall.
    struct Key { const char* name; const char* fromPreset; };
    const Key keys[] {
        { "Note", "from the preset" },
        { "displayName", "Seven" },
        { "dominantColour", "ff112233" },
        { "OutPin.0.Note", "pin note" },
        { "OutPin.0.Label", nullptr },   // not on the element: gone
    };

    // The second pass is the stricter one: by then all five keys read "edited", so four must be
    // written back from the element and OutPin.0.Label must be removed.
    for (int recall = 0; recall < 2; ++recall)
    {
        f.doc->restoreFromXmlPreserving (preset.graphXml, preset.uuid);
        auto* node = f.constant();
        ASSERT_EQ (node, f.doc->getGraph().getNodeForUuid ("k", true, true, preset.uuid)) << "the pooled instance";

        for (const auto& k : keys)
        {
            const auto value = node->getProperty (k.name, {});
            if (k.fromPreset == nullptr)
            {
                EXPECT_TRUE (value.isVoid()) << k.name << " on recall " << recall << ": " << value.toString();
            }
            else
                EXPECT_EQ (value.toString(), juce::String (k.fromPreset)) << k.name << " on recall " << recall;
        }

        // The user writes over them all between two recalls.
        for (const auto& k : keys)
            node->setProperty (k.name, "edited", true);
    }

    // The loop edited the five listed keys but not Value, so the 7 from the preset's state must
    // have survived both recalls.
    EXPECT_EQ (ConstantProject::valueOf (f.constant()), 7.0) << "the pooled block keeps its own settings";
}

} // namespace graph_holder_document_restore_test
