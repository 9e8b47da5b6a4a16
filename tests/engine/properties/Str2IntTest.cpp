#include <gtest/gtest.h>

#include "engine/properties/Str2Int.h"

using deduvave::str2int;

TEST (Str2Int, KnownValuesAndSignedBytes)
{
    EXPECT_EQ (str2int ("abc"), 193415941u);
    EXPECT_EQ (str2int (""), 5381u);
    EXPECT_EQ (str2int ("xabc", 1), str2int ("abc"));
    EXPECT_EQ (str2int (nullptr), 5381u);

    // A UTF-8 lead byte (195) mixes in -61 sign-extended, not 195.
    static constexpr char text[] = { 'a', (char) 195, 0 };
    constexpr uint32_t expected = ((5381u * 33u ^ (uint32_t) -61) * 33u) ^ (uint32_t) 'a';
    EXPECT_EQ (str2int (text), expected);

    // Evaluated by the compiler, as in a case label.
    static_assert (deduvave::str2intConst ("abc") == 193415941u);
    static_assert (deduvave::str2intConst (text) == expected);
}
