#include "document/ElementReader.h"
#include "document/XmlScan.h"

#include <algorithm>
#include <cstring>

namespace deduvave
{

namespace
{
    void appendUtf8 (std::string& into, juce::uint32 c)
    {
        if (c < 0x80)
        {
            into += (char) c;
        }
        else if (c < 0x800)
        {
            into += (char) (0xc0 | (c >> 6));
            into += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            into += (char) (0xe0 | (c >> 12));
            into += (char) (0x80 | ((c >> 6) & 0x3f));
            into += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            into += (char) (0xf0 | (c >> 18));
            into += (char) (0x80 | ((c >> 12) & 0x3f));
            into += (char) (0x80 | ((c >> 6) & 0x3f));
            into += (char) (0x80 | (c & 0x3f));
        }
    }

    /** The entity at p (its '&') as the parser reads it, 0 for a number that adds nothing.
        False for one the parser does not take, and for a number that is no character (the
        parser would write bytes that are no UTF-8). */
    bool readEntity (const char*& p, const char* end, juce::uint32& character) noexcept
    {
        const auto* const past = XmlScan::pastEntity (p, end, character);

        if (past == nullptr)
            return false;

        p = past;
        return character < 0xd800 || (character > 0xdfff && character <= 0x10ffff);
    }
}

//==============================================================================
int ElementReader::NameTable::find (std::string_view name, size_t limit, bool& added)
{
    added = false;
    juce::uint32 hash = 2166136261u;

    for (const auto c : name)
        hash = (hash ^ (juce::uint8) c) * 16777619u;

    if (slots.empty())
        slots.resize (64);

    const auto mask = slots.size() - 1;

    for (auto i = (size_t) hash & mask;; i = (i + 1) & mask)
    {
        auto& slot = slots[i];

        if (slot.index < 0)
        {
            if (names.size() >= limit)
                return -1;

            slot = { hash, (int) names.size() };
            names.emplace_back (name);
            added = true;

            if (names.size() * 2 > slots.size())
                grow();

            return (int) names.size() - 1;
        }

        if (slot.hash == hash && names[(size_t) slot.index] == name)
            return slot.index;
    }
}

void ElementReader::NameTable::grow()
{
    std::vector<Slot> larger (slots.size() * 2);
    const auto mask = larger.size() - 1;

    for (const auto& slot : slots)
    {
        if (slot.index < 0)
            continue;

        auto i = (size_t) slot.hash & mask;

        while (larger[i].index >= 0)
            i = (i + 1) & mask;

        larger[i] = slot;
    }

    slots = std::move (larger);
}

//==============================================================================
namespace
{
    // A file holds at most this many distinct attribute names (ProjectFile::maxAttributeNames);
    // tag names are not capped by the file, so past this many each is made afresh.
    constexpr size_t maxNames = 8192;
}

ElementReader::ElementReader() = default;
ElementReader::~ElementReader() = default;

std::unique_ptr<juce::XmlElement> ElementReader::read (const char* start, const char* stretchEnd)
{
    end = stretchEnd;
    refused = false;
    const auto* p = start;

    std::unique_ptr<juce::XmlElement> element (p < end && *p == '<' ? readElement (p) : nullptr);
    pendingChildren.clear();

    // The stretch is one element: anything after it would not be read by the parser either.
    if (refused || element == nullptr || p != end)
        return {};

    return element;
}

juce::String ElementReader::tagNamed (const char* name, const char* nameEnd)
{
    bool added = false;
    const auto index = tagNames.find ({ name, (size_t) (nameEnd - name) }, maxNames, added);

    if (index < 0)
        return juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (nameEnd));

    if (added)
        tags.emplace_back (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (nameEnd));

    return tags[(size_t) index];
}

int ElementReader::attributeNamed (const char* name, const char* nameEnd)
{
    bool added = false;
    const auto index = attributeNames.find ({ name, (size_t) (nameEnd - name) }, maxNames, added);

    if (added)
    {
        attributeIds.emplace_back (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (nameEnd));
        seenOnElement.push_back (0);
    }

    return index;
}

const char* ElementReader::skipWhiteSpace (const char* p) noexcept
{
    // As the parser skips between tokens; a comment or an instruction left open is refused.
    const auto* const past = XmlScan::skipSpace (p, end);

    if (past == nullptr)
    {
        refuse();
        return end;
    }

    return past;
}

juce::XmlElement* ElementReader::readElement (const char*& p)
{
    // A name beyond ASCII is left to the parser, whose classes of such characters decide where it ends.
    const auto* const name = p + 1;
    const auto* const nameEnd = XmlScan::asciiNameEnd (name, end);

    if (nameEnd == name || nameEnd == end || (juce::uint8) *nameEnd >= 0x80)
        return refuse();

    std::unique_ptr<juce::XmlElement> element (new juce::XmlElement (tagNamed (name, nameEnd)));
    ++elementSerial;
    p = nameEnd;
    int numAttributes = 0;

    for (;;)
    {
        p = skipWhiteSpace (p);

        if (refused || p >= end)
            return refuse();

        if (*p == '/')
        {
            if (end - p < 2 || p[1] != '>')
                return refuse();

            p += 2;
            return element.release();
        }

        if (*p == '>')
        {
            ++p;
            return readChildren (*element, p) ? element.release() : refuse();
        }

        if (! readAttribute (*element, p, numAttributes))
            return refuse();
    }
}

