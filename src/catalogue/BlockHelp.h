#pragma once

#include <juce_core/juce_core.h>
#include <array>

namespace deduvave
{

/** The one-line help texts shown in the tooltips of blocks on the canvas and of rows in the
    block browser. Fixed literals: safe to call from any thread. */
class BlockHelp
{
public:
    struct Entry
    {
        const char* typeName;
        const char* text;   // may be empty: such a key yields the empty text, not its name
    };

    static constexpr int numEntries = 99;

    /** One key per internal block type ("MIDI->Gate" included), in lookup order. */
    static const std::array<Entry, numEntries>& getEntries() noexcept;

    /** The help of a node from the name and category of its description:
        - category "MIDI Input" or "MIDI Output" (device nodes): the category itself;
        - a type name that is a key: that key's text, whatever the category;
        - anything else (hosted plug-ins, audio device nodes): the name unchanged.
        All comparisons are exact and case-sensitive. */
    static juce::String getHelp (const juce::String& typeName, const juce::String& category);
};

} // namespace deduvave
