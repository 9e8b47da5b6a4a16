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

    static constexpr const char* formatName = "Internal";
    static constexpr const char* manufacturerName = "Deduvave";
    static constexpr const char* versionString = "1.5.3";

    /** The listed rows, in catalogue order. */
    static const std::array<BlockCatalogueRow, numRows>& getRows() noexcept;

    /** Types the factory builds but the catalogue never lists ("MIDI->Gate"). */
    static const std::array<BlockCatalogueRow, 1>& getUnlistedRows() noexcept;

    /** The row of a type name, listed or not; null when the name is no internal block type.
        Exact, case-sensitive comparison. */
    static const BlockCatalogueRow* findRow (const juce::String& typeName) noexcept;

    /** Category of a row whose category argument is empty: "MIDI Transformer" (both flags),
        "MIDI Generator" (produces only), "MIDI Monitor" (accepts only), "Core" (neither). */
    static juce::String deriveCategory (bool producesMidi, bool acceptsMidi);

    /** Unique id of a type: JUCE's String::hashCode of the type name directly followed by the
        category argument exactly as passed (nothing is appended for an empty argument). */
    static int hashTypeId (const juce::String& typeName, const juce::String& categoryArgument);

    /** The description of an internal block type, every field filled; both uid fields carry
        the hash. Cannot fail. */
    static juce::PluginDescription describe (const juce::String& typeName, bool producesMidi,
                                             bool acceptsMidi, const juce::String& categoryArgument);
    static juce::PluginDescription describe (const BlockCatalogueRow& row);

    /** Appends the descriptions of the listed rows, in catalogue order. Neither clears, sorts
        nor removes duplicates from the array. */
    static void appendAllTypes (juce::Array<juce::PluginDescription>& results);
};

} // namespace deduvave
