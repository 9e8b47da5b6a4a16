#include "ui/structure/EditsFixture.h"

#include <thread>

using namespace deduvave;
using namespace deduvave::test;

using ID = NodeID;

// Every step of the sequence is undone and redone; after each the project (nodes with their
// IDs, uuids and properties, and the wires) is exactly the one before that step.
TEST (StructureUndoRedo, EverySnapshotComesBackStepByStep)
{
    EditsFixture f;
    f.edits.getBlockSize = [] (ID) { return juce::Point<int> (100, 40); };
    juce::StringArray states { f.project() };
    juce::StringArray steps;
    ID a, b;

    const auto step = [&] (const char* name, std::function<void()> edit)
    {
        edit();
        steps.add (name);
        states.add (f.project());
        EXPECT_NE (states[states.size() - 1], states[states.size() - 2]) << name << " changed nothing";
    };

    step ("add", [&] { a = f.add ("MIDI Transposer Up", { 100, 100 }); });
    step ("add", [&] { b = f.add ("MIDI Transposer Up", { 300, 100 }); });
    step ("wire", [&] { f.wire (a, b); });
    step ("move", [&] { f.edits.moveBlocks ({ a }, { 32, 0 }); });
    step ("paste", [&] { f.select ({ a, b }); f.edits.copy(); f.edits.setLastPressPoint ({ 600, 400 }); f.edits.paste(); });
    step ("make macro", [&] { f.edits.toggleMacro(); });
    step ("dissolve", [&] { f.edits.toggleMacro(); });
    step ("property", [&] { f.edits.setNodeProperty (a, "displayName", "first"); });
    step ("bypass", [&] { f.edits.toggleBypass (b); });
    step ("delete", [&] { f.select ({ b }); f.edits.deleteSelection(); });

    for (int i = steps.size(); --i >= 0;)
    {
        ASSERT_TRUE (f.undo.undo()) << "undo " << steps[i];
        const auto now = f.project();
        EXPECT_TRUE (now == states[i]) << "after undoing " << steps[i] << ": " << EditsFixture::firstDifference (now, states[i]);
    }

    EXPECT_FALSE (f.undo.canUndo());

    for (int i = 0; i < steps.size(); ++i)
    {
        ASSERT_TRUE (f.undo.redo()) << "redo " << steps[i];
        const auto now = f.project();
        EXPECT_TRUE (now == states[i + 1]) << "after redoing " << steps[i] << ": " << EditsFixture::firstDifference (now, states[i + 1]);
    }

    EXPECT_FALSE (f.undo.canRedo());
}

// Undos and redos in a row, with no message loop between (ctrl+Z held down: the repeated keys
// arrive in one pass of the event loop), end where the same undos and redos one by one end: a
// wire whose removal is still posted when a redo brings it back stays, and one an undo is
// taking away is not kept by the step.
TEST (StructureUndoRedo, UndosAndRedosInARowEndAsOneByOne)
{
    EditsFixture f;
    juce::StringArray states { f.project() };
    int steps = 0;
    const auto step = [&] (std::function<void()> edit) { edit(); states.add (f.project()); ++steps; };

    ID a, b, c;
    step ([&] { a = f.add ("MIDI Transposer Up", { 0, 0 }); });
    step ([&] { b = f.add ("MIDI Transposer Up", { 200, 0 }); });
    step ([&] { c = f.add ("MIDI Transposer Up", { 400, 0 }); });
    step ([&] { f.wire (a, b); });
    step ([&] { f.wire (b, c); });
    step ([&] { f.select ({}, { EditsFixture::midiWire (a, b) }); f.edits.deleteSelectedConnections(); });
    step ([&] { f.edits.moveBlocks ({ a }, { 16, 0 }); });
    step ([&] { f.wire (a, c); });

    // How many undos, then how many redos, all in a row; the loop runs after each pair.
    const std::vector<std::pair<int, int>> runs { { 3, 3 }, { 3, 0 }, { 0, 3 }, { 5, 2 }, { 1, 4 }, { 8, 0 }, { 0, 8 },
                                                  { 8, 8 }, { 2, 1 }, { 1, 2 }, { 4, 4 } };
    int at = steps;

    for (const auto& [undos, redos] : runs)
    {
        for (int i = 0; i < undos; ++i)
            ASSERT_TRUE (f.undo.undo()) << "undo " << i << " of " << undos;
        for (int i = 0; i < redos; ++i)
            ASSERT_TRUE (f.undo.redo()) << "redo " << i << " of " << redos;

        at += redos - undos;
        const auto now = f.project();
        EXPECT_TRUE (now == states[at]) << undos << " undos and " << redos << " redos to step " << at << ": "
                                        << EditsFixture::firstDifference (now, states[at]);
    }

    EXPECT_TRUE (f.wired (a, midiSignal, c, midiSignal) == (at == steps));
}

