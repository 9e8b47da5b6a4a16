#pragma once

#include "formats/XmlTextWriter.h"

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

    /** Most attributes one element of a state keeps: what the open accepts in one element of a
        project or a state (ProjectFile's cap). The rest are left out, so that a state written
        is never one the open refuses whole. */
    static constexpr int mostAttributesPerElement = 2048;

    void startElement (juce::StringRef tag)                                   { xml.startElement (tag); numAttributes = 0; }
    void endElement()                                                         { xml.endElement(); }

    void attribute (juce::StringRef name, juce::StringRef value)
    {
        if (++numAttributes <= mostAttributesPerElement)
            xml.attribute (name, value);
    }

    void attributeAsText (juce::StringRef name, const juce::var& value)
    {
        if (++numAttributes <= mostAttributesPerElement)
            xml.attributeAsText (name, value);
    }

    /** The state written, replacing what `destination` held. Every element must be ended. */
    void copyTo (juce::MemoryBlock& destination);

private:
    static constexpr size_t headerBytes = 8;   // the magic number and the text's length
    XmlTextWriter xml { headerBytes };
    int numAttributes = 0;   // of the element started last: attributes come before children

    JUCE_DECLARE_NON_COPYABLE (BlockStateWriter)
};

} // namespace deduvave
