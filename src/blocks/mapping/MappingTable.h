#pragma once

#include "blocks/mapping/MappingTuple.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cstdint>

namespace deduvave
{

/** A "MIDI Map" table as the audio thread applies it: the rows with their hexadecimal texts
    read into tokens once, in fixed storage, so that handing a table over and applying it never
    allocates. Built on the message thread (add()), published whole, read on the audio thread
    (apply()).

    A custom text is tokens split at spaces and tabs (double quotes group; two separators in a
    row make an empty token). A token's first two characters may be `*`: the first stands for
    the high hexadecimal digit of the message byte at the token's position, the second for its
    low digit; the token is then read as a hexadecimal number (an optional 0x, digits up to the
    first other character, 0 without digits). A source pattern matches a message of exactly its
    length whose every byte equals its token's whole number; a destination sends the low eight
    bits of each token, when they make a complete message. */
class MappingTable
{
public:
    static constexpr int maxMappings = 256;
    /** Tokens of all custom texts of a table together. */
    static constexpr int maxTokens = 4096;
    /** The longest message a custom destination may build. */
    static constexpr int maxMessageBytes = 256;

    /** Message thread: empties the table. */
    void clear() noexcept { numMappings = 0; numTokens = 0; }

    /** Message thread: appends a row; false when the table has no room for it. */
    bool add (const MappingTuple& row);

    int size() const noexcept { return numMappings; }

    /** Which output a message goes to. */
    enum class Output { mapped, filtered, unmapped };

    /** Audio thread: runs one message through the rows in order and calls
        `send (Output, bytes, numBytes)` for each message that leaves. */
    template <typename Send>
    void apply (const juce::uint8* data, int numBytes, Send&& send) const noexcept;

    /** True when bytes make a message a custom destination may send: more than three, a first
        byte from 0xF0, or a status byte with exactly its message's length. */
    static bool isCompleteMessage (const juce::uint8* bytes, int numBytes) noexcept;

    /** The tokens of a custom text, as the table splits it. */
    static juce::StringArray tokensOf (const juce::String& text);

private:
    /** A token, read once: its first two characters (either may be a wildcard) and the number
        that the characters after them make. */
    struct Token
    {
        char first = 0, second = 0;       // 0: no character
        juce::uint8 restDigits = 0;       // leading hexadecimal digits after the first two, up to 3
        juce::uint8 restLow = 0;          // their number's low eight bits
        bool restFitsByte = true;         // their number is below 256
    };

    /** A token's number for a message: its low eight bits and whether the whole is below 256. */
    struct Value { juce::uint8 low = 0; bool fitsByte = true; };
    static Value valueOf (const Token&, const juce::uint8* message, int numBytes, int position, bool substitute) noexcept;
    static Token tokenOf (const juce::String& text);

    struct Mapping
    {
        int sourceC = 0, destC = 0, sourceT = 0, destT = 0, sourceMappingType = 0, destMappingType = 0;
        bool stopIfMapped = true;
        int sourceFirst = 0, sourceCount = 0, destFirst = 0, destCount = 0;
    };

    /** Fills `out` with a destination's bytes; the number of bytes, 0 when they make no message. */
    int buildCustom (const Mapping&, const juce::uint8* data, int numBytes, bool substitute, juce::uint8* out) const noexcept;
    bool patternMatches (const Mapping&, const juce::uint8* data, int numBytes) const noexcept;
    static int rebuild (const Mapping&, const juce::uint8* data, int numBytes, juce::uint8* out) noexcept;

    std::array<Mapping, (size_t) maxMappings> mappings {};
    std::array<Token, (size_t) maxTokens> tokens {};
    int numMappings = 0, numTokens = 0;
};

template <typename Send>
void MappingTable::apply (const juce::uint8* data, int numBytes, Send&& send) const noexcept
{
    if (numBytes <= 0)
        return;

    std::array<juce::uint8, (size_t) maxMessageBytes> built;
    bool mapped = false;

    for (int i = 0; i < numMappings; ++i)
    {
        const auto& m = mappings[(size_t) i];

        if (m.sourceMappingType != 1)
        {
            // A standard source: the type's high digit, then the first data byte unless any
            // will do. A message without data bytes matches only a row that takes any.
            if (m.sourceT == 0 || (m.sourceT >> 4) != (data[0] >> 4))
                continue;
            if (m.sourceC != 128 && (numBytes < 2 || data[1] != m.sourceC))
                continue;

            if (m.destMappingType == 2)
            {
                send (Output::filtered, data, numBytes);
                mapped = true;
            }
            else if (m.destMappingType == 0)
            {
                if (const int n = rebuild (m, data, numBytes, built.data()); n > 0)
                    send (Output::mapped, built.data(), n);
                mapped = true;
            }
            else if (m.destMappingType == 1)
            {
                if (const int n = buildCustom (m, data, numBytes, false, built.data()); n > 0)
                {
                    send (Output::mapped, built.data(), n);
                    mapped = true;
                }
                else if (! mapped)
                {
                    continue;   // nothing to send: as if this row had not matched
                }
            }
            else
            {
                mapped = true;
            }
        }
        else
        {
            if (! patternMatches (m, data, numBytes))
            {
                mapped = false;
                continue;
            }

            if (m.destMappingType == 2)
            {
                send (Output::filtered, data, numBytes);
                mapped = true;
            }
            else if (const int n = buildCustom (m, data, numBytes, true, built.data()); n > 0)
            {
                send (Output::mapped, built.data(), n);
                mapped = true;
            }
            else
            {
                mapped = false;
                continue;
            }
        }

        if (m.stopIfMapped)
            return;
    }

    if (! mapped)
        send (Output::unmapped, data, numBytes);
}

} // namespace deduvave
