#pragma once

#include <juce_core/juce_core.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace deduvave
{

/** Writes XML text element by element, byte for byte as juce::XmlElement::writeTo writes the
    same elements with its default text format (declaration, children indented by two, a start
    tag's attributes wrapped once a line holds more than 60 characters of them, "\r\n"; beyond
    32 levels, children follow on the line unindented), without
    building the elements: a large project is written in time and memory in proportion to it,
    with no heap allocation per element. The text is handed to the stream in large pieces.

    Calls nest as the elements do: startElement, its attributes, its children (elements or
    text), endElement. Message thread or any one thread at a time. */
class XmlTextWriter
{
public:
    explicit XmlTextWriter (juce::OutputStream& out);

    /** Hands over what is left; call finish() first for a whole document. */
    ~XmlTextWriter();

    /** The declaration line and an empty line. */
    void writeDeclaration();

    void startElement (juce::StringRef tag);

    /** An attribute of the element just started: before its first child. The value is escaped
        as JUCE escapes it. */
    void attribute (juce::StringRef name, juce::StringRef value);

    /** A text child of the current element. */
    void text (juce::StringRef text);

    void endElement();

    /** An element built elsewhere, with everything in it, as a child of the current element
        (or as the root). */
    void element (const juce::XmlElement& e);

    /** Ends the document (the line break after the root) and hands everything to the stream. */
    void finish();

private:
    struct Open
    {
        size_t tagStart = 0, tagLength = 0;
        int indent = 0, lineLength = 0;
        bool hasChildren = false, lastWasText = false;
    };

    void beginChild (bool isText);
    void append (const char* data, size_t numBytes)
    {
        if (numBytes <= capacity - used)
        {
            std::memcpy (buffer.get() + used, data, numBytes);
            used += numBytes;
        }
        else
        {
            appendPastTheBuffer (data, numBytes);
        }
    }

    void appendPastTheBuffer (const char* data, size_t numBytes);
    size_t position() const noexcept   { return handedOver + used; }
    void append (juce::StringRef s)   { append (s.text.getAddress(), s.text.sizeInBytes() - 1); }
    void appendSpaces (int count);
    void appendEscaped (juce::StringRef text, bool escapeLineBreaks);
    void handOver();

    juce::OutputStream& out;
    static constexpr size_t capacity = 1 << 16;
    std::unique_ptr<char[]> buffer { new char[capacity] };
    size_t used = 0;
    size_t handedOver = 0;      // bytes given to the stream so far
    bool failed = false;        // the stream refused a write
    std::string tags;           // the open elements' tag names, one after the other
    std::vector<Open> open;
    int nextIndent = 0;         // where the next element starts its line

    JUCE_DECLARE_NON_COPYABLE (XmlTextWriter)
};

} // namespace deduvave
