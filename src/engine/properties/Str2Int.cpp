#include "engine/properties/Str2Int.h"

#include <cstring>

namespace deduvave
{

uint32_t str2int (const char* text, int start) noexcept
{
    if (text == nullptr || start < 0)
        return 5381u;

    const auto length = (long) std::strlen (text);
    uint32_t hash = 5381u;

    // Iterative form of the recursive definition: it would overflow the stack on long texts.
    for (long i = length - 1; i >= (long) start; --i)
        hash = (hash * 33u) ^ (uint32_t) (int32_t) (signed char) text[i];

    return hash;
}

} // namespace deduvave