// The block made again by a redo is the same node, so the wire step after it still lands.
TEST (StructureUndoRedo, RedoOfAnAddedBlockKeepsItsIdentityForTheStepsAfterIt)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 0, 200 });
    const auto uuid = f.uuidOf (b);
    f.wire (a, b);
    ASSERT_TRUE (f.wired (a, midiSignal, b, midiSignal));

    f.undo.undo();
    f.undo.undo();
    f.project();
    EXPECT_EQ (f.node (b), nullptr);

    f.undo.redo();
    f.undo.redo();
    ASSERT_NE (f.node (b), nullptr);
    EXPECT_EQ (f.uuidOf (b), uuid);
    EXPECT_TRUE (f.wired (a, midiSignal, b, midiSignal));
}

TEST (StructureUndoRedo, RedoShowsTheLevelTheEditWasMadeOn)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto macro = f.makeMacro ({ a });
    ASSERT_TRUE (macro.isValid());

    int levelChanges = 0;
    f.edits.onLevelChanged = [&] { ++levelChanges; };
    f.edits.showLevel (macro);
    const auto inside = f.add ("MIDI Transposer Up", { 50, 50 });
    EXPECT_EQ (f.parentOf (inside), macro);

    f.undo.undo();
    EXPECT_EQ (f.edits.getCurrentMacro(), macro);   // an undo keeps the level shown
    f.edits.showLevel ({});
    f.undo.redo();
    f.project();
    EXPECT_EQ (f.edits.getCurrentMacro(), macro);
    EXPECT_EQ (f.parentOf (inside), macro);
    EXPECT_EQ (levelChanges, 3);

    // Undoing the macro while its level is shown falls back to the top level.
    f.undo.undo();
    f.undo.undo();
    f.project();
    EXPECT_EQ (f.node (macro), nullptr);
    EXPECT_EQ (f.edits.getCurrentMacro(), ID());
}

TEST (StructureUndoRedo, DeletingBlocksWiresAndMacroContentsIsOneStep)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 0, 200 });
    const auto c = f.add ("MIDI Transposer Up", { 200, 0 });
    const auto d = f.add ("MIDI Transposer Up", { 200, 200 });
    const auto e = f.add ("MIDI Transposer Up", { 300, 200 });
    f.wire (a, b);
    const auto inner = f.makeMacro ({ d });
    const auto outer = f.makeMacro ({ inner, e });
    ASSERT_TRUE (outer.isValid() && inner.isValid());

    const auto before = f.project();
    auto* keptProcessor = f.node (c)->getProcessor();
    f.doc->removedNodeIds.clear();

    f.select ({ a, b, outer }, { EditsFixture::midiWire (a, b) });
    f.edits.deleteSelection();
    f.project();

    for (auto id : { a, b, outer, inner, d, e })
        EXPECT_EQ (f.node (id), nullptr) << id.uid;

    // each queued for undocking before it went, the members of a macro before the macro
    EXPECT_EQ (f.doc->removedNodeIds, juce::Array<ID> ({ a, b, d, inner, e, outer }));

    f.undo.undo();
    EXPECT_EQ (f.project(), before);
    EXPECT_EQ (f.node (c)->getProcessor(), keptProcessor);
    f.undo.undo();
    f.undo.undo();
    EXPECT_EQ (f.node (inner), nullptr) << "the delete took more than one step";
}

