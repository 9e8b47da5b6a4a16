/*
 * Compiles mapping rows into fixed arrays and supplies the steps that apply() runs for each
 * message. add() reads each custom text into tokens, and a row keeps only the index of its first
 * token and their count. For a message, patternMatches() tests a custom source, while
 * buildCustom() or rebuild() writes the outgoing bytes into the caller's buffer. Both custom paths
 * get their numbers from valueOf(), so wildcards read alike in patterns and destinations.
 */
#include "blocks/mapping/MappingTable.h"

namespace deduvave
{

namespace
{
    int hexDigit (char c) noexcept
    {
        return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c);
    }

    char upperDigit (int value) noexcept
    {
        return "0123456789ABCDEF"[value & 15];
    }
}

juce::StringArray MappingTable::tokensOf (const juce::String& text)
{
    juce::StringArray result;
    result.addTokens (text.removeCharacters ("\n\r\t"), " \t", "\"");
    return result;
}

MappingTable::Token MappingTable::tokenOf (const juce::String& text)
{
    // Characters beyond ASCII are no digits and no wildcards: any other non-digit does.
    const auto charAt = [&text] (int i) -> char
    {
        if (i >= text.length())
            return 0;
        const auto c = text[i];
        return c < 128 ? (char) c : '?';
    };

    Token t;
    t.first = charAt (0);
    t.second = charAt (1);

    int number = 0;   // saturates at 256: only "below 256" and the low byte matter
    int low = 0, digits = 0;
    for (int i = 2; i < text.length(); ++i)
    {
        const int d = hexDigit (charAt (i));
        if (d < 0)
            break;
        // Saturating keeps a long run of digits from overflowing the int, while `low` still
        // follows the last two digits: "0x1234" gives 256 and 0x34.
        number = juce::jmin (256, number * 16 + d);
        low = ((low << 4) | d) & 0xff;
        ++digits;
    }
    // Three stands for three or more, as valueOf() only tells 0, 1 and more apart.
    t.restDigits = (juce::uint8) juce::jmin (3, digits);
    t.restLow = (juce::uint8) low;
    t.restFitsByte = number < 256;
    return t;
}

bool MappingTable::add (const MappingTuple& row)
{
    if (numMappings == maxMappings)
        return false;

    Mapping m;
    m.sourceC = row.sourceC;
    m.destC = row.destC;
    m.sourceT = row.sourceT;
    m.destT = row.destT;
    m.sourceMappingType = row.sourceMappingType;
    m.destMappingType = row.destMappingType;
    m.stopIfMapped = row.stopIfMapped;

    const auto source = row.sourceMappingType == 1 ? tokensOf (row.sourceData) : juce::StringArray();
    const auto dest = tokensOf (row.destData);
    // Both limits are tested before anything is stored, so a refused row leaves the table
    // unchanged. The first also guarantees that buildCustom() stays within the buffer of apply().
    if (dest.size() > maxMessageBytes || numTokens + source.size() + dest.size() > maxTokens)
        return false;

    m.sourceFirst = numTokens;
    m.sourceCount = source.size();
    for (auto& token : source)
        tokens[(size_t) numTokens++] = tokenOf (token);

    m.destFirst = numTokens;
    m.destCount = dest.size();
    for (auto& token : dest)
        tokens[(size_t) numTokens++] = tokenOf (token);

    mappings[(size_t) numMappings++] = m;
    return true;
}

MappingTable::Value MappingTable::valueOf (const Token& t, const juce::uint8* message, int numBytes,
                                           int position, bool substitute) noexcept
{
    // A wildcard takes a digit of the message byte at the token's position; without such a
    // byte it stays and ends the number.
    const bool hasByte = substitute && position < numBytes;
    // For a message byte 0x95, "1*" becomes 0x15 and "*0" becomes 0x90.
    const char c0 = t.first == '*' && hasByte ? upperDigit (message[position] >> 4) : t.first;
    const char c1 = t.second == '*' && hasByte ? upperDigit (message[position]) : t.second;

    if (c0 == '0' && (c1 == 'x' || c1 == 'X'))
        return { t.restLow, t.restFitsByte };

    const int d0 = hexDigit (c0);
    if (d0 < 0)
        return { 0, true };
    // One digit followed by a non-digit is the whole number, so "C*" without substitution is 0x0C.
    const int d1 = hexDigit (c1);
    if (d1 < 0)
        return { (juce::uint8) d0, true };

    const int head = d0 * 16 + d1;
    if (t.restDigits == 0)
        return { (juce::uint8) head, true };
    if (t.restDigits == 1)
    {
        // Three digits in all: "123" has head 0x12 and rest 3, making 0x123, which sends 0x23 but
        // can match no byte.
        const int whole = head * 16 + t.restLow;
        return { (juce::uint8) (whole & 0xff), whole < 256 };
    }
    // With two or more further digits the low byte lies wholly in the rest. "0012" is 0x12 and
    // fits; "1012" has the same low byte but does not.
    return { t.restLow, head == 0 && t.restFitsByte };
}

