/*
 * Converts between the doubles that scripts compute with and 32-bit patterns, number text and
 * script literals. The bit functions share one path: the argument is truncated by toInt32, the
 * work is done on its unsigned pattern, and the pattern returns as a signed value. The text
 * functions read and write characters in the caller's memory, and the last function rewrites a
 * whole script. Nothing is remembered between calls.
 */
#include "scripting/expression/ScriptFunctions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace deduvave
{

namespace ScriptFunctions
{

// NaN fails both comparisons and so takes the fallback. The lower bound lies one below the
// smallest integer because truncation brings -2147483648.5 back into range.
std::int32_t toInt32 (double x) noexcept
{
    // Written out: a plain cast of NaN or an out-of-range value is undefined in C++.
    if (! (x > -2147483649.0 && x < 2147483648.0))
        return std::numeric_limits<std::int32_t>::min();
    return (std::int32_t) x;
}

namespace
{
    // The signed conversion comes first, so 4294967295 is out of range and yields the pattern
    // 0x80000000, not 0xFFFFFFFF.
    std::uint32_t bitsOf (double x) noexcept   { return (std::uint32_t) toInt32 (x); }
    double fromBits (std::uint32_t bits) noexcept { return (double) (std::int32_t) bits; }

    int leadingZeros (std::uint32_t bits) noexcept
    {
        // __builtin_clz is undefined for 0, so 0 must be answered before it.
        if (bits == 0)
            return 31;   // as the scripts have always counted it
        return __builtin_clz (bits);
    }
}

double type (double x) noexcept                    { return fromBits (bitsOf (x) & 0xF0u); }
double channel (double x) noexcept                 { return fromBits (bitsOf (x) & 0x0Fu); }
double bitwiseAnd (double a, double b) noexcept    { return fromBits (bitsOf (a) & bitsOf (b)); }
double bitwiseOr (double a, double b) noexcept     { return fromBits (bitsOf (a) | bitsOf (b)); }
double bitwiseXor (double a, double b) noexcept    { return fromBits (bitsOf (a) ^ bitsOf (b)); }
double bitwiseNot (double a) noexcept              { return fromBits (~bitsOf (a)); }
// Shifting unsigned bits drops what leaves at the top: 1 shifted by 31 gives -2147483648, and a
// count of 33 shifts by 1.
double shiftLeft (double a, double n) noexcept     { return fromBits (bitsOf (a) << (bitsOf (n) & 31u)); }

// Negatives round down: for -5 shifted by 1, ~(-5) is 4, 4 >> 1 is 2, and ~2 is -3.
double shiftRight (double a, double n) noexcept
{
    const auto count = (int) (bitsOf (n) & 31u);
    const auto value = toInt32 (a);
    // An arithmetic shift, spelled so that it does not rely on how the compiler shifts negatives.
    return value >= 0 ? (double) (value >> count) : (double) ~((~value) >> count);
}

double popcount (double x) noexcept   { return (double) __builtin_popcount (bitsOf (x)); }
double lzcount32 (double x) noexcept  { return (double) leadingZeros (bitsOf (x)); }
// Goes negative for wider values: 0x10000 has 15 leading zeros, which gives -1.
double lzcount16 (double x) noexcept  { return (double) (leadingZeros (bitsOf (x)) - 16); }
double lzcount8 (double x) noexcept   { return (double) (leadingZeros (bitsOf (x)) - 24); }

double tzcount (double x) noexcept
{
    const auto bits = bitsOf (x);
    return bits == 0 ? 0.0 : (double) __builtin_ctz (bits);
}

double textToNumber (const char* text, std::size_t length, int base) noexcept
{
    std::size_t i = 0;
    // Past the end this yields 0, which is neither sign nor digit, so the look-ahead below needs
    // no bounds checks.
    auto at = [&] (std::size_t k) { return k < length ? (unsigned char) text[k] : 0u; };

    // strchr also finds the terminator when asked for 0, hence the separate test that stops at a
    // zero byte.
    while (i < length && std::strchr (" \t\n\v\f\r", (int) at (i)) != nullptr && at (i) != 0)
        ++i;

    bool negative = false;
    if (at (i) == '+' || at (i) == '-')
        negative = at (i++) == '-';

    auto digitOf = [base] (unsigned c) -> int
    {
        int d = -1;
        if (c >= '0' && c <= '9')       d = (int) (c - '0');
        else if (c >= 'a' && c <= 'f')  d = (int) (c - 'a') + 10;
        else if (c >= 'A' && c <= 'F')  d = (int) (c - 'A') + 10;
        return d < base ? d : -1;
    };

    // The prefix is skipped only when a digit follows it; a bare "0x" reads as the digit 0 and
    // stops at the x.
    if (base == 16 && at (i) == '0' && (at (i + 1) == 'x' || at (i + 1) == 'X') && digitOf (at (i + 2)) >= 0)
        i += 2;

    std::uint64_t value = 0;
    bool anyDigit = false;
    for (int d; (d = digitOf (at (i))) >= 0; ++i)
    {
        anyDigit = true;
        // Tested before multiplying, since the product would wrap. In base 10, 1844674407370955161
        // may still take a 5 (the limit is then 1844674407370955161) but not a 6 (the limit drops
        // by one).
        if (value > (std::numeric_limits<std::uint64_t>::max() - (std::uint64_t) d) / (std::uint64_t) base)
            return 0.0;   // does not fit in 64 bits
        value = value * (std::uint64_t) base + (std::uint64_t) d;
    }

    if (! anyDigit)
        return 0.0;

    return (double) (negative ? (std::uint64_t) 0 - value : value);
}

std::size_t numberToText (double x, char* out, std::size_t size) noexcept
{
    if (size == 0)
        return 0;

    auto put = [out, size] (const char* s)
    {
        std::snprintf (out, size, "%s", s);
        return std::strlen (out);
    };

    if (std::isnan (x))
        return put ("nan");   // glibc would print "-nan" for the NaN that 0/0 makes
    if (std::isinf (x))
        return put (x > 0 ? "inf" : "-inf");

    // The bound is 2^63: below it the cast to long long is defined.
    if (std::fabs (x) < 9223372036854775808.0 && x == std::trunc (x))
    {
        std::snprintf (out, size, "%lld", (long long) x);   // -0.0 prints "0"
        return std::strlen (out);
    }

    std::snprintf (out, size, "%.6f", x);
    // The point ends the stripping, so "100.500000" becomes "100.5" and "0.000000" becomes "0.".
    auto length = std::strlen (out);
    while (length > 0 && out[length - 1] == '0')
        out[--length] = 0;
    return length;
}

// Scans the original and edits a copy. The copy may have grown, so position i of the script is
// found in it at i + (out.size() - n).
std::string withDecimalHexLiterals (const std::string& script)
{
    auto isNameChar = [] (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_' || c == '.'; };
    auto isHexDigit = [] (char c) { return std::isxdigit ((unsigned char) c) != 0; };

    std::string out = script;
    const auto n = script.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const char c = script[i];
        const char next = i + 1 < n ? script[i + 1] : 0;

        if (c == '\'')                                  // a string: to its closing quote
        {
            for (++i; i < n && script[i] != '\''; ++i)
                if (script[i] == '\\')
                    ++i;
            continue;
        }
        if (c == '#' || (c == '/' && next == '/'))     // a line comment
        {
            while (i < n && script[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && next == '*')                   // a block comment
        {
            const auto end = script.find ("*/", i + 2);
            i = end == std::string::npos ? n : end + 1;
            continue;
        }
        // A zero inside a longer name or number, as in "a0x1" or "10x1", starts no literal.
        if (c != '0' || (next != 'x' && next != 'X') || i + 2 >= n || ! isHexDigit (script[i + 2])
             || (i > 0 && isNameChar (script[i - 1])))
            continue;

        auto end = i + 2;
        while (end < n && isHexDigit (script[end]))
            ++end;
        if (end < n && isNameChar (script[end]))
        {
            i = end - 1;
            continue;
        }

        const auto length = end - i;
        // Counts digits, leading zeros included; stoull would throw on a value beyond 64 bits.
        if (length - 2 > 16)
        {
            i = end - 1;   // beyond 64 bits: left as it is (and refused)
            continue;
        }
        const auto decimal = std::to_string (std::stoull (script.substr (i + 2, length - 2), nullptr, 16));
        if (decimal.size() > length)   // only past 40 bits: the rest of the line moves a little
        {
            out.replace (i + (out.size() - n), length, decimal);
            i = end - 1;
            continue;
        }
        // "0x7F" becomes " 127": four characters either way.
        out.replace (i + (out.size() - n), length, std::string (length - decimal.size(), ' ') + decimal);
        i = end - 1;
    }
    return out;
}

} // namespace ScriptFunctions

} // namespace deduvave
