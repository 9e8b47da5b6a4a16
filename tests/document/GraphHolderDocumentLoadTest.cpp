/*
 * Loads projects with clashing, missing or malformed parts and checks the graph that comes out of
 * them. Filters become nodes, wires are joined once the nodes exist, and ids or uuids that clash
 * are replaced while the references to them follow. Plug-ins come from the fixture's fake format,
 * whose count of instances shows what was really loaded, and whose text state shows what was
 * restored. Nodes are looked up by uuid, since ids may change on the way in. Live nodes and the
 * offline ones made for presets are kept apart, and the lookup's flags say which are meant.
 */
#include "document/DocumentFixture.h"
#include "engine/properties/NodeProperties.h"

#include <set>

using namespace deduvave;
using namespace deduvave::test;

namespace graph_holder_document_load_test
{

namespace
{
// Leaves out the XML header; a project opens without it.
juce::String project (const juce::String& body, const juce::String& rootAttributes = {})
{
    return "<FILTERGRAPH " + rootAttributes + ">" + body + "</FILTERGRAPH>";
}

// Gives only the two ends of a wire, which is all that loading needs.
juce::String wire (int src, int srcChannel, int dst, int dstChannel)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\"/>";
}

// Both flags false ask for a node of the live graph. The offline ones are asked for with true, and
// those owned by a preset also with that preset's uuid.
GraphNode* nodeWithUuid (GraphHolderDocument& doc, const juce::String& uuid)
{
    return doc.getGraph().getNodeForUuid (uuid, false, false, {});
}

// The node must exist and hold one of the fake plug-ins: neither the node nor the result of the
// cast is checked.
juce::String stateOf (GraphNode* node)
{
    return dynamic_cast<FakeFormatInstance*> (node->getProcessor())->stateText;
}
}

TEST (GraphHolderDocumentLoad, WiresAreReadAfterAllNodesAndFollowTheFileIds)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // Three things are tried at once: a wire standing before its nodes, an id used twice, and a
    // wire to an id that no node has. The first and the last but one must connect; the wire to 77
    // is dropped.
    ASSERT_TRUE (f.open (doc, f.writeFile ("w.ndg", project (
        wire (5, 0, 9, 0)                                   // before the nodes
        + f.fakeFilter ("A", 5, "ua") + f.fakeFilter ("B", 9, "ub")
        + f.fakeFilter ("C", 5, "uc")                       // a second uid 5
        + wire (5, 1, 9, 1) + wire (5, 0, 77, 0)))).wasOk()); // 77 names no node

    auto& graph = doc.getGraph();
    ASSERT_EQ (graph.getNumNodes(), 3);
    EXPECT_EQ (nodeWithUuid (doc, "ua")->nodeID.uid, 5u);
    // The second node with id 5 can't keep it and gets 10, one past the highest id in the file.
    EXPECT_EQ (nodeWithUuid (doc, "uc")->nodeID.uid, 10u);

    const auto wires = graph.getConnections();
    ASSERT_EQ (wires.size(), 2u);
    // Both wires must stay with A. Had the ids been matched by the last node to claim them, they
    // would start at C's 10.
    for (const auto& c : wires)
    {
        EXPECT_EQ (c.source.nodeID.uid, 5u);   // the first node that had the id
        EXPECT_EQ (c.destination.nodeID.uid, 9u);
    }
}

TEST (GraphHolderDocumentLoad, DuplicateUuidsAreMadeUnique)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // A, B and E share one uuid, D and F another, and C has none. A and D come first and keep
    // theirs; the other four need new ones.
    ASSERT_TRUE (f.open (doc, f.writeFile ("u.ndg", project (
        f.fakeFilter ("A", 1, "same") + f.fakeFilter ("B", 2, "same") + f.fakeFilter ("C", 3, {})
        + f.fakeFilter ("D", 4, "other") + f.fakeFilter ("E", 5, "same") + f.fakeFilter ("F", 6, "other")))).wasOk());

    // The open itself leaves them unique, in the file's order: the first keeps its uuid.
    EXPECT_EQ (nodeWithUuid (doc, "same")->getProcessor()->getName(), "A");
    EXPECT_EQ (nodeWithUuid (doc, "other")->getProcessor()->getName(), "D");
    std::set<juce::String> afterOpen;
    for (auto* node : doc.getGraph().getNodes())
        afterOpen.insert (node->getProperty (NodeProperties::uuid, juce::String()).toString());
    // A set drops repeats, so a size of 6 for six nodes means no two share a uuid.
    EXPECT_EQ (afterOpen.size(), 6u);

    // The uuids come back in the order of the nodes, so index 0 is A and index 3 is D. Running the
    // check again must leave those two as they were.
    const auto uuids = doc.checkAndFixUuids();
    ASSERT_EQ (uuids.size(), 6);
    EXPECT_EQ (uuids[0], "same");
    EXPECT_NE (uuids[1], "same");
    EXPECT_EQ (uuids[2].length(), 32);   // a node without one gets a fresh uuid
    EXPECT_NE (uuids[1], uuids[2]);
    EXPECT_EQ (uuids[3], "other");
    EXPECT_EQ (std::set<juce::String> (uuids.begin(), uuids.end()).size(), 6u);
}

