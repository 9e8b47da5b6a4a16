#pragma once

#include <cstdint>

namespace deduvave
{

/** Hash by which blocks switch on property names in onPropertySet().

    h("") = 5381 and h(c + rest) = (h(rest) * 33) ^ c modulo 2^32, built from the last character
    backwards; each byte counts as a signed char, so bytes from 0x80 up mix in negative values.
    Reads from `start` to the terminating zero. A null text hashes as the empty text. */
uint32_t str2int (const char* text, int start = 0) noexcept;

/** The same hash, usable in constant expressions (e.g. case labels). */
constexpr uint32_t str2intConst (const char* text, int start = 0) noexcept
{
    return text[start] == 0 ? 5381u
                            : (str2intConst (text, start + 1) * 33u) ^ (uint32_t) (int32_t) (signed char) text[start];
}

} // namespace deduvave
