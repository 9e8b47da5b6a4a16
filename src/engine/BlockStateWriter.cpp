#include "engine/BlockStateWriter.h"

namespace deduvave
{

namespace
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;   // the library's binary XML
    constexpr size_t headerBytes = 8;                      // the magic number and the text's length

    // What copyXmlToBinary writes before the element: the declaration, then a space for the
    // line break a one-line text has none of.
    constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
}

BlockStateWriter::Buffers& BlockStateWriter::threadBuffers()
{
    thread_local Buffers reused;
    return reused;
}

BlockStateWriter::BlockStateWriter()
    : ownBuffers (threadBuffers().inUse ? std::make_unique<Buffers>() : nullptr),
      buffers (ownBuffers != nullptr ? *ownBuffers : threadBuffers())
{
    buffers.inUse = true;
    buffers.text.assign (headerBytes, '\0');
    buffers.text.append (declaration);
    buffers.tags.clear();
    buffers.open.clear();
}

BlockStateWriter::~BlockStateWriter()
{
    buffers.inUse = false;

    // A state of unusual size does not keep its room for the rest of the thread's life.
    constexpr size_t roomKept = 1 << 20;

    if (buffers.text.capacity() > roomKept)
        std::string().swap (buffers.text);
}

void BlockStateWriter::beginChild()
{
    if (buffers.open.empty())
        return;

    auto& parent = buffers.open.back();

    if (! parent.hasChildren)
    {
        append (">", 1);
        parent.hasChildren = true;
    }
}

void BlockStateWriter::startElement (juce::StringRef tag)
{
    beginChild();
    append ("<", 1);
    append (tag);

    Open e;
    e.tagStart = buffers.tags.size();
    e.tagLength = tag.text.sizeInBytes() - 1;
    buffers.tags.append (tag.text.getAddress(), e.tagLength);
    buffers.open.push_back (e);
}

void BlockStateWriter::attribute (juce::StringRef name, juce::StringRef value)
{
    jassert (! buffers.open.empty() && ! buffers.open.back().hasChildren);
    append (" ", 1);
    append (name);
    append ("=\"", 2);
    escape (value, true, [this] (const char* data, size_t numBytes) { append (data, numBytes); });
    append ("\"", 1);
}

void BlockStateWriter::attributeAsText (juce::StringRef name, const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
    {
        // As String (int) and var's flags ("1", "0") write them.
        char digits[24];
        auto* end = std::to_chars (digits, digits + sizeof (digits) - 1, (juce::int64) value).ptr;
        *end = 0;
        attribute (name, juce::StringRef (digits));
        return;
    }

    attribute (name, juce::StringRef (value.toString()));
}

void BlockStateWriter::endElement()
{
    jassert (! buffers.open.empty());
    const auto e = buffers.open.back();
    buffers.open.pop_back();

    if (e.hasChildren)
    {
        append ("</", 2);
        append (buffers.tags.data() + e.tagStart, e.tagLength);
        append (">", 1);
    }
    else
    {
        append ("/>", 2);
    }

    buffers.tags.resize (e.tagStart);
}

void BlockStateWriter::copyTo (juce::MemoryBlock& destination) const
{
    jassert (buffers.open.empty());
    auto& text = buffers.text;
    const auto textLength = (juce::uint32) (text.size() - headerBytes);

    const auto magic = juce::ByteOrder::swapIfBigEndian (magicXmlNumber);
    const auto length = juce::ByteOrder::swapIfBigEndian (textLength);
    std::memcpy (text.data(), &magic, 4);
    std::memcpy (text.data() + 4, &length, 4);

    // The terminating 0 a std::string keeps after its text belongs to the state.
    destination.replaceAll (text.data(), text.size() + 1);
}

} // namespace deduvave
