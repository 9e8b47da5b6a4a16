// Block sizes, positions, colours and pin layout, checked headless on real blocks.
#include "ui/structure/CanvasRig.h"
#include "document/FakeHostedFormat.h"
#include "support/TestBlock.h"
#include "blocks/macro/Macro.h"
#include "ui/structure/FilterButton.h"

namespace deduvave::test
{

namespace
{
    // Adds processors to a headless document and compares the resulting block components with
    // exact numbers for size, position, colour and pins. BlockRig fixes the orientation before a
    // block exists, and its two add helpers settle the document and run a canvas pass before
    // returning a node id, so a test can fetch the component straight away. Later changes go to
    // the component or to its graph node, and a further canvas pass follows where the test needs
    // the canvas to catch up. The pin tests flatten a block's pins into small records, so one
    // vector comparison covers channel, index, side and order together.
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;

    struct BlockRig : CanvasRig
    {
        // Orientation 0 is vertical and 1 horizontal. It is a document property, written here so
        // that each block added later is laid out under it.
        explicit BlockRig (int orientation = 0)
        {
            doc->properties.set ("orientation", orientation);
        }

        // Takes ownership of the processor. A refused processor is reported but does not stop the
        // test, so the returned id is then still the default one and a block lookup with it cannot
        // be relied on.
        NodeID addProcessor (std::unique_ptr<juce::AudioPluginInstance> p, int x, int y)
        {
            juce::String error;
            NodeID id;
            EXPECT_TRUE (doc->addFilterCallback (std::move (p), error, { x, y }, id)) << error;
            settle();
            canvas->updateComponents (-1);
            return id;
        }

        // parentMacro is the uid of the Macro that holds the new block, and 0 places it outside
        // any Macro.
        NodeID addBlock (const juce::String& type, int x, int y, int parentMacro = 0)
        {
            const auto id = add (type, x, y, parentMacro);
            settle();
            canvas->updateComponents (-1);
            return id;
        }

        struct PinInfo { int channel; int index; bool isInput; };
        // Inputs and outputs stay in the block's own pin order. A pin with a valid visible node
        // reports the channel it shows there, as a Macro's pins do for the port blocks behind
        // them; other pins report their own channel.
        std::vector<PinInfo> pinsOf (NodeID id) const
        {
            std::vector<PinInfo> out;
            for (auto* p : block (id)->getPins())
                out.push_back ({ p->pin.visibleNodeID.isValid() ? p->pin.visibleChannelIndex : p->pin.channelIndex, p->index, p->isInput });
            return out;
        }
    };

    // Comparing vectors of PinInfo looks this operator up through the namespace of BlockRig, so it
    // has to stay in the same namespace as that struct. The same holds for the stream operator,
    // which lets a failed comparison print readable pins.
    bool operator== (const BlockRig::PinInfo& a, const BlockRig::PinInfo& b)
    {
        return a.channel == b.channel && a.index == b.index && a.isInput == b.isInput;
    }

