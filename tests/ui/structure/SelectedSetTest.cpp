#include "ui/structure/CanvasRig.h"

namespace deduvave::test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
}

TEST (SelectedSet, ABlockTakesItsWiresAlongAlsoOnesDrawnOntoAMacro)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 256);
    const auto macro = rig.add ("Macro", 320, 256);
    const auto inner = rig.add ("MIDI Transposer Down", 64, 64, (int) macro.uid);
    rig.connect (a, midi0, b, midi0);
    // Really into the block inside the macro, drawn onto the Macro block's pin.
    ASSERT_TRUE (rig.doc->getGraph().addConnection (GraphConnection ({ a, midi0 + 1 }, { inner, midi0, macro, midi0 })));
    rig.settle();

    auto& selection = rig.canvas->getSelection();
    auto* ab = rig.wire (a, midi0, b, midi0);
    auto* intoMacro = rig.wire (a, midi0 + 1, inner, midi0);
    ASSERT_TRUE (ab != nullptr && intoMacro != nullptr);

    selection.selectOnly (rig.block (macro));
    EXPECT_TRUE (intoMacro->isSelected()) << "the wire drawn onto the Macro block comes along";
    EXPECT_FALSE (ab->isSelected());

    selection.selectOnly (rig.block (a));
    selection.addToSelection (rig.block (b));
    EXPECT_TRUE (ab->isSelected() && intoMacro->isSelected());
    EXPECT_EQ (rig.canvas->getSelectedConnections().size(), 2);

    // A wire alone leaves its blocks; a block takes its wires out, even one to another selected block.
    selection.deselect (intoMacro);
    EXPECT_TRUE (rig.block (a)->isSelected());
    selection.deselect (rig.block (b));
    EXPECT_FALSE (ab->isSelected());
    EXPECT_TRUE (rig.block (a)->isSelected());
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { a });

    // A deleted wire component leaves the selection first.
    selection.selectOnly (ab);
    rig.doc->getGraph().removeConnection (ab->getConnection());
    rig.settle();
    EXPECT_EQ (selection.getNumSelected(), 0);
}

} // namespace deduvave::test
