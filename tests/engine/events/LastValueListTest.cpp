#include <gtest/gtest.h>

#include "engine/events/LastValueList.h"

namespace deduvave::test
{
namespace
{

TEST (LastValueList, KeepsEveryValueAsItGrowsPastItsInlineRoom)
{
    LastValueList<2> list;
    EXPECT_TRUE (list.isEmpty());
    EXPECT_EQ (list[0], 0.0);

    for (int i = 0; i < 5; ++i)
    {
        list.add (0.0);
        list.setUnchecked (i, 10.0 * (i + 1));

        // Every value set so far survives the move to the heap past the inline room.
        for (int k = 0; k <= i; ++k)
            EXPECT_EQ (list.getUnchecked (k), 10.0 * (k + 1)) << "after " << i + 1 << " values";
    }

    EXPECT_EQ (list.size(), 5);
    EXPECT_EQ (list[4], 50.0);
    EXPECT_EQ (list[5], 0.0);    // out of range reads 0, as the library's array does
    EXPECT_EQ (list[-1], 0.0);
}

} // namespace
} // namespace deduvave::test
