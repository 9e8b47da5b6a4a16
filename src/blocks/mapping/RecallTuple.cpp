/*
 * Turns stored MIDI messages into entries and back: fromXml and fromMessage build an entry, the
 * two writers save it, and bytes produces what is sent. SysEx travels as text tokens throughout
 * and becomes bytes at the last step.
 */
#include "blocks/mapping/RecallTuple.h"

#include "formats/HexText.h"

namespace deduvave
{

namespace
{
    juce::StringArray tokensOf (const juce::String& text)
    {
        juce::StringArray tokens;
        // Consecutive spaces would leave empty tokens, which are removed so that bytes does not
        // send a byte for them.
        tokens.addTokens (text.removeCharacters ("\n\r\t"), " ", "\"");
        tokens.removeEmptyStrings();
        return tokens;
    }

    /** Channel, number and value in their ranges, so that no entry garbles a status byte. */
    void bringIntoRange (RecallTuple& t)
    {
        // A missing channel reads as 0 and becomes 1 here for types 0 and 1. Unknown types keep
        // the channel they came with.
        if (t.type == 0 || t.type == 1)
            t.channel = juce::jlimit (1, 16, t.channel);
        else if (t.type == 2)
            t.channel = 0;
        t.number = juce::jlimit (0, 127, t.number);
        t.value = juce::jlimit (0, 127, t.value);
    }
}

RecallTuple RecallTuple::fromXml (const juce::XmlElement& e)
{
    RecallTuple t;
    t.type = e.getIntAttribute ("type", 0);
    t.channel = e.getIntAttribute ("channel", 0);
    t.number = e.getIntAttribute ("number", 0);
    t.value = e.getIntAttribute ("value", 0);
    t.active = e.getBoolAttribute ("active", true);
    t.sysEx = tokensOf (e.getStringAttribute ("sysEx"));
    bringIntoRange (t);
    return t;
}

std::optional<RecallTuple> RecallTuple::fromMessage (const juce::uint8* data, int numBytes)
{
    if (numBytes <= 0)
        return {};

    RecallTuple t;
    const auto status = data[0];
    if (status == 0xf0)
    {
        t.type = 2;
        t.channel = 0;
        // Padding gives two digits for small bytes, so 0x07 is stored as "07".
        for (int i = 0; i < numBytes; ++i)
            t.sysEx.add (juce::String::toHexString (data[i]).paddedLeft ('0', 2));
        return t;
    }
    // The low four status bits count channels from 0 and entries count from 1: C2 05 becomes
    // channel 3, number 5. A message too short for its kind gives no entry.
    if ((status & 0xf0) == 0xc0 && numBytes >= 2)
    {
        t.type = 1;
        t.channel = (status & 0x0f) + 1;
        t.number = data[1] & 0x7f;
        return t;
    }
    if ((status & 0xf0) == 0xb0 && numBytes >= 3)
    {
        t.type = 0;
        t.channel = (status & 0x0f) + 1;
        t.number = data[1] & 0x7f;
        t.value = data[2] & 0x7f;
        return t;
    }
    return {};
}

void RecallTuple::writeTo (juce::XmlElement& e) const
{
    e.setAttribute ("type", type);
    e.setAttribute ("channel", channel);
    e.setAttribute ("number", number);
    e.setAttribute ("value", value);
    e.setAttribute ("active", active ? 1 : 0);
    e.setAttribute ("sysEx", sysEx.joinIntoString (" "));
}

void RecallTuple::writeToLibrary (juce::XmlElement& e) const
{
    e.setAttribute ("type", type);
    e.setAttribute ("channel", channel);
    e.setAttribute ("number", number);
    e.setAttribute ("value", value);
    e.setAttribute ("sysEx", sysEx.joinIntoString (" "));
    e.setAttribute ("active", active ? 1 : 0);
}

juce::MemoryBlock RecallTuple::bytes() const
{
    juce::MemoryBlock out;
    const auto append = [&out] (int b) { const auto byte = (juce::uint8) b; out.append (&byte, 1); };
    switch (type)
    {
        // The channel must be 1 to 16 here: 16 gives 0xbf, but 17 would give 0xc0, a different
        // kind of message.
        case 0: append (0xb0 + channel - 1); append (number); append (value); break;
        case 1: append (0xc0 + channel - 1); append (number); break;
        case 2: for (auto& token : sysEx) append (HexText::readByte (token)); break;
        default: break;
    }
    return out;
}

bool RecallTuple::operator== (const RecallTuple& o) const
{
    // Tokens are compared as text, case included, so "F7" and "f7" make two entries differ
    // although they name the same byte.
    return type == o.type && channel == o.channel && number == o.number && value == o.value
        && active == o.active && sysEx == o.sysEx;
}

} // namespace deduvave
