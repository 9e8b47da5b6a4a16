/*
 * Reads a file's bytes through read() and decodes them, leaving the text empty when the read
 * fails.
 */
#include "blocks/lua/LuaFiles.h"

namespace deduvave
{

juce::Result LuaFiles::readText (const juce::File& file, Kind kind, juce::String& text)
{
    juce::MemoryBlock bytes;
    const auto outcome = read (file, kind, bytes);
    text = outcome.wasOk() ? juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()) : juce::String();
    return outcome;
}

} // namespace deduvave
