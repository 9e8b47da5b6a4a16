#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace deduvave
{

/** The numeric and text helpers that scripts call (hex, toStr, popcount...), as plain
    functions of doubles: the script engine binds them, the editors and tests call them
    directly. None allocates, locks or throws, so all of them are safe on the audio thread. */
namespace ScriptFunctions
{
    /** Truncation toward zero to a signed 32-bit integer; NaN and values outside the range
        give -2147483648, what the x86 conversion gives, on every platform. */
    std::int32_t toInt32 (double x) noexcept;

    double type (double x) noexcept;                  // x & 0xF0, the status nibble
    double channel (double x) noexcept;               // x & 0x0F, the channel nibble
    double bitwiseAnd (double a, double b) noexcept;
    double bitwiseOr (double a, double b) noexcept;
    double bitwiseXor (double a, double b) noexcept;
    double bitwiseNot (double a) noexcept;
    double shiftLeft (double a, double n) noexcept;   // by n & 31, as a signed 32-bit result
    double shiftRight (double a, double n) noexcept;  // by n & 31, copying the sign bit
    double popcount (double x) noexcept;
    double lzcount32 (double x) noexcept;             // 31 for 0
    double lzcount16 (double x) noexcept;             // lzcount32 - 16
    double lzcount8 (double x) noexcept;              // lzcount32 - 24
    double tzcount (double x) noexcept;               // 0 for 0

    /** Reads text (exactly `length` characters, no terminator needed) as an unsigned 64-bit
        number in base 2, 10 or 16: leading white space, an optional sign ("-" negates modulo
        2^64), "0x" in base 16, digits up to the first non-digit. No digit, or a number beyond
        64 bits, gives 0. */
    double textToNumber (const char* text, std::size_t length, int base) noexcept;

    /** Writes x as scripts show numbers: an integral value without a point ("42", "-3"), any
        other in fixed notation with six decimals less its trailing zeros ("1.5", "0."),
        "nan" and "inf"/"-inf". Returns the length written (at most size - 1, terminated). */
    std::size_t numberToText (double x, char* out, std::size_t size) noexcept;

    /** Room numberToText may need for any double. */
    constexpr std::size_t maxNumberText = 400;

    /** The script with every hexadecimal literal ("0x7F", as users write MIDI bytes) written
        in decimal, which is all the language reads: right-aligned in the literal's place, so
        that positions in the text stay where they were. Strings and comments are left alone,
        and so is a literal that runs into a name ("0x1Fg") or does not fit in 64 bits. */
    std::string withDecimalHexLiterals (const std::string& script);
}

} // namespace deduvave