TEST (StructureUndoRedo, BypassMovePropertyAndDeviceDuplicates)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 10, 10 });
    f.doc->setChangedFlag (false);

    f.edits.moveBlocks ({ a }, { 32, -64 });
    EXPECT_EQ (f.doc->getNodePosition (a), juce::Point<int> (42, 0));
    EXPECT_TRUE (f.doc->hasChangedSinceSaved());

    f.edits.toggleBypass (a);
    EXPECT_TRUE (f.node (a)->isBypassed());
    EXPECT_TRUE ((bool) f.node (a)->getProperty ("bypassed"));
    f.undo.undo();
    f.project();
    EXPECT_FALSE (f.node (a)->isBypassed());
    EXPECT_FALSE ((bool) f.node (a)->getProperty ("bypassed"));

    // A block dropped into an editor tab lands somewhere in the middle 60 % of the canvas.
    f.edits.setCanvasSize ({ 1000, 500 });
    NodeID dropped;
    f.edits.addBlockAtRandomPlace (blockTypeNamed (f.formats, "MIDI Transposer Up"), [&] (NodeID id) { dropped = id; });
    ASSERT_TRUE (pumpUntil ([&] { return dropped.isValid(); }));
    EXPECT_TRUE (juce::Rectangle<int> (300, 150, 601, 301).contains (f.doc->getNodePosition (dropped)))
        << f.doc->getNodePosition (dropped).toString();
    f.undo.undo();
    f.project();

    // A device node the graph already has is not added again, and no step is filed.
    juce::PluginDescription io;
    io.pluginFormatName = "I/O";
    io.name = io.descriptiveName = f.node (a)->getProcessor()->getName().toUpperCase();
    const auto steps = f.undo.getUndoDescriptions().size();
    f.edits.addBlock (io, {});
    f.project();
    EXPECT_EQ (f.undo.getUndoDescriptions().size(), steps);
    EXPECT_EQ (f.graph().getNumNodes(), 1);
}

// A block whose processor is still being made when its step is undone never appears.
TEST (StructureUndoRedo, UndoBeforeTheBlockArrivedDropsIt)
{
    EditsFixture f;
    const auto before = f.project();
    int added = 0;
    f.edits.addBlock (blockTypeNamed (f.formats, "MIDI Transposer Up"), { 10, 10 }, [&] (NodeID) { ++added; });
    ASSERT_EQ (f.graph().getNumNodes(), 0) << "the block came at once: nothing to check";
    f.undo.undo();

    EXPECT_EQ (f.project(), before);
    EXPECT_EQ (f.graph().getNumNodes(), 0);
    EXPECT_EQ (added, 0);
    EXPECT_TRUE (f.doc->getGraph().getConnections().empty());
}

// Script controls ask for wire edits from their own threads: they are made on the message thread.
TEST (StructureUndoRedo, WireEditsFromAnotherThreadArePosted)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 0, 200 });

    std::thread script ([&] { f.edits.addConnection (EditsFixture::midiWire (a, b)); });
    script.join();
    EXPECT_TRUE (f.wired (a, midiSignal, b, midiSignal));

    f.select ({ b });
    std::thread deleter ([&] { f.edits.deleteSelection(); });
    deleter.join();
    f.project();
    EXPECT_EQ (f.node (b), nullptr);
    f.undo.undo();
    EXPECT_TRUE (f.wired (a, midiSignal, b, midiSignal));
}

