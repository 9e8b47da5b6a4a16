#include "ui/structure/EditsFixture.h"
#include "blocks/macro/Macro.h"
#include "engine/graph/MacroPins.h"

using namespace deduvave;
using namespace deduvave::test;

using ID = NodeID;

namespace
{
int hiddenLinks (EditsFixture& f, ID from, ID to)
{
    f.project();
    int n = 0;
    for (const auto& c : f.graph().getConnections())
        n += c.hidden && c.source.nodeID == from && c.destination.nodeID == to ? 1 : 0;
    return n;
}

juce::Array<ID> idsOf (EditsFixture& f)
{
    juce::Array<ID> ids;
    for (auto* n : f.graph().getNodes())
        ids.add (n->nodeID);
    return ids;
}
}

TEST (StructureMacro, MakeAndDissolveRoundTrip)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 100, 100 });
    const auto b = f.add ("MIDI Transposer Up", { 300, 200 });
    const auto c = f.add ("MIDI Transposer Up", { 500, 100 });
    const auto send = f.add ("Send", { 100, 400 });
    const auto receive = f.add ("Receive", { 500, 400 });
    f.wire (a, b);
    f.wire (b, c);

    // Send and Receive joined by a hidden link under the name the first one got.
    EXPECT_EQ (f.node (send)->getProperty ("displayName").toString(), "Tp");
    EXPECT_EQ (f.node (receive)->getProperty ("displayName").toString(), "Tp");
    const auto kind = (int) f.node (send)->getProperty ("SignalType");
    EXPECT_EQ (hiddenLinks (f, send, receive), 1);

    const auto blocks = idsOf (f);
    const auto steps = f.undo.getUndoDescriptions().size();

    f.select ({ a, b, send }, { EditsFixture::midiWire (b, c) });
    f.edits.toggleMacro();
    f.project();

    const auto macro = f.edits.getSelection().nodes.getFirst();
    ASSERT_NE (f.node (macro), nullptr);
    EXPECT_TRUE (ClipboardXml::isMacro (f.node (macro)));
    EXPECT_FALSE (blocks.contains (macro));
    EXPECT_EQ (f.doc->getNodePosition (macro), juce::Point<int> (200, 250));
    EXPECT_EQ (f.parentOf (macro), ID());

    for (auto id : { a, b, send })
        EXPECT_EQ (f.parentOf (id), macro) << id.uid;

    EXPECT_EQ (f.parentOf (c), ID());
    EXPECT_EQ (f.parentOf (receive), ID());
    EXPECT_TRUE (f.wired (a, midiSignal, b, midiSignal));
    EXPECT_FALSE (f.wired (b, midiSignal, c, midiSignal));   // crossed the macro's edge: removed
    EXPECT_EQ (hiddenLinks (f, send, receive), 1);
    EXPECT_EQ (f.undo.getUndoDescriptions().size(), steps + 1);

    // dissolve: the blocks come back to the top level, the Macro block goes
    f.edits.toggleMacro();
    f.project();
    EXPECT_EQ (idsOf (f), blocks);
    for (auto id : blocks)
        EXPECT_EQ (f.parentOf (id), ID()) << id.uid;
    EXPECT_EQ (f.edits.getSelection().nodes, juce::Array<ID> ({ a, b, send }));
    EXPECT_TRUE (f.wired (a, midiSignal, b, midiSignal));
    EXPECT_EQ (hiddenLinks (f, send, receive), 1);
    EXPECT_EQ ((int) f.node (send)->getProperty ("SignalType"), kind);
    EXPECT_EQ (f.undo.getUndoDescriptions().size(), steps + 2);
}