bool ElementReader::readAttribute (juce::XmlElement& element, const char*& p, int& numAttributes)
{
    const auto* const name = p;
    const auto* const nameEnd = XmlScan::asciiNameEnd (name, end);

    if (nameEnd == name || nameEnd == end || (juce::uint8) *nameEnd >= 0x80)
        return false;

    // The parser keeps an attribute given twice twice; an element is set once a name.
    const auto index = attributeNamed (name, nameEnd);

    if (index < 0 || seenOnElement[(size_t) index] == elementSerial || ++numAttributes > maxAttributes)
        return false;

    seenOnElement[(size_t) index] = elementSerial;

    p = skipWhiteSpace (nameEnd);

    if (refused || p >= end || *p != '=')
        return false;

    p = skipWhiteSpace (p + 1);

    if (refused || p >= end || (*p != '"' && *p != '\''))
        return false;

    const auto quote = *p;
    const auto* const valueStart = ++p;
    bool hasEntity = false;

    for (; p < end && *p != quote; ++p)
        hasEntity = hasEntity || *p == '&';

    if (p >= end)
        return false;

    const auto* const valueEnd = p++;
    juce::String value;

    if (! hasEntity)
    {
        if (valueStart != valueEnd)
            value = juce::String (juce::CharPointer_UTF8 (valueStart), juce::CharPointer_UTF8 (valueEnd));
    }
    else
    {
        bool used = false;

        if (! decodeRun (valueStart, valueEnd, false, decoded, used))
            return false;

        if (! decoded.empty())
            value = juce::String (juce::CharPointer_UTF8 (decoded.data()), juce::CharPointer_UTF8 (decoded.data() + decoded.size()));
    }

    element.setAttribute (attributeIds[(size_t) index], value);
    return true;
}

bool ElementReader::readChildren (juce::XmlElement& parent, const char*& p)
{
    const auto firstPending = pendingChildren.size();

    for (;;)
    {
        const auto* const beforeSpace = p;
        p = skipWhiteSpace (p);

        if (refused || p >= end)
            return false;

        if (*p != '<')
        {
            // A text starts where the construct before it ended, blanks and comments included.
            p = beforeSpace;

            if (! readText (p))
                return false;

            continue;
        }

        if (end - p >= 2 && p[1] == '/')
        {
            // The parser ends the element at the next '>', whatever the name says.
            const auto* const closing = static_cast<const char*> (std::memchr (p, '>', (size_t) (end - p)));

            if (closing == nullptr)
                return false;

            p = closing + 1;
            break;
        }

        if (XmlScan::startsWith (p, end, "<![CDATA["))
        {
            const auto* const from = p + 9;
            const auto* const closing = XmlScan::find (from, end, "]]>");

            if (closing == nullptr)
                return false;

            pendingChildren.emplace_back (juce::XmlElement::createTextElement (juce::String (juce::CharPointer_UTF8 (from),
                                                                                             juce::CharPointer_UTF8 (closing))));
            p = closing + 3;
            continue;
        }

        if (end - p < 2 || p[1] == '!')
            return false;

        auto* const child = readElement (p);

        if (child == nullptr)
            return false;

        pendingChildren.emplace_back (child);
    }

    // Each prepended in constant time, last first: they end in the file's order.
    for (auto i = pendingChildren.size(); i > firstPending; --i)
        parent.prependChildElement (pendingChildren[i - 1].release());

    pendingChildren.resize (firstPending);
    return true;
}

bool ElementReader::readText (const char*& p)
{
    // Up to the next '<' that opens no comment: whether anything in it is translated (then it
    // is decoded apart) or other than white space (a blank text is dropped).
    const auto* const start = p;
    auto* q = p;
    bool verbatim = true, used = false;

    while (q < end)
    {
        const auto c = *q;

        if (c == '<')
        {
            if (! XmlScan::startsWith (q, end, "<!--"))
                break;

            if ((q = XmlScan::pastNext (q + 4, end, "-->")) == nullptr)
                return false;

            verbatim = false;
        }
        else if (c == '&' || c == '\r')
        {
            verbatim = false;
            ++q;
        }
        else
        {
            int length = 1;
            used = used || ! XmlScan::isWhitespaceAt (q, end, length);
            q += length;
        }
    }

    // The parser reads nothing here (a processing instruction before the text stops it) and
    // would read the same place for ever: left to it to say.
    if (q >= end || q == start)
        return false;

    p = q;

    if (verbatim)
    {
        if (used)
            pendingChildren.emplace_back (juce::XmlElement::createTextElement (juce::String (juce::CharPointer_UTF8 (start),
                                                                                             juce::CharPointer_UTF8 (q))));
        return true;
    }

    if (! decodeRun (start, q, true, decoded, used))
        return false;

    if (used)
        pendingChildren.emplace_back (juce::XmlElement::createTextElement (juce::String (juce::CharPointer_UTF8 (decoded.data()),
                                                                                         juce::CharPointer_UTF8 (decoded.data() + decoded.size()))));
    return true;
}

bool ElementReader::decodeRun (const char* from, const char* to, bool isText, std::string& into, bool& used)
{
    into.clear();
    used = false;

    for (auto* p = from; p < to;)
    {
        const auto c = *p;

        if (c == '&')
        {
            juce::uint32 character = 0;

            if (! readEntity (p, to, character))
                return false;

            // A number 0 adds nothing.
            if (character != 0)
            {
                appendUtf8 (into, character);
                used = used || ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) character);
            }
        }
        else if (isText && XmlScan::startsWith (p, to, "<!--"))
        {
            if ((p = XmlScan::pastNext (p + 4, to, "-->")) == nullptr)
                return false;
        }
        else if (isText && c == '\r')
        {
            // A text's line ends become "\n", as the parser reads them.
            if (p + 1 >= to || p[1] != '\n')
                into += '\n';

            ++p;
        }
        else
        {
            int length = 1;
            used = used || ! XmlScan::isWhitespaceAt (p, to, length);
            into.append (p, (size_t) length);
            p += length;
        }
    }

    return true;
}

} // namespace deduvave
