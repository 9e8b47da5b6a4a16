#include "document/XmlTextWriter.h"
#include "engine/BlockStateWriter.h"

namespace deduvave
{

namespace
{
    // JUCE's text format.
    constexpr const char* newLine = "\r\n";
    constexpr size_t newLineLength = 2;
    constexpr int lineWrapLength = 60;

    // An element with this many ancestors or more writes its children on its own line,
    // unindented. Projects nest a few levels; only content kept as a file had it goes deeper,
    // and a line and a deeper indent for each of hundreds of levels would make the saved file
    // many times the size of the one read, larger than a project may be.
    constexpr size_t maxIndentedDepth = 32;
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
        const bool onLineOfItsOwn = ! parent.lastWasText && open.size() <= maxIndentedDepth;

        if (onLineOfItsOwn)
            append (newLine, newLineLength);

        nextIndent = onLineOfItsOwn ? parent.indent + 2 : 0;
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
        if (! e.lastWasText && open.size() < maxIndentedDepth)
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
    BlockStateWriter::escape (text, escapeLineBreaks, [this] (const char* data, size_t numBytes) { append (data, numBytes); });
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
