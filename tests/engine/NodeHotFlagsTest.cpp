#include <gtest/gtest.h>

#include "engine/NodeHotFlags.h"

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
