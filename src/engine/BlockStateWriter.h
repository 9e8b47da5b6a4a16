#pragma once

#include "engine/XmlTextWriter.h"

namespace deduvave
{

/** Writes a block's state in the library's binary XML form, byte for byte as
    juce::AudioProcessor::copyXmlToBinary writes the same element (magic number, the text's
    length, the declaration and the element on one line, a 0 byte), without building the
    element: a save of many blocks makes no tree and no attribute strings for each of them.
    The text is written by XmlTextWriter on one line, into the buffer the thread reuses from
    block to block.

    Calls nest as the elements do: startElement, its attributes, its children, endElement;
    then copyTo. Never the audio thread (the buffer grows); any other, one writer at a time per
    thread or nested. */
class BlockStateWriter
{
public:
    BlockStateWriter();

    void startElement (juce::StringRef tag)                                   { xml.startElement (tag); }
    void attribute (juce::StringRef name, juce::StringRef value)              { xml.attribute (name, value); }
    void attributeAsText (juce::StringRef name, const juce::var& value)       { xml.attributeAsText (name, value); }
    void endElement()                                                         { xml.endElement(); }

    /** The state written, replacing what `destination` held. Every element must be ended. */
    void copyTo (juce::MemoryBlock& destination);

private:
    static constexpr size_t headerBytes = 8;   // the magic number and the text's length
    XmlTextWriter xml { headerBytes };

    JUCE_DECLARE_NON_COPYABLE (BlockStateWriter)
};

} // namespace deduvave
