#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <ostream>
#include <vector>

namespace deduvave::test
{

/** One event as an output carried it, at an absolute sample time: a MIDI message (its raw
    bytes) or a value (no bytes). Times are doubles because values may fall between samples. */
struct Event
{
    double time = 0.0;
    std::vector<juce::uint8> bytes;
    double value = 0.0;

    bool isMidi() const noexcept                    { return ! bytes.empty(); }
    bool operator== (const Event& other) const;
    bool operator!= (const Event& other) const      { return ! operator== (other); }
};

using Events = std::vector<Event>;

inline Event event (juce::int64 time, std::vector<juce::uint8> bytes)   { return { (double) time, std::move (bytes), 0.0 }; }
inline Event valueEvent (double time, double value)                     { return { time, {}, value }; }

/** "@17 [90 3C 64]" or "@17 = 0.5" */
std::ostream& operator<< (std::ostream& os, const Event& e);

/** Compares two event lists event by event; on a difference, says where the lists part (the
    first differing event, expected against got, with its neighbours) and how long each is. */
::testing::AssertionResult sameEvents (const char* expectedText, const char* gotText, const Events& expected, const Events& got);

#define EXPECT_EVENTS(expected, got) EXPECT_PRED_FORMAT2 (::deduvave::test::sameEvents, expected, got)
#define ASSERT_EVENTS(expected, got) ASSERT_PRED_FORMAT2 (::deduvave::test::sameEvents, expected, got)

/** The values, or the times, of a list of recorded value events. */
template <typename E>
std::vector<double> valuesOf (const std::vector<E>& events)
{
    std::vector<double> v;
    for (auto& e : events)
        v.push_back (e.value);
    return v;
}

template <typename E>
std::vector<double> timesOf (const std::vector<E>& events)
{
    std::vector<double> t;
    for (auto& e : events)
        t.push_back ((double) e.time);
    return t;
}

} // namespace deduvave::test