TEST (StructureMacro, PortsGiveTheMacroPinsAndGoOrMoveWhenItIsDissolved)
{
    EditsFixture f;
    const auto source = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto a = f.add ("MIDI Transposer Up", { 100, 100 });
    const auto outer = f.makeMacro ({ a });

    f.edits.showLevel (outer);
    const auto port = f.add ("Macro Input (MIDI)", { 0, 0 });
    EXPECT_EQ (f.parentOf (port), outer);
    EXPECT_EQ (dynamic_cast<Macro*> (f.node (outer)->getProcessor())->getPinCounts().midiIns, 1);

    // a wire drawn on the Macro block's pin really ends on the port block
    auto end = MacroPins::endFor (f.graph(), outer, midiSignal, true);
    ASSERT_TRUE (end.has_value());
    f.edits.addConnection (GraphConnection ({ source, midiSignal }, *end));
    ASSERT_TRUE (f.wired (source, midiSignal, end->nodeID, end->channelIndex));

    // a macro inside the macro, holding the port: dissolving it moves the port one level up
    f.select ({ port });
    f.edits.toggleMacro();   // inside a macro level: dissolves that macro, whatever is selected
    EXPECT_EQ (f.edits.getCurrentMacro(), ID());
    EXPECT_EQ (f.node (outer), nullptr);
    EXPECT_EQ (f.node (port), nullptr);                        // port blocks never reach the top
    EXPECT_FALSE (f.wired (source, midiSignal, end->nodeID, end->channelIndex));
    EXPECT_EQ (f.parentOf (a), ID());

    f.undo.undo();
    f.project();
    ASSERT_NE (f.node (port), nullptr);
    EXPECT_TRUE (f.wired (source, midiSignal, port, end->channelIndex));

    EXPECT_EQ (f.parentOf (port), outer);

    // nested: make a macro of the outer macro (with another block: a Macro block alone would be
    // dissolved), then dissolve the outer one from inside the new one
    const auto top = f.makeMacro ({ outer, source });
    ASSERT_TRUE (top.isValid());
    f.edits.showLevel (outer);
    f.select ({ a });
    f.edits.toggleMacro();
    f.project();
    EXPECT_EQ (f.edits.getCurrentMacro(), top);
    EXPECT_EQ (f.parentOf (port), top);
    EXPECT_EQ (f.parentOf (a), top);
}

TEST (StructureMacro, EmptySelectionAndFailedMacroChangeNothing)
{
    EditsFixture f;
    f.edits.toggleMacro();
    EXPECT_FALSE (f.undo.canUndo());

    // A document whose formats cannot make a Macro block: the command stops after the report.
    juce::AudioPluginFormatManager hostedOnly;
    auto* fake = new FakeHostedFormat (f.folder.getChildFile ("plugins"));
    hostedOnly.addFormat (fake);
    GraphHolderDocument doc (hostedOnly, nullptr, f.settings);
    juce::StringArray alerts;
    doc.showAlert = [&] (const juce::String& title, const juce::String& message) { alerts.add (title + ": " + message); };
    ASSERT_TRUE (f.open (doc, f.writeFile ("two.ndg", "<FILTERGRAPH>" + f.fakeFilter ("A", 1, "a") + f.fakeFilter ("B", 2, "b")
                                                      + "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\"/>"
                                                      + "</FILTERGRAPH>")).wasOk());
    juce::UndoManager undo;
    StructureEdits edits (doc, undo);
    const auto before = doc.createXml()->toString();

    const StructureEdits::Selection selection { { ID (1), ID (2) }, {} };
    edits.setSelection (selection);
    edits.toggleMacro();
    deliverPendingMessages();

    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("Couldn't create filter")) << alerts[0];
    EXPECT_EQ (doc.createXml()->toString(), before);
    EXPECT_EQ (edits.getSelection().nodes, selection.nodes);
    EXPECT_FALSE (undo.canUndo());
}

TEST (StructureMacro, LevelLabelNamesTheMacrosDownToTheLevelShown)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 100, 0 });
    const auto inner = f.makeMacro ({ a });
    const auto outer = f.makeMacro ({ inner, b });
    f.edits.setNodeProperty (outer, "displayName", "A");
    f.edits.setNodeProperty (inner, "displayName", "B");

    const std::pair<ID, const char*> cases[] = { { {}, "Top" }, { outer, "Top -> A" }, { inner, "Top -> A -> B" } };

    for (auto [level, label] : cases)
    {
        f.edits.showLevel (level);
        EXPECT_EQ (f.edits.getLevelLabel(), label);
    }

    f.edits.setNodeProperty (inner, "displayName", juce::var());
    EXPECT_EQ (f.edits.getLevelLabel(), "Top -> A -> Macro");
}

namespace
{
/** A macro's pins as the canvas shows them: "in 1 m1, in 2 m2, out 1 o1". */
juce::String pinsOf (AudioProcessorGraph& graph, ID macro)
{
    juce::StringArray shown;
    for (const auto& pin : MacroPins::update (graph, macro))
        shown.add ((pin.isInput ? "in " : "out ") + juce::String (pin.index) + " " + pin.name);
    return shown.joinIntoString (", ");
}
}