bool MappingTable::isCompleteMessage (const juce::uint8* bytes, int numBytes) noexcept
{
    if (numBytes <= 0)
        return false;
    if (numBytes > 3 || bytes[0] >= 0xf0)
        return true;
    if (bytes[0] < 0x80)
        return false;
    const auto type = bytes[0] & 0xf0;
    // Program Change and Channel Pressure carry one data byte, the other channel messages two.
    return numBytes == (type == 0xc0 || type == 0xd0 ? 2 : 3);
}

int MappingTable::buildCustom (const Mapping& m, const juce::uint8* data, int numBytes, bool substitute,
                               juce::uint8* out) const noexcept
{
    for (int k = 0; k < m.destCount; ++k)
        out[k] = valueOf (tokens[(size_t) (m.destFirst + k)], data, numBytes, k, substitute).low;
    return isCompleteMessage (out, m.destCount) ? m.destCount : 0;
}

bool MappingTable::patternMatches (const Mapping& m, const juce::uint8* data, int numBytes) const noexcept
{
    // Only a message of the pattern's own length can match it.
    if (m.sourceCount == 0 || m.sourceCount != numBytes)
        return false;

    for (int k = 0; k < numBytes; ++k)
    {
        // A wildcard takes its digit from the very byte it is compared with, so it matches any
        // digit: "9*" accepts 0x90 to 0x9F.
        const auto v = valueOf (tokens[(size_t) (m.sourceFirst + k)], data, numBytes, k, true);
        if (! v.fitsByte || v.low != data[k])
            return false;
    }
    return true;
}

int MappingTable::rebuild (const Mapping& m, const juce::uint8* data, int numBytes, juce::uint8* out) noexcept
{
    // Only channel messages are rebuilt; the data bytes stay seven-bit.
    if (m.destT < 0x80 || m.destT > 0xe0)
        return 0;

    // The channel comes from the input: 0x93 sent to Control Change (0xb0) leaves as 0xb3.
    const auto status = (juce::uint8) ((m.destT | (data[0] & 0x0f)) & 0xff);
    const auto d1 = (juce::uint8) (numBytes > 1 ? data[1] & 0x7f : 0);
    const auto d2 = (juce::uint8) (numBytes > 2 ? data[2] & 0x7f : 0);
    const bool fromInput = m.destC == 129;
    // Undoes the stored plus one; 129 is handled by `fromInput`.
    const auto number = (juce::uint8) juce::jlimit (0, 127, m.destC - 1);
    const auto x = fromInput ? d1 : number;

    out[0] = status;
    // From 0xc0 up, the first data byte serves as the input's value. Where the new message needs a
    // second one, Note Off gets 0 and the others 127: a program change mapped to Note On 60 sends
    // 60, 127.
    if (data[0] >= 0xc0)
    {
        if (m.destT >= 0xe0)       { out[1] = x; out[2] = x; return 3; }
        if (m.destT >= 0xc0)       { out[1] = x; return 2; }
        if (m.destT == 0x80)       { out[1] = x; out[2] = 0; return 3; }
        out[1] = x; out[2] = 127;  return 3;
    }

    // Here the second data byte is the value, and it fills both halves of the bend, so 0 and 127
    // reach the two ends of its range.
    if (m.destT >= 0xe0)           { out[1] = d2; out[2] = d2; return 3; }
    // A program or pressure has room for one byte, so "As input" passes the value on: controller 7
    // at 20 becomes program 20.
    if (m.destT >= 0xc0)           { out[1] = fromInput ? d2 : number; return 2; }
    out[1] = x; out[2] = d2;       return 3;
}

} // namespace deduvave
