#include <gtest/gtest.h>

#include "engine/graph/NodeHotFlags.h"

using namespace deduvave;

TEST (NodeHotFlags, OnlyTheLayoutItWasBuiltForWithNoFlagUpIsUsual)
{
    // The render runs a node as usual on one comparison; each flag, and every other layout count
    // (including one that wrapped past 65535), must spoil it without disturbing the others.
    struct Case { bool bypassed, inbound; int pinChanges; bool usual; };
    const Case cases[] = {
        { false, false, 0, true },
        { true,  false, 0, false },
        { false, true,  0, false },
        { true,  true,  0, false },
        { false, false, 1, false },
        { false, false, 65536, true },    // the count wraps within its 16 bits
        { true,  true,  65535, false },
    };

    for (const auto& c : cases)
    {
        NodeHotFlags flags;
        const auto built = flags.getPinLayout();
        flags.setBypassed (c.bypassed);
        flags.setInboundMidi (c.inbound);
        for (int i = 0; i < c.pinChanges; ++i)
            flags.countPinChange();

        EXPECT_EQ (flags.load() == NodeHotFlags::usualFor (built), c.usual) << c.bypassed << c.inbound << c.pinChanges;
        EXPECT_EQ (flags.isBypassed(), c.bypassed);
        EXPECT_EQ (flags.hasInboundMidi(), c.inbound);
        EXPECT_EQ (flags.getPinLayout(), (std::uint16_t) c.pinChanges);

        flags.setBypassed (false);
        flags.setInboundMidi (false);
        EXPECT_EQ (flags.getPinLayout(), (std::uint16_t) c.pinChanges) << "clearing a flag kept the count";
    }
}

TEST (NodeHotFlags, TheKeepersBitsAndTheNodesShareTheWordWithoutDisturbingEachOther)
{
    // A block's frame keeps its own flags in the upper half: raising and lowering them must leave
    // the node's flags and count alone, and the node's changes must leave the frame's bits alone.
    NodeHotFlags flags;
    const auto built = flags.getPinLayout();

    EXPECT_EQ (flags.raiseOwnerBits (0x15u), 0u);
    EXPECT_EQ (flags.getOwnerBits(), 0x15u);
    EXPECT_EQ (flags.load() & NodeHotFlags::nodeMask, NodeHotFlags::usualFor (built)) << "the keeper's bits spoiled the node's half";

    flags.setBypassed (true);
    flags.setInboundMidi (true);
    flags.countPinChange();
    EXPECT_EQ (flags.getOwnerBits(), 0x15u) << "the node's changes touched the keeper's bits";

    EXPECT_EQ (flags.lowerOwnerBits (0x05u), 0x15u);
    EXPECT_EQ (flags.getOwnerBits(), 0x10u);
    EXPECT_TRUE (flags.isBypassed());
    EXPECT_TRUE (flags.hasInboundMidi());
    EXPECT_EQ (flags.getPinLayout(), (std::uint16_t) (built + 1));

    flags.setBypassed (false);
    flags.setInboundMidi (false);
    EXPECT_EQ (flags.load(), NodeHotFlags::ownerWord (0x10u) | NodeHotFlags::usualFor ((std::uint16_t) (built + 1)));
}