// A wire to a Macro pin is kept by the pin's place: the pins must keep their order through save
// and reopen, through ports added and removed, and through undo and redo of those.
TEST (StructureMacro, PinsKeepTheirOrderThroughSaveReopenAddRemoveUndoAndRedo)
{
    EditsFixture f;
    const auto inside = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto outside = f.add ("MIDI Transposer Up", { 0, 300 });
    const auto macro = f.makeMacro ({ inside });
    ASSERT_TRUE (macro.isValid());
    f.edits.showLevel (macro);

    // Added kinds interleaved and out of their pin order; each named after what it is.
    std::map<juce::String, ID> ports;
    const std::pair<const char*, const char*> made[] {
        { "Macro Input (Value)", "v1" }, { "Macro Output (MIDI)", "o1" }, { "Macro Input (MIDI)", "m1" },
        { "Macro Input (Value)", "v2" }, { "Macro Input (MIDI)", "m2" }, { "Macro Input (Value)", "v3" },
        { "Macro Output (MIDI)", "o2" },
    };
    int x = 0;
    for (const auto& [type, name] : made)
    {
        ports[name] = f.add (type, { x += 60, 100 });
        f.edits.setNodeProperty (ports[name], "displayName", name);
    }
    const juce::String all = "in 1 m1, in 2 m2, in 3 v1, in 4 v2, in 5 v3, out 1 o1, out 2 o2";
    ASSERT_EQ (pinsOf (f.graph(), macro), all);

    // A wire from outside to the second MIDI pin ends on that port.
    const auto end = MacroPins::endFor (f.graph(), macro, midiSignal + 1, true);
    ASSERT_TRUE (end.has_value());
    EXPECT_EQ (end->nodeID, ports["m2"]);
    f.edits.showLevel ({});
    f.edits.addConnection (GraphConnection ({ outside, midiSignal }, *end));
    ASSERT_TRUE (f.wired (outside, midiSignal, ports["m2"], midiSignal));
    f.edits.showLevel (macro);

    struct Step { const char* what; std::function<void()> edit; juce::String pins; };
    const Step steps[] {
        { "remove v2", [&] { f.edits.deleteBlocks ({ ports["v2"] }); }, "in 1 m1, in 2 m2, in 3 v1, in 4 v3, out 1 o1, out 2 o2" },
        { "undo", [&] { f.undo.undo(); }, all },
        { "redo", [&] { f.undo.redo(); }, "in 1 m1, in 2 m2, in 3 v1, in 4 v3, out 1 o1, out 2 o2" },
        { "undo again", [&] { f.undo.undo(); }, all },
        { "remove m1 and o1", [&] { f.edits.deleteBlocks ({ ports["m1"], ports["o1"] }); }, "in 1 m2, in 2 v1, in 3 v2, in 4 v3, out 1 o2" },
        { "undo", [&] { f.undo.undo(); }, all },
        { "add m3", [&] { ports["m3"] = f.add ("Macro Input (MIDI)", { 600, 100 }); }, "in 1 m1, in 2 m2, in 3 Macro Input (MIDI), in 4 v1, in 5 v2, in 6 v3, out 1 o1, out 2 o2" },
        { "undo", [&] { f.undo.undo(); }, all },
        { "redo", [&] { f.undo.redo(); }, "in 1 m1, in 2 m2, in 3 Macro Input (MIDI), in 4 v1, in 5 v2, in 6 v3, out 1 o1, out 2 o2" },
        { "undo again", [&] { f.undo.undo(); }, all },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.edit();
        f.project();
        EXPECT_EQ (pinsOf (f.graph(), macro), step.pins);
    }
    EXPECT_TRUE (f.wired (outside, midiSignal, ports["m2"], midiSignal)) << "the wire still ends on its port";
    const auto stillEnds = MacroPins::endFor (f.graph(), macro, midiSignal + 1, true);
    ASSERT_TRUE (stillEnds.has_value());
    EXPECT_EQ (stillEnds->nodeID, ports["m2"]);

    // Saved and opened again: the same pins in the same order, the wire on the same pin.
    const auto file = f.folder.getChildFile ("macro pins.ndg");
    ASSERT_TRUE (f.doc->saveDocument (file).wasOk());
    auto reopened = f.makeDocument();
    ASSERT_TRUE (f.open (*reopened, file).wasOk());
    deliverPendingMessages();
    EXPECT_EQ (pinsOf (reopened->getGraph(), macro), all);
    const auto reopenedEnd = MacroPins::endFor (reopened->getGraph(), macro, midiSignal + 1, true);
    ASSERT_TRUE (reopenedEnd.has_value());
    EXPECT_TRUE (reopened->getGraph().isConnected (GraphConnection ({ outside, midiSignal }, *reopenedEnd)));
}
