#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

/** A type of the catalogue: what its class states of itself (engine/types/BlockType.h). */
using BlockCatalogueRow = BlockTypeInfo;

/** The catalogue of internal block types: the rows that the block browser, the Blocks menu
    and the plug-in list offer, in list order, plus the types the factory builds without
    listing them. Made once from the families' registry (BlockFamilies), never written by hand.

    Read-only after its first use, which builds it: safe to call from any thread. */
class BlockCatalogue
{
public:
    /** The listed rows, in list order. */
    static const std::vector<BlockCatalogueRow>& getRows();

    /** Types the factory builds but the catalogue never lists ("MIDI->Gate"). */
    static const std::vector<BlockCatalogueRow>& getUnlistedRows();

    /** The row of a type name, listed or not; null when the name is no internal block type.
        Exact, case-sensitive comparison. */
    static const BlockCatalogueRow* findRow (const juce::String& typeName);

    /** The description of an internal block type (InternalPlugin::getPluginDescription with
        the flags passed by meaning). An empty category argument lets the category follow from
        the flags; the uid hashes the name followed by the argument as passed. Cannot fail. */
    static juce::PluginDescription describe (const juce::String& typeName, bool producesMidi,
                                             bool acceptsMidi, const juce::String& categoryArgument);
    static juce::PluginDescription describe (const BlockCatalogueRow& row);

    /** Appends the descriptions of the listed rows, in list order. Neither clears, sorts
        nor removes duplicates from the array. */
    static void appendAllTypes (juce::Array<juce::PluginDescription>& results);
};

} // namespace deduvave
