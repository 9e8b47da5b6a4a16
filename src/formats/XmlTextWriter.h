#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace deduvave
{

/** Writes XML text element by element, byte for byte as the library writes the same elements,
    without building them: a large project or a save of many blocks makes no tree, and no heap
    piece per element. Two layouts:
    - indented, as juce::XmlElement::writeTo writes with its default text format (declaration,
      children indented by two, a start tag's attributes wrapped once a line holds more than 60
      characters of them, "\r\n"; beyond 32 levels, children follow on the line unindented),
      handed to a stream in large pieces: a project file;
    - on one line, as the library's single-line format writes (what copyXmlToBinary holds),
      into a buffer the thread reuses from writer to writer: a block's state (BlockStateWriter).

    Calls nest as the elements do: startElement, its attributes, its children (elements or
    text), endElement. Within an element each attribute name is written once (an element keeps
    one value per name). Never the audio thread (buffers grow); any other, one writer at a time
    per thread or nested. */
class XmlTextWriter
{
public:
    /** Indented, handed to the stream. */
    explicit XmlTextWriter (juce::OutputStream& out);

    /** On one line, into the thread's buffer after `reservedBytes` left for the caller (zeros). */
    explicit XmlTextWriter (size_t reservedBytes);

    /** Hands over what is left to the stream; call finish() first for a whole document. */
    ~XmlTextWriter();

    /** Asked about each attribute before it is written, elements copied whole included: one it
        refuses is left out. */
    class AttributeGate
    {
    public:
        virtual ~AttributeGate() = default;
        virtual bool admit (juce::StringRef name) = 0;
    };

    /** The gate every later attribute passes (null: none); it must outlive the writing. */
    void setAttributeGate (AttributeGate* gateToUse) noexcept   { gate = gateToUse; }

    /** The declaration, then an empty line (indented) or a space (one line). */
    void writeDeclaration();

    void startElement (juce::StringRef tag);

    /** An attribute of the element just started, before its first child, escaped as the
        library escapes attribute values. */
    void attribute (juce::StringRef name, juce::StringRef value);

    /** The value as var::toString() writes it; integers and flags without making a string. */
    void attributeAsText (juce::StringRef name, const juce::var& value);

    /** A text child of the current element. */
    void text (juce::StringRef text);

    /** A text child of characters the library writes as they are (see escape()), such as a
        block state's digits: copied without being looked at one by one. */
    void plainText (const char* data, size_t numBytes);

    void endElement();

    /** An element built elsewhere, with everything in it, as a child of the current element
        (or as the root). */
    void element (const juce::XmlElement& e);

    /** Indented: ends the document (the line break after the root) and hands everything to the
        stream. */
    void finish();

    /** One line: what was written, the reserved bytes first, followed by a 0 byte that belongs
        to the buffer; the caller may fill the reserved bytes. */
    char* data() noexcept                      { return buffer; }
    size_t size() const noexcept               { return used; }

    /** Hands `append (const char* data, size_t numBytes)` the text as the library writes it
        in XML: the characters it keeps as they are, "&amp;", "&quot;", "&gt;", "&lt;", and a
        numeric entity for every other character (line breaks in text children excepted). The
        text ends at its first character that decodes to 0. */
    template <typename Append>
    static void escape (juce::StringRef text, bool escapeLineBreaks, Append&& append);

private:
    struct Open
    {
        size_t tagStart = 0, tagLength = 0;
        int indent = 0, lineLength = 0;
        bool hasChildren = false, lastWasText = false;
    };

    /** What a writer writes into; a thread's one-line writers reuse one from writer to writer. */
    struct Storage
    {
        std::unique_ptr<char[]> buffer;
        size_t capacity = 0;
        std::string tags;           // the open elements' tag names, one after the other
        std::vector<Open> open;
        bool inUse = false;
    };

    static Storage& threadStorage();
    Storage& take (bool reuseTheThreads, size_t capacity);

    void beginChild (bool isText);
    void append (const char* data, size_t numBytes)
    {
        if (numBytes <= capacity - used)
        {
            std::memcpy (buffer + used, data, numBytes);
            used += numBytes;
        }
        else
        {
            appendPastTheBuffer (data, numBytes);
        }
    }

    void appendPastTheBuffer (const char* data, size_t numBytes);
    size_t position() const noexcept  { return handedOver + used; }
    void append (juce::StringRef s)   { append (s.text.getAddress(), s.text.sizeInBytes() - 1); }
    void appendSpaces (int count);
    void appendEscaped (juce::StringRef text, bool escapeLineBreaks);
    void handOver();

    juce::OutputStream* const out;     // none: one line, into the storage
    std::unique_ptr<Storage> ownStorage;
    Storage& storage;
    char* buffer = nullptr;            // the storage's, as it grows
    size_t capacity = 0, used = 0;
    size_t handedOver = 0;             // bytes given to the stream so far
    bool failed = false;               // the stream refused a write
    int nextIndent = 0;                // where the next element starts its line
    AttributeGate* gate = nullptr;

    static constexpr std::array<bool, 128> legalCharacters()
    {
        std::array<bool, 128> legal {};

        for (int c = 0; c < 128; ++c)
            legal[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (auto c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            legal[(size_t) c] = true;

        return legal;
    }

    JUCE_DECLARE_NON_COPYABLE (XmlTextWriter)
};

template <typename Append>
void XmlTextWriter::escape (juce::StringRef text, bool escapeLineBreaks, Append&& append)
{
    static constexpr auto legal = legalCharacters();
    const auto* p = reinterpret_cast<const juce::uint8*> (text.text.getAddress());

    for (;;)
    {
        const auto* run = p;

        while (*p < 128 && legal[*p])
            ++p;

        if (p != run)
            append (reinterpret_cast<const char*> (run), (size_t) (p - run));

        if (*p == 0)
            return;

        // As the library reads the character: a multi-byte one decoded.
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

} // namespace deduvave
