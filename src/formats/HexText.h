#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace deduvave
{

/** Bytes written as hexadecimal text, as the message editors take them. */
struct HexText
{
    /** A token read as an unsigned hexadecimal number, its low eight bits kept: leading white
        space and a 0x prefix skipped, stopping at the first other character; no digits read 0. */
    static juce::uint8 readByte (const juce::String& token);

    /** The bytes of one line: tokens at spaces (double quotes group), empty tokens skipped. */
    static std::vector<juce::uint8> bytesOf (const juce::String& line);

    /** The editors' formatting of typed text into pairs ("90 40 "), a line feed kept only after
        a byte's space: the new text, and whether the caret (at `caret` before) moves one on. */
    static std::pair<juce::String, bool> format (const juce::String& text, int caret);
};

} // namespace deduvave