TEST (GraphHolderDocumentLoad, MacroMembersFollowAMacroWhoseIdWasTaken)
{
    // A block without an id takes the next free one, which the file gives a later block: that
    // block gets another id, and the blocks inside it follow it; others keep their parents.
    DocumentFixture f;
    auto& doc = *f.doc;
    // A has id 0 and is given 1, so the macro that the file calls 1 has to move. B names 1 as its
    // parent and must follow the macro, not end up inside A, which now holds that number.
    ASSERT_TRUE (f.open (doc, f.writeFile ("m.ndg", project (
        f.fakeFilter ("A", 0, "ua") + DocumentFixture::blockFilter (1, "um", "Macro", "Macro", {})
        + DocumentFixture::blockFilter (7, "un", "Macro", "Macro", {})
        + f.fakeFilter ("B", 3, "ub", "parentMacro=\"1\"") + f.fakeFilter ("C", 4, "uc", "parentMacro=\"7\"")
        + f.fakeFilter ("D", 5, "ud", "parentMacro=\"0\"") + f.fakeFilter ("E", 6, "ue", "parentMacro=\"99\"")))).wasOk());

    auto* macro = nodeWithUuid (doc, "um");
    ASSERT_NE (macro, nullptr);
    // Without this clash the test would pass without exercising the renumbering.
    ASSERT_NE (macro->nodeID.uid, 1u) << "the file's id 1 was meant to be taken";

    // Compares as text, so it doesn't matter whether the property holds a number or a string.
    const auto parentOf = [&doc] (const char* uuid)
    {
        return nodeWithUuid (doc, uuid)->getProperty (NodeProperties::parentMacro, juce::var()).toString();
    };
    EXPECT_EQ (parentOf ("ub"), juce::String (macro->nodeID.uid));
    EXPECT_EQ (parentOf ("uc"), "7");
    EXPECT_EQ (parentOf ("ud"), "0");
    EXPECT_EQ (parentOf ("ue"), "0");    // no such block: at the top level, where the canvas shows it
}

TEST (GraphHolderDocumentLoad, RootAttributesAndProperties)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    doc.properties.set ("orientation", 1);

    // Node A gives its position twice, and the relative one wins over xAsInt="7": 0.5 * 1000 = 500
    // and 0.3333 * 1000 = 333.3, kept as 333.
    ASSERT_TRUE (f.open (doc, f.writeFile ("p.ndg", project (
        f.fakeFilter ("A", 1, "a", "x=\"0.5\" y=\"0.3333\" xAsInt=\"7\" Custom=\"keep me\"")
        + f.fakeFilter ("B", 2, "b", "xAsInt=\"12.5\" bypassed=\"1\" compactView=\"yes\" displayName=\"Bee\""),
        "processingEnabled=\"0\" BPM=\"98.5\" timeSigN=\"7\" timeSigD=\"8\" panelWidth=\"1000\" panelHeight=\"1000\""))).wasOk());

    EXPECT_FALSE (doc.isProcessingEnabled());
    EXPECT_EQ ((double) doc.properties["bpm"], 98.5);
    EXPECT_EQ ((int) doc.properties["timeSigN"], 7);
    EXPECT_EQ ((int) doc.properties["timeSigD"], 8);
    EXPECT_EQ ((int) doc.properties["orientation"], 1);   // kept: the file has none
    // The file says nothing about the window, so its bounds come out as four zeros.
    EXPECT_EQ (doc.properties["windowBounds"].toString(), "0 0 0 0");

    auto* a = nodeWithUuid (doc, "a");
    auto* b = nodeWithUuid (doc, "b");
    EXPECT_EQ (doc.getNodePosition (a->nodeID), juce::Point<int> (500, 333));
    EXPECT_EQ (a->getProperty ("Custom").toString(), "keep me");
    // B has no relative position, so xAsInt is used, and its 12.5 is read as 12.
    EXPECT_EQ (doc.getNodePosition (b->nodeID).x, 12);
    EXPECT_TRUE (b->isBypassed());
    // Text such as "yes" counts as true when the property is read as a bool.
    EXPECT_TRUE ((bool) b->getProperty ("compactView"));
    EXPECT_EQ (b->getProperty ("displayName").toString(), "Bee");

    auto written = doc.createXml();
    auto* first = written->getChildByName ("FILTER");
    // An attribute the loader has no use for is kept as a property of the node and written back,
    // so opening and saving doesn't lose it.
    EXPECT_EQ (first->getStringAttribute ("Custom"), "keep me");
    EXPECT_FALSE (first->hasAttribute ("x"));
    EXPECT_EQ (written->getStringAttribute ("processingEnabled"), "0");
}

