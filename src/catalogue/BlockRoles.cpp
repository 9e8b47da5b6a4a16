/*
 * Translates between block type names and graph roles by reading the catalogue's rows. Names that
 * the catalogue does not know become GraphRole::none, and roles without a single type become an
 * empty string.
 */
#include "catalogue/BlockRoles.h"

#include "catalogue/BlockCatalogue.h"

namespace deduvave
{

GraphRole BlockRoles::ofType (const juce::String& typeName)
{
    const auto* row = BlockCatalogue::findRow (typeName);
    return row != nullptr ? row->role : GraphRole::none;
}

// The format is checked before the name, so a hosted plug-in that happens to share an internal
// block's name still gets none.
GraphRole BlockRoles::of (const juce::PluginDescription& description)
{
    // The format every internal block's description names (InternalPlugin::getPluginDescription).
    return description.pluginFormatName == "Internal" ? ofType (description.name) : GraphRole::none;
}

juce::String BlockRoles::typeNameOf (GraphRole role)
{
    if (role == GraphRole::none || isMacroPort (role))
        return {};
    for (auto* rows : { &BlockCatalogue::getRows(), &BlockCatalogue::getUnlistedRows() })
        for (const auto& row : *rows)
            if (row.role == role)
                return row.typeName;
    return {};
}

} // namespace deduvave
