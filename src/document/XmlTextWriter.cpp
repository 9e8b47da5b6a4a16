#include "document/XmlTextWriter.h"

#include <array>
#include <charconv>
#include <string_view>

namespace deduvave
{

namespace
{
    // JUCE's text format.
    constexpr const char* newLine = "\r\n";
    constexpr size_t newLineLength = 2;
    constexpr int lineWrapLength = 60;

    /** The characters JUCE writes as they are; every other one becomes an entity. */
    constexpr std::array<bool, 128> legalCharacters()
    {
        std::array<bool, 128> legal {};

        for (int c = 0; c < 128; ++c)
            legal[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (auto c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            legal[(size_t) c] = true;

        return legal;
    }

    constexpr auto legal = legalCharacters();

    bool isLegal (juce::uint8 c) noexcept   { return c < 128 && legal[c]; }
}

XmlTextWriter::XmlTextWriter (juce::OutputStream& o) : out (o)
{
}

XmlTextWriter::~XmlTextWriter()
{
    handOver();
}

void XmlTextWriter::writeDeclaration()
{
    append ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    append (newLine, newLineLength);
    append (newLine, newLineLength);
}

void XmlTextWriter::beginChild (bool isText)
{
    if (open.empty())
    {
        nextIndent = 0;
        return;
    }

    auto& parent = open.back();

    if (! parent.hasChildren)
    {
        append (">", 1);
        parent.hasChildren = true;
    }

    if (! isText)
    {
        if (! parent.lastWasText)
            append (newLine, newLineLength);

        nextIndent = parent.lastWasText ? 0 : parent.indent + 2;
    }

    parent.lastWasText = isText;
}

void XmlTextWriter::startElement (juce::StringRef tag)
{
    beginChild (false);
    appendSpaces (nextIndent);
    append ("<", 1);

    Open e;
    e.tagStart = tags.size();
    e.tagLength = tag.text.sizeInBytes() - 1;
    e.indent = nextIndent;
    tags.append (tag.text.getAddress(), e.tagLength);
    open.push_back (e);

    append (tag);
}

void XmlTextWriter::attribute (juce::StringRef name, juce::StringRef value)
{
    jassert (! open.empty() && ! open.back().hasChildren);
    auto& e = open.back();

    if (e.lineLength > lineWrapLength)
    {
        append (newLine, newLineLength);
        appendSpaces (e.indent + (int) e.tagLength + 1);
        e.lineLength = 0;
    }

    const auto before = position();
    append (" ", 1);
    append (name);
    append ("=\"", 2);
    appendEscaped (value, true);
    append ("\"", 1);
    e.lineLength += (int) (position() - before);
}

void XmlTextWriter::text (juce::StringRef t)
{
    jassert (! open.empty());
    beginChild (true);
    appendEscaped (t, false);
}

void XmlTextWriter::endElement()
{
    jassert (! open.empty());
    const auto e = open.back();
    open.pop_back();

    if (e.hasChildren)
    {
        if (! e.lastWasText)
        {
            append (newLine, newLineLength);
            appendSpaces (e.indent);
        }

        append ("</", 2);
        append (tags.data() + e.tagStart, e.tagLength);
        append (">", 1);
    }
    else
    {
        append ("/>", 2);
    }

    tags.resize (e.tagStart);
}

void XmlTextWriter::element (const juce::XmlElement& e)
{
    if (e.isTextElement())
    {
        text (e.getText());
        return;
    }

    startElement (e.getTagName());

    for (int i = 0; i < e.getNumAttributes(); ++i)
        attribute (e.getAttributeName (i), e.getAttributeValue (i));

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        element (*child);

    endElement();
}

void XmlTextWriter::finish()
{
    jassert (open.empty());
    append (newLine, newLineLength);
    handOver();
}

void XmlTextWriter::appendPastTheBuffer (const char* data, size_t numBytes)
{
    handOver();

    if (numBytes < capacity)
    {
        std::memcpy (buffer.get(), data, numBytes);
        used = numBytes;
        return;
    }

    // A large piece (a long state's text) goes to the stream as it is.
    handedOver += numBytes;

    if (! failed && ! out.write (data, numBytes))
        failed = true;
}

void XmlTextWriter::appendSpaces (int count)
{
    static constexpr char spaces[] = "                                                                ";

    for (auto left = (size_t) juce::jmax (0, count); left > 0;)
    {
        const auto n = juce::jmin (left, sizeof (spaces) - 1);
        append (spaces, n);
        left -= n;
    }
}

void XmlTextWriter::appendEscaped (juce::StringRef text, bool escapeLineBreaks)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (text.text.getAddress());

    for (;;)
    {
        const auto* run = p;

        while (isLegal (*p))
            ++p;

        if (p != run)
            append (reinterpret_cast<const char*> (run), (size_t) (p - run));

        if (*p == 0)
            return;

        // As JUCE reads the character: a multi-byte one decoded (and a text ends where one
        // decodes to 0).
        juce::CharPointer_UTF8 c (reinterpret_cast<const char*> (p));
        const auto character = (juce::uint32) c.getAndAdvance();
        p = reinterpret_cast<const juce::uint8*> (c.getAddress());

        switch (character)
        {
            case 0:     return;
            case '&':   append ("&amp;", 5); break;
            case '"':   append ("&quot;", 6); break;
            case '>':   append ("&gt;", 4); break;
            case '<':   append ("&lt;", 4); break;

            case '\n':
            case '\r':
                if (! escapeLineBreaks)
                {
                    const auto b = (char) character;
                    append (&b, 1);
                    break;
                }
                [[fallthrough]];

            default:
            {
                char entity[16] = { '&', '#' };
                auto* end = std::to_chars (entity + 2, entity + sizeof (entity) - 1, (int) character).ptr;
                *end++ = ';';
                append (entity, (size_t) (end - entity));
                break;
            }
        }
    }
}

void XmlTextWriter::handOver()
{
    if (used == 0)
        return;

    handedOver += used;

    // Once the stream refuses (a full disk), nothing more is handed to it: the caller sees the
    // stream's failure.
    if (! failed && ! out.write (buffer.get(), used))
        failed = true;

    used = 0;
}

} // namespace deduvave
