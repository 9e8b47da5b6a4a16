#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Checks the text of a saved LV2 state (Turtle, as lilv writes it) before lilv reads it.
    lilv trusts the model it builds from the text: a state cut short, one without the preset
    that names it, a port without a symbol or a node that refers to itself makes it follow a
    null pointer or recurse without end. This reads the text with serd alone (no model, no
    plug-in) and says what lilv would choke on. Any thread; allocates. */
class Lv2StateCheck
{
public:
    /** Ok, or why the text must not reach lilv ("the state's text is cut short or malformed
        (line 1: ...)"). The bytes need no terminating zero. */
    static juce::Result check (const char* text, size_t numBytes);

    /** The most a state's text may hold. */
    static constexpr size_t maxBytes = 64u << 20;
};

} // namespace deduvave