TEST (GraphHolderDocumentLoad, TempoOutsideTheTransportsRange)
{
    // What the title bar shows is what the player plays.
    const std::pair<const char*, double> cases[] { { "1e300", 400.0 }, { "400.5", 400.0 }, { "400", 400.0 }, { "nan", 120.0 },
                                                   { "-inf", 120.0 }, { "0.5", 120.0 }, { "1", 1.0 }, { "abc", 120.0 } };
    // The two ends are treated differently: above 400 the tempo is cut to 400, but below 1 it
    // falls back to 120, so 0.5 isn't raised to 1. Text that is no number, "nan" and "-inf" give
    // 120 too.
    for (const auto& [text, expected] : cases)
    {
        // A new document for each tempo, so a value left by the case before can't make this one
        // pass.
        DocumentFixture f;
        ASSERT_TRUE (f.open (*f.doc, f.writeFile ("p.ndg", project ({}, "BPM=\"" + juce::String (text) + "\""))).wasOk()) << text;
        EXPECT_EQ ((double) f.doc->properties["bpm"], expected) << text;
    }
}

TEST (GraphHolderDocumentLoad, WindowsMarkedOpenReopenAsTheirNodeIsMade)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    ASSERT_TRUE (f.open (doc, f.writeFile ("win.ndg", project (
        f.fakeFilter ("A", 1, "a", "uiopen_Generic=\"1\" uiLastX_Generic=\"40\" uiopen_Normal=\"0\"")
        + f.fakeFilter ("B", 2, "b", "uiopen_IO=\"1\"")))).wasOk());

    // Keeps only the calls that open a window, as pairs of node id and window type in the order
    // they were made. The whole list is compared, so opening the window marked uiopen_Normal="0"
    // would fail the test.
    std::vector<std::pair<juce::uint32, int>> opened;
    for (const auto& c : f.windows.calls)
        if (c.what == "open")
            opened.emplace_back (c.node, c.type);

    EXPECT_EQ (opened, (std::vector<std::pair<juce::uint32, int>> { { 1u, Generic }, { 2u, IO } }));
    EXPECT_EQ (f.windows.calls.front().what, "closeAll");   // windows of the old project go first
    EXPECT_EQ ((int) nodeWithUuid (doc, "a")->getProperty ("uiLastX_Generic"), 40);
}

TEST (GraphHolderDocumentLoad, NodesThatCannotBeMadeAreLeftOutAndReported)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // The description is one the fake format would gladly load; only its path lies outside the
    // plug-in folder, so nothing else can be the reason for leaving it out.
    auto elsewhere = f.fake->describe ("Evil");
    elsewhere.fileOrIdentifier = "/tmp/somewhere/else/Evil.fake";
    // The header has to go, since an XML declaration isn't allowed in the middle of a document.
    const auto evilFilter = "<FILTER uid=\"4\" uuid=\"evil\">"
                          + elsewhere.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
                          + "</FILTER>";

    // Of six filters only A and L can become nodes. Both wires have one end at a filter that is
    // never made, so neither is kept. The file as a whole still opens.
    ASSERT_TRUE (f.open (doc, f.writeFile ("bad.ndg", project (
        f.fakeFilter ("A", 1, "a")
        + f.fakeFilter ("Broken", 2, "broken")
        + "<FILTER uid=\"3\" uuid=\"noplugin\"/>"
        + evilFilter
        + "<FILTER uid=\"5\" uuid=\"unknownformat\"><PLUGIN name=\"X\" format=\"NoSuchFormat\" file=\"x\" uid=\"1\"/></FILTER>"
        + f.fakeFilter ("L", 6, "layout", {}, {}).replace ("</FILTER>",
              "<LAYOUT><INPUTS><BUS index=\"-3\" layout=\"L R\"/></INPUTS><OUTPUTS/></LAYOUT></FILTER>")
        + wire (1, 0, 2, 0) + wire (4, 0, 1, 0)))).wasOk());

    auto& graph = doc.getGraph();
    ASSERT_EQ (graph.getNumNodes(), 2);   // A and the node whose layout was refused
    EXPECT_EQ (graph.getConnections().size(), 0u);
    // The fake format refuses "Broken" before counting it, so the two are A and L. "Evil" would
    // load and make it three.
    EXPECT_EQ (f.fake->instancesCreated, 2);   // the plug-in outside the standard folder was never loaded
    // The refused layout costs the node nothing: it stays in the graph with the one input bus it
    // was made with.
    EXPECT_EQ (graph.getNodeForUuid ("layout", false, false, {})->getProcessor()->getBusCount (true), 1);

    const auto problems = doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("Missing plug-in: Evil (/tmp/somewhere/else/Evil.fake)")) << problems;
    EXPECT_TRUE (problems.contains ("Couldn't create Broken: The fake plug-in refuses to load")) << problems;
    EXPECT_TRUE (problems.contains ("Missing plug-in: X")) << problems;
    EXPECT_TRUE (problems.contains ("Bus layout refused")) << problems;
}

