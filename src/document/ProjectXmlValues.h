#pragma once

#include <juce_core/juce_core.h>
#include <string>

namespace deduvave
{

/** Reading and writing the scalar values of project XML.

    Every reader has a default and never fails: a missing or unreadable attribute
    yields the default, and no text, however long or malformed, can overflow. */
namespace ProjectXmlValues
{
    /** Decimal integer as project files store it: leading blanks, an optional sign,
        then digits up to the first other character. Text that starts with no digit
        reads as 0; values beyond the int range saturate instead of wrapping. */
    int parseInt (juce::StringRef text) noexcept;

    /** The attribute parsed with parseInt, or the default when the attribute is absent. */
    int readInt (const juce::XmlElement& element, juce::StringRef attribute, int defaultValue) noexcept;

    /** True when the text's first non-blank character is 1, t, T, y or Y. */
    bool parseBool (juce::StringRef text) noexcept;

    /** The attribute read with parseBool, or the default when the attribute is absent. */
    bool readBool (const juce::XmlElement& element, juce::StringRef attribute, bool defaultValue) noexcept;

    /** JUCE's double parser; the default when the attribute is absent or the value is not finite. */
    double readDouble (const juce::XmlElement& element, juce::StringRef attribute, double defaultValue) noexcept;

    /** Lower-case ARGB hex digits without leading zeros ("0" for 0), as connections store colours. */
    juce::String colourToText (juce::uint32 argb);

    /** Every hex digit of the text in turn, other characters skipped (a "0x" prefix does no harm). */
    juce::uint32 colourFromText (const juce::String& text) noexcept;

    /** Decodes a "STATE" text (JUCE's own base-64 form: byte count, ".", 6-bit digits).
        Text without a "." gives zero bytes; so does a byte count that is negative or
        larger than the digits can hold, which would otherwise allocate without bound. */
    juce::MemoryBlock decodeState (const juce::String& text);

    /** The "STATE" text of the bytes, as MemoryBlock::toBase64Encoding() writes it, made in the
        given string (reused from block to block: no allocation once it is large enough). The
        result points into that string. */
    juce::StringRef encodeState (const juce::MemoryBlock& state, std::string& text);

    /** Strict UTF-8: no stray or missing continuation bytes, no overlong forms, no
        surrogates, nothing above U+10FFFF, no 0 byte. */
    bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept;

    /** Whether decoded "STATE" bytes may be handed to a processor. State in the library's
        binary XML form (magic number, text length, text, 0 byte), as blocks and hosted
        VST3s keep it, must hold well-formed UTF-8 of the declared length, terminated
        within the bytes, nested no deeper than a project may be: the library's readers
        trust all of that and read past the end otherwise. Other bytes are the plug-in's
        own and pass. Fails with the reason. */
    juce::Result checkState (const juce::MemoryBlock& state);

    /** "1" or "0". */
    inline const char* boolText (bool b) noexcept { return b ? "1" : "0"; }
}

} // namespace deduvave
