#include "ui/structure/EditsFixture.h"

using namespace deduvave;
using namespace deduvave::test;

using ID = NodeID;

namespace
{
juce::Point<int> centreOf (EditsFixture& f, const juce::Array<ID>& ids)
{
    std::vector<juce::Point<int>> points;

    for (auto id : ids)
        points.push_back (f.doc->getNodePosition (id));

    return juce::Rectangle<int>::findAreaContainingPoints (points.data(), (int) points.size()).getCentre();
}
}

TEST (StructureClipboard, PastesAreFreshCopiesWithTheirInnerWiresCentredOnThePress)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 200, 100 });
    const auto c = f.add ("MIDI Transposer Up", { 400, 0 });
    f.edits.getBlockSize = [] (ID) { return juce::Point<int> (100, 40); };
    f.wire (a, b);
    f.wire (b, c);

    f.select ({ a, b }, { EditsFixture::midiWire (b, c) });
    f.edits.copy();
    f.edits.setLastPressPoint ({ 500, 300 });

    juce::Array<ID> seen { a, b, c };
    juce::StringArray uuids { f.uuidOf (a), f.uuidOf (b), f.uuidOf (c) };

    struct Case { juce::Point<int> offset, centre; };

    for (auto [offset, centre] : { Case { {}, { 450, 280 } }, Case { { 5, 5 }, { 455, 285 } } })
    {
        f.edits.paste (nullptr, offset);
        const auto pasted = f.edits.getSelection().nodes;
        ASSERT_EQ (pasted.size(), 2);

        for (auto id : pasted)
        {
            EXPECT_FALSE (seen.contains (id)) << id.uid;
            EXPECT_FALSE (uuids.contains (f.uuidOf (id)));
            EXPECT_EQ (f.parentOf (id), ID());
            seen.add (id);
            uuids.add (f.uuidOf (id));
        }

        EXPECT_TRUE (f.wired (pasted[0], midiSignal, pasted[1], midiSignal));
        EXPECT_FALSE (f.wired (pasted[1], midiSignal, c, midiSignal));
        EXPECT_EQ (centreOf (f, pasted), centre);
        // the two keep their places relative to each other
        EXPECT_EQ (f.doc->getNodePosition (pasted[1]) - f.doc->getNodePosition (pasted[0]), juce::Point<int> (200, 100));
    }

    EXPECT_EQ (f.graph().getNumNodes(), 7);
    f.undo.undo();
    f.project();
    EXPECT_EQ (f.graph().getNumNodes(), 5);
}

TEST (StructureClipboard, CutThenPasteInsideAMacroAndPortsLeftOutAtTheTop)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 100, 0 });
    const auto macro = f.makeMacro ({ b });

    // cut: gone at once, back in one step with the same uuid
    const auto uuid = f.uuidOf (a);
    f.select ({ a });
    f.edits.cut();
    f.project();
    EXPECT_EQ (f.node (a), nullptr);
    ASSERT_TRUE (f.edits.canPaste());

    f.edits.showLevel (macro);
    f.edits.paste();
    const auto inside = f.edits.getSelection().nodes;
    ASSERT_EQ (inside.size(), 1);
    EXPECT_EQ (f.parentOf (inside[0]), macro);

    f.undo.undo();
    f.undo.undo();
    f.project();
    ASSERT_NE (f.node (a), nullptr);
    EXPECT_EQ (f.uuidOf (a), uuid);

    // A port block copied out of a macro is dropped when pasted on the top level.
    const auto port = f.add ("Macro Input (MIDI)", { 0, 0 });
    EXPECT_EQ (f.parentOf (port), macro);
    f.select ({ port });
    f.edits.copy();
    f.edits.showLevel ({});
    const auto nodes = f.graph().getNumNodes();
    f.edits.paste();
    f.project();
    EXPECT_EQ (f.graph().getNumNodes(), nodes);
    EXPECT_TRUE (f.edits.getSelection().isEmpty());
}