TEST (GraphHolderDocumentLoad, StateIsRestoredAndHostileStateTextIsIgnored)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // JUCE writes a block as its size, a dot and the data. The broken ones have a negative size, a
    // size of two thousand million for two characters, and no dot at all; those plug-ins must keep
    // the text they start with.
    ASSERT_TRUE (f.open (doc, f.writeFile ("s.ndg", project (
        f.fakeFilter ("A", 1, "a", {}, "saved state")
        + f.fakeFilter ("B", 2, "b").replace ("</FILTER>", "<STATE>-5.abc</STATE></FILTER>")
        + f.fakeFilter ("C", 3, "c").replace ("</FILTER>", "<STATE>2000000000.ab</STATE></FILTER>")
        + f.fakeFilter ("D", 4, "d").replace ("</FILTER>", "<STATE>no dot here</STATE></FILTER>")))).wasOk());

    EXPECT_EQ (stateOf (nodeWithUuid (doc, "a")), "saved state");
    for (auto* uuid : { "b", "c", "d" })
        EXPECT_EQ (stateOf (nodeWithUuid (doc, uuid)), "default") << uuid;
}

TEST (GraphHolderDocumentLoad, OfflineNodes)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    auto noUuid = juce::parseXML (f.fakeFilter ("A", 0, {}, {}, "preset state"));
    auto withUuid = juce::parseXML (f.fakeFilter ("B", 0, "bb", {}, "preset state"));

    // Offline but not owned by a preset: the node is shared, so it gets neither the state in the
    // XML nor a uuid of its own.
    auto shared = doc.createNodeFromXmlForNode (*noUuid, true, false, "P");
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (doc.createNodeFromXml (*noUuid, true, false, "P").uid, 0u);   // made, but its id is the file's 0
    EXPECT_EQ (shared->getProperty ("uuid").toString(), "");
    EXPECT_EQ (stateOf (shared.get()), "default");
    EXPECT_TRUE (doc.getGraph().getOfflineNodes().contains (shared.get()));

    // With the second flag the node belongs to preset "P" alone, so it can take that preset's
    // state at once and is found only under the preset's uuid.
    auto owned = doc.createNodeFromXmlForNode (*withUuid, true, true, "P");
    ASSERT_NE (owned, nullptr);
    EXPECT_EQ (stateOf (owned.get()), "preset state");
    EXPECT_EQ (doc.getGraph().getNodeForUuid ("bb", true, true, "P"), owned.get());
    // Both nodes made so far are offline, and neither counts as part of the live graph.
    EXPECT_EQ (doc.getGraph().getNumNodes(), 0);

    // A live node does need a uuid, so the same XML now yields a fresh one of 32 characters.
    auto live = doc.createNodeFromXmlForNode (*noUuid, false, false, {});
    EXPECT_EQ (live->getProperty ("uuid").toString().length(), 32);
}

