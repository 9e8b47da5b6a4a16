#include "blocks/value/ValueAbs.h"

#include <gtest/gtest.h>
#include <limits>

namespace deduvave
{
namespace
{

// A wire from a project file may name any pin; counting it must neither overflow nor land on
// another pin's count.
TEST (ValueBlockWireCounts, ExtremePinNumbersCountOnTheirOwnPin)
{
    ValueAbs block;
    constexpr auto highest = std::numeric_limits<int>::max();
    constexpr auto lowest = std::numeric_limits<int>::min();

    block.onPortConnected (highest, true, valueSignal);
    block.onPortConnected (lowest, false, valueSignal);

    EXPECT_EQ (block.wiresOn (valueSignal, highest, true), 1);
    EXPECT_EQ (block.wiresOn (valueSignal, lowest, false), 1);
    for (const auto index : { -1, 0, 1 })
    {
        EXPECT_EQ (block.wiresOn (valueSignal, index, true), 0) << index;
        EXPECT_EQ (block.wiresOn (valueSignal, index, false), 0) << index;
    }

    block.onPortDisconnected (highest, true, valueSignal);
    EXPECT_EQ (block.wiresOn (valueSignal, highest, true), 0);
}

} // namespace
} // namespace deduvave
