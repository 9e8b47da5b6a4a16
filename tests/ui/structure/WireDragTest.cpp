/*
 * Exercises wiring by mouse on a live canvas: drags go in through CanvasRig as press, move and
 * release, and the outcome is read back mainly from the document's graph. WireDragRig gives each
 * test the same four blocks, and the helpers above it find pins by signal kind and turn them into
 * canvas positions. The drags need a window, so a test skips when showInWindow() fails. After a
 * drop, settle() runs before the graph is read.
 */
#include "ui/structure/CanvasRig.h"

namespace deduvave::test::wire_drag_test
{

namespace
{
    // The first pin of a kind has the kind's own enum value as its channel index, so this is MIDI
    // pin 0.
    constexpr int midi0 = (int) midiSignal;

    /** The first pin of a kind on a side, as the block lays it out. */
    PinComponent* firstPinOfKind (CanvasRig& rig, NodeID id, SignalType kind, bool isInput)
    {
        // Pins are tried in the block's own order and the first match wins. A missing block and a
        // block without such a pin both give null, so callers assert before using the result.
        if (auto* b = rig.block (id))
            for (auto* p : b->getPins())
                if (p->isInput == isInput && signalTypeOf (p->pin.channelIndex) == kind)
                    return p;
        return nullptr;
    }

    juce::Point<int> centreOf (CanvasRig& rig, PinComponent* p)
    {
        // The mark's centre is in the pin's own coordinates, while the rig's drags take canvas
        // coordinates. The pin must not be null.
        return rig.canvas->getLocalPoint (p, p->getMarkArea().getCentre());
    }
}

/** Blocks laid out for the drags: two MIDI blocks, a value source, a Send. */
struct WireDragRig : CanvasRig
{
    WireDragRig()
    {
        up = add ("MIDI Transposer Up", 64, 64);
        down = add ("MIDI Transposer Down", 64, 256);
        constant = add ("Constant", 448, 64);
        send = add ("Send", 448, 256);
        settle();
    }

