#include "formats/XmlTextWriter.h"
#include "formats/XmlAttributes.h"

#include <algorithm>

namespace deduvave
{

namespace
{
    // The library's default text format.
    constexpr const char* newLine = "\r\n";
    constexpr size_t newLineLength = 2;
    constexpr int lineWrapLength = 60;

    // An element with this many ancestors or more writes its children on its own line,
    // unindented. Projects nest a few levels; only content kept as a file had it goes deeper,
    // and a line and a deeper indent for each of hundreds of levels would make the saved file
    // many times the size of the one read, larger than a project may be.
    constexpr size_t maxIndentedDepth = 32;

    // Handed to the stream at once: large enough that the file is written in few calls and
    // kept in the system's cache in large runs, small enough to stay in the core's own cache
    // while it is hashed and copied to the file.
    constexpr size_t streamPiece = 1 << 18;
    constexpr size_t roomKept = 1 << 20;      // a thread keeps at most this much between writers
}

XmlTextWriter::Storage& XmlTextWriter::threadStorage()
{
    thread_local Storage reused;
    return reused;
}

XmlTextWriter::Storage& XmlTextWriter::take (bool reuseTheThreads, size_t minimumCapacity)
{
    // A writer started while another one on the thread writes (a block whose state holds
    // another's) has storage of its own.
    if (! reuseTheThreads || threadStorage().inUse)
        ownStorage = std::make_unique<Storage>();

    auto& s = ownStorage != nullptr ? *ownStorage : threadStorage();
    s.inUse = true;
    s.tags.clear();
    s.open.clear();

    if (s.capacity < minimumCapacity)
    {
        s.buffer.reset (new char[minimumCapacity]);
        s.capacity = minimumCapacity;
    }

    return s;
}

XmlTextWriter::XmlTextWriter (juce::OutputStream& o)
    : out (&o), storage (take (false, streamPiece))
{
    buffer = storage.buffer.get();
    capacity = storage.capacity;
}

XmlTextWriter::XmlTextWriter (size_t reservedBytes)
    : out (nullptr), storage (take (true, 256))
{
    // One byte beyond the capacity stays free for the 0 that ends the library's text.
    buffer = storage.buffer.get();
    capacity = storage.capacity - 1;
    nextIndent = -1;

    if (reservedBytes > 0)
    {
        static constexpr char zeros[16] {};
        jassert (reservedBytes <= sizeof (zeros));
        append (zeros, reservedBytes);
    }
}

XmlTextWriter::~XmlTextWriter()
{
    handOver();
    storage.inUse = false;

    // A text of unusual size does not keep its room for the rest of the thread's life.
    if (storage.capacity > roomKept)
    {
        storage.buffer.reset();
        storage.capacity = 0;
    }
}

void XmlTextWriter::writeDeclaration()
{
    append ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    if (out == nullptr)
    {
        append (" ", 1);
        return;
    }

    append (newLine, newLineLength);
    append (newLine, newLineLength);
}

void XmlTextWriter::beginChild (bool isText)
{
    if (storage.open.empty())
    {
        nextIndent = out != nullptr ? 0 : -1;
        return;
    }

    auto& parent = storage.open.back();

    if (! parent.hasChildren)
    {
        append (">", 1);
        parent.hasChildren = true;
    }

    if (! isText && parent.indent >= 0)
    {
        const bool onLineOfItsOwn = ! parent.lastWasText && storage.open.size() <= maxIndentedDepth;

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
    e.tagStart = storage.tags.size();
    e.tagLength = tag.text.sizeInBytes() - 1;
    e.indent = nextIndent;
    storage.tags.append (tag.text.getAddress(), e.tagLength);
    storage.open.push_back (e);

    append (tag);
}

void XmlTextWriter::attribute (juce::StringRef name, juce::StringRef value)
{
    jassert (! storage.open.empty() && ! storage.open.back().hasChildren);

    if (gate != nullptr && ! gate->admit (name))
        return;

    auto& e = storage.open.back();

    if (e.indent < 0)
    {
        append (" ", 1);
        append (name);
        append ("=\"", 2);
        appendEscaped (value, true);
        append ("\"", 1);
        return;
    }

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

void XmlTextWriter::attributeAsText (juce::StringRef name, const juce::var& value)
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

void XmlTextWriter::text (juce::StringRef t)
{
    jassert (! storage.open.empty());
    beginChild (true);
    appendEscaped (t, false);
}

void XmlTextWriter::plainText (const char* data, size_t numBytes)
{
    jassert (! storage.open.empty());
    jassert (std::all_of (data, data + numBytes, [] (char c)
    {
        static constexpr auto legal = legalCharacters();
        return (juce::uint8) c < 128 && legal[(size_t) c];
    }));

    beginChild (true);
    append (data, numBytes);
}

void XmlTextWriter::endElement()
{
    jassert (! storage.open.empty());
    const auto e = storage.open.back();
    storage.open.pop_back();

    if (e.hasChildren)
    {
        if (e.indent >= 0 && ! e.lastWasText && storage.open.size() < maxIndentedDepth)
        {
            append (newLine, newLineLength);
            appendSpaces (e.indent);
        }

        append ("</", 2);
        append (storage.tags.data() + e.tagStart, e.tagLength);
        append (">", 1);
    }
    else
    {
        append ("/>", 2);
    }

    storage.tags.resize (e.tagStart);
}

void XmlTextWriter::element (const juce::XmlElement& e)
{
    if (e.isTextElement())
    {
        text (e.getText());
        return;
    }

    startElement (e.getTagName());

    XmlAttributes::forEach (e, [this] (const juce::String& name, const juce::String& value) { attribute (name, value); });

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        element (*child);

    endElement();
}

void XmlTextWriter::finish()
{
    jassert (storage.open.empty());

    if (out == nullptr)
        return;

    append (newLine, newLineLength);
    handOver();
}

void XmlTextWriter::appendPastTheBuffer (const char* data, size_t numBytes)
{
    if (out == nullptr)
    {
        // One line: the buffer grows (by half again, at least to what is needed), keeping the
        // byte past the capacity free.
        const auto needed = used + numBytes + 1;
        const auto grown = juce::jmax (needed, storage.capacity + storage.capacity / 2);
        std::unique_ptr<char[]> larger (new char[grown]);
        std::memcpy (larger.get(), buffer, used);
        storage.buffer = std::move (larger);
        storage.capacity = grown;
        buffer = storage.buffer.get();
        capacity = grown - 1;

        std::memcpy (buffer + used, data, numBytes);
        used += numBytes;
        return;
    }

    // Every piece handed over fills the buffer: the file grows in pieces of one size, each
    // starting at a multiple of it, which the system keeps in large runs of its cache (fewer
    // pages to take, write out and drop again as the file is replaced).
    const auto fits = capacity - used;
    std::memcpy (buffer + used, data, fits);
    used = capacity;
    handOver();
    data += fits;
    numBytes -= fits;

    // Whole pieces of a long text (a large state) go to the stream as they are.
    if (const auto whole = numBytes - numBytes % capacity; whole > 0)
    {
        handedOver += whole;

        if (! failed && ! out->write (data, whole))
            failed = true;

        data += whole;
        numBytes -= whole;
    }

    std::memcpy (buffer, data, numBytes);
    used = numBytes;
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
    escape (text, escapeLineBreaks, [this] (const char* data, size_t numBytes) { append (data, numBytes); });
}

void XmlTextWriter::handOver()
{
    if (out == nullptr || used == 0)
        return;

    handedOver += used;

    // Once the stream refuses (a full disk), nothing more is handed to it: the caller sees the
    // stream's failure.
    if (! failed && ! out->write (buffer, used))
        failed = true;

    used = 0;
}

} // namespace deduvave