    std::ostream& operator<< (std::ostream& os, const BlockRig::PinInfo& p)
    {
        return os << (p.isInput ? "in " : "out ") << p.channel << " #" << p.index;
    }
}

/** Heights are fixed by orientation and view; widths grow with pins and name, up to a cap. */
TEST (BlockLayout, SizesFollowOrientationViewPinsAndName)
{
    struct Case { int orientation; bool compact; juce::String name; int width; int height; };
    // TestBlock: 5 inputs, 5 outputs. A 400-pixel name hits the cap in every view.
    const juce::String longName = juce::String::repeatedString ("W", 60);
    // Vertical blocks put all ten pins in one row, so the short name gives 10 * 20 + 28 = 228
    // wide. Horizontal blocks stack each side's five pins, so the pins set the height instead: 5 *
    // 15 + 15 = 90, or 5 * 6 + 12 = 42 when compact.
    const Case cases[] = {
        { 0, false, "T",      10 * 20 + 28, 94 },                     // pins decide
        { 0, false, longName, 300,          94 },                     // 262 + 38
        { 0, true,  "T",      10 * 6 + 2,   24 },
        { 0, true,  longName, 300,          24 },                     // 290 + 10
        { 1, false, "T",      156,          5 * 15 + 15 },            // 78 in + 78 out
        { 1, false, longName, 300,          90 },                     // 296 + 4
        { 1, true,  "T",      26 + 20 * 0,  5 * 6 + 12 },             // no icon for a test block
        { 1, true,  longName, 300,          42 },                     // 298 + 2
    };

    for (const auto& c : cases)
    {
        BlockRig rig (c.orientation);
        const auto id = rig.addProcessor (std::make_unique<TestBlock>(), 100, 40);
        auto* b = rig.block (id);
        ASSERT_NE (b, nullptr);
        // The expected widths leave no room for an icon, so a block that had one would make the
        // table meaningless.
        ASSERT_EQ (b->getIcon(), nullptr);
        b->toggleCompactView (c.compact, true, false);
        b->setDisplayName (c.name, false);
        EXPECT_EQ (b->getWidth(), c.width) << c.orientation << " " << c.compact << " " << c.name.length();
        EXPECT_EQ (b->getHeight(), c.height) << c.orientation << " " << c.compact;
        // The fallback is the opposite of the expected value, so a property that was never stored
        // fails here instead of passing by default.
        EXPECT_EQ ((bool) rig.doc->getGraph().getNodeForId (id)->getProperty ("compactView", ! c.compact), c.compact);
    }
}

// The node position and the component position differ by an offset that depends on the view: 14
// pixels in both vertical views, 7 in horizontal compact and 0 in horizontal full. A node at x =
// 100 thus shows its block at 114, 107 or 100. The Macro Input block has outputs only and stays
// exactly at its node position.
TEST (BlockLayout, KeepWidthNeverNarrowsAndABlockWithInputsSitsRightOfItsNodePosition)
{
    struct Case { int orientation; bool compact; juce::Point<int> expected; };
    const Case cases[] = { { 0, false, { 114, 40 } }, { 0, true, { 114, 40 } }, { 1, true, { 107, 40 } }, { 1, false, { 100, 40 } } };
    for (const auto& c : cases)
    {
        BlockRig rig (c.orientation);
        const auto withInputs = rig.addProcessor (std::make_unique<TestBlock>(), 100, 40);
        const auto withoutInputs = rig.addBlock ("Macro Input (MIDI)", 100, 200);
        auto* b = rig.block (withInputs);
        b->toggleCompactView (c.compact, true, false);
        // The offset depends on the view that was just switched, so the canvas gets a pass before
        // the position is read.
        rig.canvas->updateComponents (-1);
        EXPECT_EQ (b->getPosition(), c.expected) << c.orientation << " " << c.compact;
        EXPECT_EQ (rig.block (withoutInputs)->getPosition(), juce::Point<int> (100, 200));
    }

    BlockRig rig;
    auto* b = rig.block (rig.addProcessor (std::make_unique<TestBlock>(), 0, 0));
    b->setDisplayName (juce::String::repeatedString ("W", 40), false);
    const int wide = b->getWidth();
    // The text goes straight into the label without a notification, so the two updateSize calls
    // below are what decide the width. With true the old width is a lower bound; with false the
    // block shrinks to the short name.
    b->getNameLabel().setText ("W", juce::dontSendNotification);
    b->updateSize (true);
    EXPECT_EQ (b->getWidth(), wide);
    b->updateSize (false);
    EXPECT_LT (b->getWidth(), wide);
}

/** The first rule that holds picks the colour; a stored colour wins; the text is canonical. */
TEST (BlockLayout, DefaultColoursByFamilyAndAStoredColourWins)
{
    struct Case { const char* type; juce::uint32 argb; };
    const Case cases[] = {
        { "Send", 0xffc65a3c }, { "Receive", 0xff4d6a75 }, { "Macro Output (Value)", 0xffc65a3c },
        { "Macro Input (Audio)", 0xff4d6a75 }, { "Macro", 0xff957dad }, { "MIDI Transposer Up", 0xff1c5741 },
        { "Gain", 0xffaa1111 },
    };
    BlockRig rig;
    int y = 0;
    for (const auto& c : cases)
    {
        const auto id = rig.addBlock (c.type, 0, y += 100);
        EXPECT_EQ (rig.block (id)->getBlockColour().getARGB(), c.argb) << c.type;
        // The chosen colour is also written to the node as text. Widening the unsigned value to 64
        // bits keeps it positive, so 0xffc65a3c reads "ffc65a3c"; a missing property would give an
        // empty string and fail.
        EXPECT_EQ (rig.doc->getGraph().getNodeForId (id)->getProperty ("dominantColour", {}).toString(),
                   juce::String::toHexString ((juce::int64) c.argb)) << c.type;
    }

    int live = 0;
    const auto hosted = rig.addProcessor (std::make_unique<FakeFormatInstance> (rig.fake->describe ("Hosted"), live), 0, 900);
    EXPECT_EQ (rig.block (hosted)->getDescription().category, "External");
    EXPECT_EQ (rig.block (hosted)->getBlockColour(), juce::Colours::darkgrey);
    EXPECT_NE (rig.block (hosted)->getIcon(), nullptr) << "the External icon";

    // A node that carries a colour keeps it through a rebuilt component.
    const auto gain = rig.addBlock ("Gain", 400, 0);
    rig.doc->getGraph().getNodeForId (gain)->setProperty ("dominantColour", "ff123456", false);
    // Dropping the components first makes the next pass build a new block, which has to take its
    // colour from the node property rather than from the earlier component.
    rig.canvas->cleanUp (true);
    rig.canvas->updateComponents (-1);
    EXPECT_EQ (rig.block (gain)->getBlockColour().getARGB(), 0xff123456u);
}

/** Which pins, on which channels and with which indices, by kind of processor. */
TEST (BlockLayout, PinsOfInternalBlocksHostedPluginsAndPortBlocks)
{
    BlockRig rig;
    const auto test = rig.addProcessor (std::make_unique<TestBlock>(), 0, 0);
    // Indices run through audio, MIDI and value pins without a break and start again at 0 on the
    // output side, while channels restart at the base of each signal kind. The second value input
    // is therefore channel value0 + 1 with index 4.
    const std::vector<BlockRig::PinInfo> testPins = {
        { 0, 0, true }, { midi0, 1, true }, { midi0 + 1, 2, true }, { value0, 3, true }, { value0 + 1, 4, true },
        { 0, 0, false }, { midi0, 1, false }, { midi0 + 1, 2, false }, { value0, 3, false }, { value0 + 1, 4, false },
    };
    EXPECT_EQ (rig.pinsOf (test), testPins);

    int live = 0;
    const auto hosted = rig.addProcessor (std::make_unique<FakeFormatInstance> (rig.fake->describe ("Hosted"), live), 0, 200);
    // The hosted plugin has two audio channels a side and no MIDI pins, so its value pins follow
    // at index 2.
    const std::vector<BlockRig::PinInfo> hostedPins = {
        { 0, 0, true }, { 1, 1, true }, { value0, 2, true }, { value0 + 1, 3, true },
        { 0, 0, false }, { 1, 1, false }, { value0, 2, false }, { value0 + 1, 3, false },
    };
    EXPECT_EQ (rig.pinsOf (hosted), hostedPins);
    juce::StringArray labels;
    for (auto* p : rig.block (hosted)->getPins())
        if (p->isInput)
            labels.add (p->getLabel());
    EXPECT_EQ (labels.joinIntoString (","), "In1,In2,ParamIdx,ParamVal");
    // A pin outside a Macro has no visible channel, marked by -1, which is why pinsOf falls back
    // to the pin's own channel.
    EXPECT_EQ (rig.block (hosted)->getPins()[0]->pin.visibleChannelIndex, -1);

    struct Sides { const char* type; bool inputs; bool outputs; };
    for (const auto& s : { Sides { "Send", true, false }, Sides { "Receive", false, true }, Sides { "Macro Input (MIDI)", false, true },
                           Sides { "Macro Output (Audio)", true, false } })
    {
        const auto id = rig.addBlock (s.type, 400, 0);
        bool ins = false, outs = false;
        for (auto* p : rig.block (id)->getPins())
            (p->isInput ? ins : outs) = true;
        // Both sides are compared, so an extra side fails as surely as a missing one.
        EXPECT_EQ (ins, s.inputs) << s.type;
        EXPECT_EQ (outs, s.outputs) << s.type;
    }

    // Unchanged counts keep the very same pins.
    auto* first = rig.block (test)->getPins()[0];
    rig.block (test)->updatePins();
    rig.block (test)->updatePins();
    // The pointer is compared because a rebuilt pin could have the same channel and index and
    // still be a different object.
    EXPECT_EQ (rig.block (test)->getPins()[0], first);
}

/** Pin bounds and wire ends in both orientations and views, and the missing-pin position. */
TEST (BlockLayout, PinPositionsAndWireEnds)
{
    {
        BlockRig rig (0);
        const auto id = rig.addProcessor (std::make_unique<TestBlock>(), 100, 40);   // 10 pins
        auto* b = rig.block (id);
        b->setDisplayName (juce::String::repeatedString ("W", 60), false);          // 300 wide: s = 27.2
        ASSERT_EQ (b->getWidth(), 300);
        // Each pin starts at 28 + i * 27.2, cut to a whole pixel, where 27.2 is (300 - 28) / 10.
        // Pin 4 lands at 136.8 and becomes 136, pin 5 at exactly 164.
        const int xs[] = { 28, 55, 82, 109, 136, 164, 191, 218, 245, 272 };
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (b->getPins()[i]->getBounds(), juce::Rectangle<int> (xs[i], 15, 27, 78)) << i;
        // The first pin is audio input 0; the wire ends at its bottom middle.
        EXPECT_EQ (b->getPinPos (0, true), (b->getPosition() + juce::Point<int> (28 + 13, 93)).toFloat());
        // The second MIDI output is the eighth pin in the row, after five inputs and two outputs,
        // hence x = 218. Half of its 27 pixels rounds down to 13.
        EXPECT_EQ (b->getPinPos (midi0 + 1, false), (b->getPosition() + juce::Point<int> (218 + 13, 93)).toFloat());

        b->toggleCompactView (true, true, false);
        // Compact pins are 6-pixel squares centred on elevenths of the width, so ten pins leave
        // equal gaps at both ends. The first one has 300 / 11 - 3 = 24.27, cut to 24.
        EXPECT_EQ (b->getPins()[0]->getBounds(), juce::Rectangle<int> ((int) (300.0 * 1 / 11 - 3), 14, 6, 6));
        EXPECT_TRUE (b->getPins()[0]->compact);
        EXPECT_EQ (b->getPinPos (0, true), (b->getPosition() + juce::Point<int> ((int) (300.0 / 11 - 3) + 3, 20)).toFloat());

        // TestBlock has two MIDI and two value channels a side, so both requests miss. The answer
        // is a point far off the canvas.
        EXPECT_EQ (b->getPinPos (midi0 + 7, true), juce::Point<float> (-10000.0f, -10000.0f));
        EXPECT_EQ (b->getPinPos (value0 + 2, false), juce::Point<float> (-10000.0f, -10000.0f));
    }
    {
        BlockRig rig (1);
        const auto id = rig.addProcessor (std::make_unique<TestBlock>(), 100, 40);
        auto* b = rig.block (id);
        const int W = b->getWidth();
        auto* in2 = b->getPins()[2];
        auto* out1 = b->getPins()[6];
        EXPECT_EQ (in2->getBounds(), juce::Rectangle<int> (0, 45, W / 2, 15));
        // Rounding the start up keeps the output column flush with the right edge at odd widths:
        // 157 gives inputs 0 to 78 and outputs 79 to 157, with one spare pixel between.
        EXPECT_EQ (out1->getBounds(), juce::Rectangle<int> ((W + 1) / 2, 30, W / 2, 15));
        // In this orientation a wire ends 11 pixels in from the block's outer edge and 8 down the
        // 15-pixel row.
        EXPECT_EQ (b->getPinPos (midi0 + 1, true), (b->getPosition() + juce::Point<int> (11, 45 + 8)).toFloat());
        EXPECT_EQ (b->getPinPos (midi0, false), (b->getPosition() + juce::Point<int> ((W + 1) / 2 + W / 2 - 11, 30 + 8)).toFloat());

        b->toggleCompactView (true, true, false);
        EXPECT_EQ (b->getPins()[2]->getBounds().getY(), 24);
        EXPECT_EQ (b->getPinPos (midi0 + 1, true), (b->getPosition() + juce::Point<int> (6, 24 + 3)).toFloat());

        // Inputs only: the column takes the whole width.
        const auto send = rig.addBlock ("Send", 400, 40);
        auto* s = rig.block (send);
        EXPECT_EQ (s->getPins()[0]->getWidth(), s->getWidth());
    }
}

/** A Macro block shows the port blocks placed inside it, in canvas order, numbered from 1,
    and its processor takes their counts so the graph accepts wires on those pins. */
TEST (BlockLayout, MacroPinsComeFromItsPortBlocks)
{
    BlockRig rig;
    const auto macro = rig.addBlock ("Macro", 0, 0);
    // Port blocks name their Macro by this uid, stored as an int in their parentMacro property.
    const int m = (int) macro.uid;
    const auto audioIn = rig.addBlock ("Macro Input (Audio)", 0, 100, m);
    const auto midiIn = rig.addBlock ("Macro Input (MIDI)", 0, 200, m);
    const auto midiOut = rig.addBlock ("Macro Output (MIDI)", 0, 300, m);
    const auto outside = rig.addBlock ("Macro Input (Value)", 0, 400);   // not in the macro
    juce::ignoreUnused (outside);
    rig.canvas->updateComponents (-1);

    auto* b = rig.block (macro);
    EXPECT_FALSE (b->haveMacroPortsChanged()) << "the synchronisation took the ports";
    // Numbering from 1 restarts on the output side, so the audio and MIDI inputs are 1 and 2 and
    // the MIDI output is 1 again. Channels count within each kind, so both MIDI pins show midi0.
    const std::vector<BlockRig::PinInfo> expected = { { 0, 1, true }, { midi0, 2, true }, { midi0, 1, false } };
    EXPECT_EQ (rig.pinsOf (macro), expected);
    // The pin's nodeID is that of the port block inside, not of the Macro that displays it.
    EXPECT_EQ (b->getPins()[0]->pin.nodeID, audioIn);
    EXPECT_EQ (b->getPins()[1]->pin.nodeID, midiIn);
    EXPECT_EQ (b->getPins()[2]->pin.nodeID, midiOut);
    EXPECT_EQ (b->getPins()[1]->getPropertyPrefix(), "InPin.2.");

    auto* processor = dynamic_cast<Macro*> (rig.doc->getGraph().getNodeForId (macro)->getProcessor());
    ASSERT_NE (processor, nullptr);
    const auto counts = processor->getPinCounts();
    EXPECT_EQ (counts.audioIns, 1);
    EXPECT_EQ (counts.midiIns, 1);
    EXPECT_EQ (counts.midiOuts, 1);
    // The value input placed outside would make this sum 1 if it were counted.
    EXPECT_EQ (counts.valueIns + counts.valueOuts + counts.audioOuts, 0);

    // Renaming a port block renames the Macro's pin.
    rig.block (midiIn)->setDisplayName ("Keys", false);
    // No canvas pass runs in between, so the new name has to reach the existing pin directly.
    EXPECT_EQ (b->getPins()[1]->getDefaultLabel(), "Keys");

    // Placing another kind of block inside does not mark the ports changed; a port block does.
    auto* other = rig.block (rig.addBlock ("Gain", 300, 0));
    // The Gain goes in first because the check needs a flag that no port block has raised yet.
    other->setParentMacro (b);
    EXPECT_FALSE (b->haveMacroPortsChanged());
    auto* port = rig.block (rig.addBlock ("Macro Output (Value)", 300, 200));
    port->setParentMacro (b);
    EXPECT_TRUE (b->haveMacroPortsChanged());
    EXPECT_EQ ((int) rig.doc->getGraph().getNodeForId (port->getNodeId())->getProperty ("parentMacro", 0), m);
}

} // namespace deduvave::test
