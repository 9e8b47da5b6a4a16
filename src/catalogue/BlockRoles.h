#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/block/GraphRole.h"

namespace deduvave
{

/** The graph roles of the block types, by type name, for what knows a type before any block of
    it exists (a description in a list, a tile, a drop): the role each type states of itself
    (`typeRole`), as the registry keeps it (BlockCatalogue's rows), so that no layer above the
    catalogue compares a type's name. A block that exists is asked itself (graphRoleOf).
    Reads the catalogue, which is constant once built (its first use builds it): any thread. */
class BlockRoles
{
public:
    /** The role of an internal block type; none for any other name. Exact comparison. */
    static GraphRole ofType (const juce::String& typeName);

    /** The role of a described type: none unless it is one of the internal blocks. */
    static GraphRole of (const juce::PluginDescription& description);

    /** The type name of the one type with a role that only one type has (macro, send,
        receive); "" for none and for the ports, which are one type per kind. */
    static juce::String typeNameOf (GraphRole role);
};

} // namespace deduvave
