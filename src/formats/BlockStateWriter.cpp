#include "formats/BlockStateWriter.h"

namespace deduvave
{

BlockStateWriter::BlockStateWriter()
{
    xml.writeDeclaration();
}

void BlockStateWriter::copyTo (juce::MemoryBlock& destination)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;   // the library's binary XML
    auto* text = xml.data();
    const auto textLength = (juce::uint32) (xml.size() - headerBytes);

    const auto magic = juce::ByteOrder::swapIfBigEndian (magicXmlNumber);
    const auto length = juce::ByteOrder::swapIfBigEndian (textLength);
    std::memcpy (text, &magic, 4);
    std::memcpy (text + 4, &length, 4);

    // The text ends with a 0 byte, in the room the writer keeps for it.
    text[xml.size()] = 0;
    destination.replaceAll (text, xml.size() + 1);
}

} // namespace deduvave