    NodeID up, down, constant, send;
};

TEST (WireDrag, DropsFollowTheConnectionRules)
{
    WireDragRig rig;
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto* upOut = firstPinOfKind (rig, rig.up, midiSignal, false);
    auto* upIn = firstPinOfKind (rig, rig.up, midiSignal, true);
    auto* downIn = firstPinOfKind (rig, rig.down, midiSignal, true);
    auto* downOut = firstPinOfKind (rig, rig.down, midiSignal, false);
    auto* valueOut = firstPinOfKind (rig, rig.constant, valueSignal, false);
    ASSERT_TRUE (upOut && upIn && downIn && downOut && valueOut);

    struct Case { const char* what; PinComponent* from; juce::Point<int> to; bool connects; };
    // Order matters, because wires made by earlier cases stay. A connected pin starts no further
    // wire by default, so each case has to begin at a pin that is still free. The drop points are
    // worked out once, before the first drag, and hold only while no block moves.
    const Case cases[] = {
        { "output to an input of its kind",   upOut,    centreOf (rig, downIn),    true },
        { "onto empty canvas",                downOut,  { 700, 500 },              false },
        { "output onto an output",            downOut,  centreOf (rig, upOut),     false },
        { "onto a pin of the same block",     downOut,  centreOf (rig, downIn),    false },
        { "value output onto a MIDI input",   valueOut, centreOf (rig, upIn),      false },
        { "input end dragged to an output",   upIn,     centreOf (rig, downOut),   true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Counted anew for each case: the total goes from 0 to 1 with the first, stays at 1
        // through the four refused drops and reaches 2 with the last.
        const auto before = rig.doc->getGraph().getConnections().size();
        rig.drag (centreOf (rig, c.from), c.to);
        rig.settle();
        EXPECT_EQ (rig.doc->getGraph().getConnections().size(), before + (c.connects ? 1u : 0u));
        EXPECT_EQ (rig.canvas->getDraggedWire(), nullptr);
        if (! c.connects)
        {
            EXPECT_EQ (rig.canvas->getSelection().getNumSelected(), 0);
        }
        for (auto& wire : rig.doc->getGraph().getConnections())
            EXPECT_GE (wire.source.channelIndex, 0);
    }

    EXPECT_NE (rig.wire (rig.up, midi0, rig.down, midi0), nullptr);
    // This wire was dragged from its input end, yet the output is still its source. The two wires
    // form a loop between the blocks.
    EXPECT_NE (rig.wire (rig.down, midi0, rig.up, midi0), nullptr);
}

TEST (WireDrag, AConnectedPinStartsNoSecondWireUnlessMultipleWiresAreAllowed)
{
    WireDragRig rig;
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    EXPECT_FALSE (rig.canvas->getAllowMultipleWires()) << "one default: false";

    const auto from = rig.pinCentre (rig.up, midi0, false);
    rig.drag (from, rig.pinCentre (rig.down, midi0, true));
    rig.settle();
    ASSERT_EQ (rig.doc->getGraph().getConnections().size(), 1u);

    // A second drag from the same output starts nothing.
    rig.press (from);
    // The pointer travels 50 px (30 across, 40 down) with the button held, so the null below
    // answers a drag and not just a press.
    rig.dragTo (from + juce::Point<int> (30, 40));
    EXPECT_EQ (rig.canvas->getDraggedWire(), nullptr);
    rig.release (from + juce::Point<int> (30, 40));

    rig.canvas->setAllowMultipleWires (true);
    rig.drag (from, rig.pinCentre (rig.send, midi0, true));
    rig.settle();
    EXPECT_EQ (rig.doc->getGraph().getConnections().size(), 2u);
}

TEST (WireDrag, AUniversalPinTakesTheKindOfTheFixedEnd)
{
    WireDragRig rig;
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto* valueOut = firstPinOfKind (rig, rig.constant, valueSignal, false);
    auto* sendIn = rig.pin (rig.send, midi0, true);
    ASSERT_TRUE (valueOut && sendIn);
    ASSERT_TRUE (sendIn->isUniversal);

    // Over the universal pin the dragged wire is drawn as a value wire and snaps to the pin.
    const auto from = centreOf (rig, valueOut), to = centreOf (rig, sendIn);
    rig.press (from);
    rig.dragTo ((from + to) / 2);
    rig.dragTo (to);
    ASSERT_NE (rig.canvas->getDraggedWire(), nullptr);
    // Has to be read before the release, while there is still a dragged wire to ask.
    EXPECT_EQ (rig.canvas->getDraggedWire()->getDrawnKind(), (int) valueSignal);
    rig.release (to);
    rig.settle();

    const auto wires = rig.doc->getGraph().getConnections();
    ASSERT_EQ (wires.size(), 1u);
    EXPECT_EQ (wires[0].destination.nodeID, rig.send);
    EXPECT_EQ (wires[0].destination.channelIndex, (int) valueSignal) << "MIDI pin 0 became value pin 0";
    EXPECT_TRUE (wires[0].isMutable);
}

TEST (WireDrag, PickingUpAWireEndReplugsIt)
{
    WireDragRig rig;
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    rig.drag (rig.pinCentre (rig.up, midi0, false), rig.pinCentre (rig.down, midi0, true));
    rig.settle();
    auto* wire = rig.wire (rig.up, midi0, rig.down, midi0);
    ASSERT_NE (wire, nullptr);

    // Grab the wire near its destination end and drop that end on the Send's input.
    const auto end = wire->getEnd().toInt();
    // The origin means "not found yet": both loops stop as soon as grab is anything else.
    juce::Point<int> grab;
    for (int dy = -30; dy <= 30 && grab.isOrigin(); ++dy)
        for (int dx = -30; dx <= 30 && grab.isOrigin(); ++dx)
        {
            // hitTest() gets the canvas position unconverted, which relies on the wire component
            // sharing the canvas's origin. Points within 3 px of the end are passed over.
            const auto p = end + juce::Point<int> (dx, dy);
            // where the wire shows: blocks lie over the wires
            if (p.getDistanceFrom (end) > 3 && wire->hitTest (p.x, p.y) && rig.canvas->getComponentAt (p) == wire)
                grab = p;
        }
    ASSERT_FALSE (grab.isOrigin()) << "no point of the wire near its end";
    rig.drag (grab, rig.pinCentre (rig.send, midi0, true));
    rig.settle();

    const auto wires = rig.doc->getGraph().getConnections();
    // Still one wire: its end was moved, and no second wire was added beside it.
    ASSERT_EQ (wires.size(), 1u);
    EXPECT_EQ (wires[0].source.nodeID, rig.up);
    EXPECT_EQ (wires[0].destination.nodeID, rig.send);
}

} // namespace deduvave::test
