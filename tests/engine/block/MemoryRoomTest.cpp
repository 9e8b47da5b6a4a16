#include "engine/block/MemoryRoom.h"

#include <gtest/gtest.h>
#include <new>

namespace deduvave::test
{

// The room is really asked for: a request no machine can grant is refused, and the program
// goes on.
TEST (MemoryRoom, TellsRoomThereIsFromRoomThereIsNot)
{
    constexpr auto petabyte = std::size_t (1) << 50;

    EXPECT_TRUE (MemoryRoom::isLeft());
    EXPECT_TRUE (MemoryRoom::isLeft (1));
    EXPECT_FALSE (MemoryRoom::isLeft (petabyte));

    EXPECT_NO_THROW (MemoryRoom::require());
    EXPECT_THROW (MemoryRoom::require (petabyte), std::bad_alloc);
    EXPECT_TRUE (MemoryRoom::isLeft()) << "asking took nothing";
}

} // namespace deduvave::test
