#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace deduvave
{

/** One stored message of a "MIDI Store\Recall" list: a control change (type 0), a program
    change (1) or a SysEx message (2, its bytes as hexadecimal tokens, F0 and F7 included).
    Entries of other types are kept but never sent; inactive entries are kept and skipped. */
struct RecallTuple
{
    int type = 0;
    int channel = 1;    // 1..16 for types 0 and 1; 0 for SysEx
    int number = 0;     // controller or program number
    int value = 0;      // controller value
    bool active = true;
    juce::StringArray sysEx;

    /** Reads an entry from an element's attributes (integers 0 when missing, "active" true);
        channels, numbers and values are brought into their ranges. */
    static RecallTuple fromXml (const juce::XmlElement& element);

    /** The entry a learned message makes: CC, PC or SysEx; nothing for other messages. */
    static std::optional<RecallTuple> fromMessage (const juce::uint8* data, int numBytes);

    /** A project's attribute order (type, channel, number, value, active, sysEx) and the
        library's (type, channel, number, value, sysEx, active). */
    void writeTo (juce::XmlElement& element) const;
    void writeToLibrary (juce::XmlElement& element) const;

    /** The bytes the entry sends; empty for entries that send nothing. */
    juce::MemoryBlock bytes() const;

    bool operator== (const RecallTuple& other) const;
    bool operator!= (const RecallTuple& other) const { return ! operator== (other); }
};

using RecallsModel = juce::Array<RecallTuple>;

} // namespace deduvave
