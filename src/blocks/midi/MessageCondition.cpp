/*
 * Creates the six parameters of a condition and tests raw MIDI bytes against their current values,
 * checking the length before each data byte is read.
 */
#include "blocks/midi/MessageCondition.h"

namespace deduvave
{

MessageCondition::Parameters MessageCondition::makeParameters (const juce::String& suffix)
{
    const auto make = [&suffix] (const char* name, int minimum, int maximum, int defaultValue)
    {
        const auto id = name + suffix;
        return std::make_unique<juce::AudioParameterInt> (id, id, minimum, maximum, defaultValue);
    };

    return { make ("Status", 8, 14, 11), make ("Channel", 1, 16, 1),
             make ("Data1Min", 0, 127, 0), make ("Data1Max", 0, 127, 127),
             make ("Data2Min", 0, 127, 0), make ("Data2Max", 0, 127, 127) };
}

bool MessageCondition::matches (const juce::uint8* data, int numBytes) const noexcept
{
    if (numBytes < 1 || data[0] >= 0xF0)
        return false;

    const int kind = data[0] >> 4;
    // The status byte's low four bits count channels from 0, the parameter from 1: 0xB2 is kind 11
    // on channel 3.
    if (kind != status().get() || (data[0] & 0x0F) + 1 != channel().get())
        return false;

    const bool single = hasSingleDataByte (kind);
    if (numBytes < (single ? 2 : 3))
        return false;

    // Both ends are inclusive; a minimum above its maximum leaves no value that matches.
    if (! (data1Min().get() <= data[1] && data[1] <= data1Max().get()))
        return false;

    return single || (data2Min().get() <= data[2] && data[2] <= data2Max().get());
}

} // namespace deduvave