TEST (GraphHolderDocumentLoad, PresetsPreloadTheirHostedPlugins)
{
    DocumentFixture f;
    auto& doc = *f.doc;

    const auto preset = [&] (const juce::String& name, const juce::String& uuid, bool preload, bool statePreload,
                             const juce::String& filters)
    {
        return "<FilterPreset FilterPresetName=\"" + name + "\" WithPreload=\"" + (preload ? "1" : "0")
             + "\" WithStatePreload=\"" + (statePreload ? "1" : "0") + "\" Uuid=\"" + uuid + "\"><FILTERGRAPH>"
             + filters + "</FILTERGRAPH></FilterPreset>";
    };

    // P1 names a node the project already has and reuses it; P2 preloads its state and needs an
    // instance of its own; P3 and P4 share one "extra"; P5 asks for no preloading. That makes 1 +
    // 0 + 1 + 1 + 0 = 3 instances.
    ASSERT_TRUE (f.open (doc, f.writeFile ("presets.ndg", project (
        f.fakeFilter ("Live", 1, "live", {}, "project state")
        + "<FilterPresets>"
        + preset ("reuse", "P1", true, false, f.fakeFilter ("Live", 1, "live", {}, "p1 state"))
        + preset ("own", "P2", true, true, f.fakeFilter ("Live", 1, "live", {}, "p2 state"))
        + preset ("sharedA", "P3", true, false, f.fakeFilter ("Extra", 2, "extra"))
        + preset ("sharedB", "P4", true, false, f.fakeFilter ("Extra", 2, "extra"))
        + preset ("lazy", "P5", false, false, f.fakeFilter ("Lazy", 3, "lazy"))
        + "<FilterPreset FilterPresetName=\"empty\"/>"
        + "</FilterPresets>"))).wasOk());

    auto& graph = doc.getGraph();
    EXPECT_EQ (doc.presets.elements.size(), 5);   // the one without a graph is skipped
    EXPECT_EQ (f.fake->instancesCreated, 3);      // the project's, P2's own, one shared "extra"

    auto* live = nodeWithUuid (doc, "live");
    // Asking the shared pool for "live" gives the live node itself, not a copy.
    EXPECT_EQ (graph.getNodeForUuid ("live", true, false, {}), live);   // reused through the shared pool
    auto* p2 = graph.getNodeForUuid ("live", true, true, "P2");
    ASSERT_NE (p2, nullptr);
    EXPECT_NE (p2, live);
    EXPECT_EQ (stateOf (p2), "p2 state");
    // Preloading must not touch what is playing: neither P1's nor P2's state may reach the live
    // node.
    EXPECT_EQ (stateOf (live), "project state");
    EXPECT_NE (graph.getNodeForUuid ("extra", true, false, {}), nullptr);
    EXPECT_EQ (graph.getNodeForUuid ("lazy", true, false, {}), nullptr);
    EXPECT_EQ (doc.presets.elements[1]->uuid, "P2");
    EXPECT_TRUE (doc.presets.elements[1]->withStatePreload);
}

TEST (GraphHolderDocumentLoad, DeviceNodesAreMadeByTheDeviceFormatAndOnlyOncePerDevice)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // As the device format describes its nodes: the descriptive name is the processor's name.
    const auto device = [] (int uid, const char* name, const char* format, const char* category)
    {
        const juce::String suffix = juce::String (category).startsWith ("MIDI Output") ? " (out)" : " (in)";
        // The aggregated input stands for no single device and goes without the "(in)" or "(out)"
        // that the others carry.
        const auto descriptive = juce::String (name).contains ("aggregated") ? juce::String (name) : name + suffix;
        return "<FILTER uid=\"" + juce::String (uid) + "\"><PLUGIN name=\"" + name + "\" descriptiveName=\"" + descriptive
             + "\" format=\"" + format + "\" category=\"" + category + "\" file=\"\" uid=\"0\"/></FILTER>";
    };

    // Of five filters three remain. The two "Keys" count as the same device although their formats
    // differ, because "Internal" with a device category is read as "I/O". "Params" has no such
    // category and makes no node.
    ASSERT_TRUE (f.open (doc, f.writeFile ("devices.ndg", project (
        device (1, "Keys", "Internal", "MIDI Input")          // an older file: read as "I/O"
        + device (2, "Keys", "I/O", "MIDI Input")             // the same device again: left out
        + device (3, "Synth", "I/O", "MIDI Output")
        + device (4, "Params", "Internal", "Parameters Input")   // not a device category
        + device (5, "MIDI Input (aggregated)", "I/O", "MIDI Input")))).wasOk());

    juce::StringArray names;
    for (auto* node : doc.getGraph().getNodes())
        names.add (node->getProcessor()->getName());

    // The whole list is compared in the file's order, so a node too many would show as clearly as
    // a missing one.
    EXPECT_EQ (names, juce::StringArray ({ "Keys (in)", "Synth (out)", "MIDI Input (aggregated)" })) << names.joinIntoString (", ");
}

} // namespace graph_holder_document_load_test
