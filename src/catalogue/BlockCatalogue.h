#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

namespace deduvave
{

/** The four values from which the description of an internal block type is made. */
struct BlockCatalogueRow
{
    const char* typeName;
    bool producesMidi;          // the block has MIDI outputs
    bool acceptsMidi;           // the block has MIDI inputs
    const char* categoryArgument;   // "" lets the category follow from the two MIDI flags
};

/** The catalogue of internal block types: the rows that the block browser, the Blocks menu
    and the plug-in list offer, in their fixed order, plus the types the factory builds
    without listing them.

    Pure constant data and pure functions: safe to call from any thread. */
class BlockCatalogue
{
public:
    static constexpr int numRows = 98;

    /** The listed rows, in catalogue order. */
    static const std::array<BlockCatalogueRow, numRows>& getRows() noexcept;

    /** Types the factory builds but the catalogue never lists ("MIDI->Gate"). */
    static const std::array<BlockCatalogueRow, 1>& getUnlistedRows() noexcept;

    /** The row of a type name, listed or not; null when the name is no internal block type.
        Exact, case-sensitive comparison. */
    static const BlockCatalogueRow* findRow (const juce::String& typeName) noexcept;

    /** The description of an internal block type (InternalPlugin::getPluginDescription with
        the flags passed by meaning). An empty category argument lets the category follow from
        the flags; the uid hashes the name followed by the argument as passed. Cannot fail. */
    static juce::PluginDescription describe (const juce::String& typeName, bool producesMidi,
                                             bool acceptsMidi, const juce::String& categoryArgument);
    static juce::PluginDescription describe (const BlockCatalogueRow& row);

    /** Appends the descriptions of the listed rows, in catalogue order. Neither clears, sorts
        nor removes duplicates from the array. */
    static void appendAllTypes (juce::Array<juce::PluginDescription>& results);
};

} // namespace deduvave
