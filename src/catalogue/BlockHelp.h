#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The one-line help texts shown in the tooltips of blocks on the canvas and of rows in the
    block browser: each block type's own (`typeHelp`), through the catalogue. Safe to call
    from any thread. */
class BlockHelp
{
public:
    /** The help of a node from the name and category of its description:
        - category "MIDI Input" or "MIDI Output" (device nodes): the category itself;
        - the name of an internal block type, listed or not: that type's help, whatever the
          category (it may be empty);
        - anything else (hosted plug-ins, audio device nodes): the name unchanged.
        All comparisons are exact and case-sensitive. */
    static juce::String getHelp (const juce::String& typeName, const juce::String& category);
};

} // namespace deduvave
