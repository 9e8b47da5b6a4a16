/*
 * Builds pin names numbered from 1: "In" with a count of 2 gives "In1" and "In2", and a count of 0
 * gives an empty array.
 */
#include "blocks/midi/MidiOnlyBlock.h"

namespace deduvave
{

juce::StringArray numberedPinNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}

} // namespace deduvave
