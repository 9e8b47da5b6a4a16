#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace deduvave
{

/** Writes a block's state in the library's binary XML form, byte for byte as
    juce::AudioProcessor::copyXmlToBinary writes the same element (magic number, the text's
    length, the declaration and the element on one line, a 0 byte), without building the
    element: a save of many blocks makes no tree and no attribute strings for each of them.
    The text goes into a buffer the thread reuses from block to block.

    Calls nest as the elements do: startElement, its attributes, its children, endElement;
    then copyTo. Within an element each attribute name is written once (an element keeps one
    value per name). Never the audio thread (the buffer grows); any other, one writer at a
    time per thread or nested. */
class BlockStateWriter
{
public:
    BlockStateWriter();
    ~BlockStateWriter();

    void startElement (juce::StringRef tag);

    /** An attribute of the element just started, before its first child, escaped as the
        library escapes attribute values. */
    void attribute (juce::StringRef name, juce::StringRef value);

    /** The value as var::toString() writes it; integers and flags without making a string. */
    void attributeAsText (juce::StringRef name, const juce::var& value);

    void endElement();

    /** The state written, replacing what `destination` held. Every element must be ended. */
    void copyTo (juce::MemoryBlock& destination) const;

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
        bool hasChildren = false;
    };

    struct Buffers
    {
        std::string text, tags;
        std::vector<Open> open;
        bool inUse = false;
    };

    static Buffers& threadBuffers();
    void beginChild();
    void append (const char* data, size_t numBytes)   { buffers.text.append (data, numBytes); }
    void append (juce::StringRef s)                   { append (s.text.getAddress(), s.text.sizeInBytes() - 1); }

    std::unique_ptr<Buffers> ownBuffers;   // only for a writer started while another one writes
    Buffers& buffers;

    static constexpr std::array<bool, 128> legalCharacters()
    {
        std::array<bool, 128> legal {};

        for (int c = 0; c < 128; ++c)
            legal[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (auto c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            legal[(size_t) c] = true;

        return legal;
    }

    JUCE_DECLARE_NON_COPYABLE (BlockStateWriter)
};

template <typename Append>
void BlockStateWriter::escape (juce::StringRef text, bool escapeLineBreaks, Append&& append)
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