TEST (StructureClipboard, CopyingAMacroCopiesItsContentsIntoTheNewMacro)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 100, 0 });
    f.wire (a, b);
    const auto macro = f.makeMacro ({ a, b });

    f.select ({ macro });
    EXPECT_EQ (f.edits.createSelectionXml()->getNumChildElements(), 4);   // three blocks, one wire
    f.edits.copy();
    f.edits.paste();

    const auto pasted = f.edits.getSelection().nodes;
    ASSERT_EQ (pasted.size(), 1);
    EXPECT_NE (pasted[0], macro);

    juce::Array<ID> members;
    for (auto* n : f.graph().getNodes())
        if (ClipboardXml::parentOf (*n) == pasted[0])
            members.add (n->nodeID);

    ASSERT_EQ (members.size(), 2);
    EXPECT_FALSE (members.contains (a) || members.contains (b));
    EXPECT_TRUE (f.wired (members[0], midiSignal, members[1], midiSignal));
}

/** A paste whose press point lies near the top or left edge moves the group as a whole: the
    blocks keep their places relative to each other, and none lies beyond the edge. */
TEST (StructureClipboard, PasteNearAnEdgeKeepsTheLayoutsShape)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 100, 100 });
    const auto b = f.add ("MIDI Transposer Up", { 300, 260 });
    f.edits.getBlockSize = [] (ID) { return juce::Point<int> (100, 40); };
    f.select ({ a, b });
    f.edits.copy();

    struct Case { juce::Point<int> press, firstAt; };
    const Case cases[] = {
        { { 10, 10 },   { 0, 0 } },      // both edges: the group's corner lands in the canvas's corner
        { { 10, 400 },  { 0, 300 } },    // left edge only: the height stays centred on the press
        { { 400, 10 },  { 250, 0 } },    // top edge only
        { { 500, 400 }, { 350, 300 } },  // far from both: centred as before
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.press.toString());
        f.edits.setLastPressPoint (c.press);
        f.edits.paste();
        const auto pasted = f.edits.getSelection().nodes;
        ASSERT_EQ (pasted.size(), 2);
        EXPECT_EQ (f.doc->getNodePosition (pasted[0]), c.firstAt);
        EXPECT_EQ (f.doc->getNodePosition (pasted[1]) - f.doc->getNodePosition (pasted[0]), juce::Point<int> (200, 160));
    }
}

/** Device nodes exist once per device: a paste of a selection holding one does not stop the
    user with an alert, keeps the device node that is there, and wires the pasted copies to it
    as the copied blocks were wired to the device. */
TEST (StructureClipboard, PastingDeviceNodesKeepsTheOneThereWithoutAnAlert)
{
    EditsFixture f;
    const auto input = f.add ("MIDI Input (aggregated)", { 0, 0 });
    const auto a = f.add ("MIDI Transposer Up", { 0, 200 });
    f.wire (input, a);
    f.select ({ input, a });
    f.edits.copy();
    f.edits.setLastPressPoint ({ 400, 400 });

    for (int round = 0; round < 2; ++round)
    {
        f.edits.paste();
        f.project();
        const auto pasted = f.edits.getSelection().nodes;
        ASSERT_EQ (pasted.size(), 1);
        EXPECT_NE (pasted[0], a);
        EXPECT_EQ (f.node (pasted[0])->getProcessor()->getName(), "MIDI Transposer Up");
        EXPECT_TRUE (f.wired (input, midiSignal, pasted[0], midiSignal));
    }

    EXPECT_TRUE (f.alerts.isEmpty()) << f.alerts.joinIntoString ("\n");
    EXPECT_EQ (f.graph().getNumNodes(), 4);

    // A block that cannot be made is still reported.
    auto broken = f.edits.createSelectionXml();
    broken->addChildElement (juce::parseXML (EditsFixture::handFilter ("No Such Block", 77, 0)).release());
    f.edits.paste (broken.get());
    EXPECT_EQ (f.alerts.size(), 1);
}