// A large project edited step after step is saved as the very text it was saved as before the
// edits once every step is undone, and is the project of the last step once every step is
// redone: the history keeps each project whole, values that need escaping (markup, quotes, line
// breaks, letters beyond ASCII) included, and steps sharing a project give it back the same.
// (A block made anew by a redo saves the restore's bookkeeping in its state's copy of its
// properties, so the redone project is compared in the form that leaves that copy out.)
TEST (StructureUndoRedo, ManyEditsOfALargeProjectUndoToTheSavedText)
{
    EditsFixture f;
    constexpr int numBlocks = 400, midi = (int) midiSignal;
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH bpm=\"97.5\">\n");
    for (int i = 1; i <= numBlocks; ++i)
        text << EditsFixture::handFilter ("MIDI Transposer Up", i, 0, (i % 20) * 120, (i / 20) * 80);
    for (int i = 1; i < numBlocks; ++i)
        text << "<CONNECTION srcFilter=\"" << i << "\" srcChannel=\"" << midi << "\" dstFilter=\"" << i + 1
             << "\" dstChannel=\"" << midi << "\"/>\n";
    text << "</FILTERGRAPH>\n";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("large.ndg", text)).wasOk());
    ASSERT_EQ (f.graph().getNumNodes(), numBlocks);
    for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
        f.doc->properties.set (key, 0);

    const auto file = f.folder.getChildFile ("saved.ndg");
    const auto saved = [&]
    {
        deliverPendingMessages();
        EXPECT_TRUE (f.doc->saveDocument (file).wasOk());
        return file.loadFileAsString();
    };

    const auto original = saved();
    const auto block = [] (int i) { return ID ((juce::uint32) i); };
    const juce::String awkward = juce::String::fromUTF8 ("<a & \"b\" 'c'>\r\n\ttab \xc3\xa9\xe2\x82\xac \xf0\x9f\x8e\xb9 ]]>");
    int steps = 0;
    const auto step = [&] (std::function<void()> edit) { edit(); f.project(); ++steps; };

    for (int round = 0; round < 6; ++round)
    {
        const int at = 1 + round * 60;
        step ([&] { f.edits.setNodeProperty (block (at), "displayName", awkward + juce::String (round)); });
        step ([&] { f.edits.moveBlocks ({ block (at), block (at + 1) }, { 16 * (round + 1), -8 }); });
        step ([&] { f.edits.toggleBypass (block (at + 2)); });
        step ([&] { f.select ({}, { EditsFixture::midiWire (block (at + 3), block (at + 4)) }); f.edits.deleteSelectedConnections(); });
        step ([&] { f.wire (block (at + 10), block (at + 30)); });
        step ([&]
        {
            juce::Array<ID> some;
            for (int i = at; i < at + 40; ++i)
                some.add (block (i));
            f.select (some);
            f.edits.copy();
            f.edits.setLastPressPoint ({ 500, 300 });
            f.edits.paste();
        });
        step ([&] { f.edits.toggleMacro(); });   // the pasted blocks, selected, become a macro
        if (round % 2 == 0)
            step ([&] { f.edits.toggleMacro(); });   // and are set free again
        step ([&] { f.add ("MIDI Transposer Up", { 40 * round, 700 }); });
    }

    ASSERT_GT (f.graph().getNumNodes(), numBlocks + 6 * 40);
    const auto edited = f.project();
    ASSERT_NE (saved(), original);

    // Each as its command runs it: what it posts is delivered before the next.
    for (int i = 0; i < steps; ++i)
    {
        ASSERT_TRUE (f.undo.undo()) << "undo " << i;
        deliverPendingMessages();
    }
    EXPECT_FALSE (f.undo.canUndo());
    const auto undone = saved();
    EXPECT_TRUE (undone == original) << EditsFixture::firstDifference (undone, original);

    for (int i = 0; i < steps; ++i)
    {
        ASSERT_TRUE (f.undo.redo()) << "redo " << i;
        deliverPendingMessages();
    }
    EXPECT_FALSE (f.undo.canRedo());
    const auto redone = f.project();
    EXPECT_TRUE (redone == edited) << EditsFixture::firstDifference (redone, edited);
}
