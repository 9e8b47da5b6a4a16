/*
 * Compares recorded events and prints them for test failures. sameEvents looks for the first pair
 * that differs under Event's equality, and returns success without formatting anything when there
 * is none. Otherwise it prints the rows around that place through the stream operator, which tells
 * MIDI from values by whether the event has bytes.
 */
#include "support/Event.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace deduvave::test
{

bool Event::operator== (const Event& other) const
{
    // NaN does not equal itself, so without the second test an expected NaN would fail against a
    // received NaN.
    const auto sameValue = value == other.value || (std::isnan (value) && std::isnan (other.value));
    return time == other.time && bytes == other.bytes && sameValue;
}

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << "@";
    if (e.time == std::floor (e.time))
        os << (juce::int64) e.time;
    else
        os << juce::String (e.time, 4);
    // Zeros go first, then the point: 0.5000000000 becomes 0.5 and 10.0000000000 becomes 10.
    // Trimming both characters in one call would turn 10 into 1.
    if (! e.isMidi())
        return os << " = " << juce::String (e.value, 10).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    os << " [";
    for (size_t i = 0; i < e.bytes.size(); ++i)
        os << (i ? " " : "") << juce::String::toHexString ((int) e.bytes[i]).toUpperCase().paddedLeft ('0', 2);
    return os << "]";
}

::testing::AssertionResult sameEvents (const char* expectedText, const char* gotText, const Events& expected, const Events& got)
{
    const auto common = std::min (expected.size(), got.size());
    size_t first = 0;
    while (first < common && expected[first] == got[first])
        ++first;

    // If one list is the start of the other, only the sizes tell them apart.
    if (first == common && expected.size() == got.size())
        return ::testing::AssertionSuccess();

    std::ostringstream out;
    out << gotText << " differs from " << expectedText << " at event " << first
        << " (expected " << expected.size() << " events, got " << got.size() << ")\n";

    const auto row = [&out] (const char* label, const Events& list, size_t k)
    {
        out << "  " << label << " #" << k << ": ";
        if (k < list.size())
            out << list[k];
        else
            out << "(none)";
        out << "\n";
    };

    // The first differing event with two on either side, expected above got.
    const auto from = first >= 2 ? first - 2 : 0;
    for (auto k = from; k < std::max (expected.size(), got.size()) && k <= first + 2; ++k)
    {
        if (k == first)
            out << "  ----\n";
        row ("expected", expected, k);
        row ("got     ", got, k);
    }

    return ::testing::AssertionFailure() << out.str();
}

} // namespace deduvave::test
