/*
 * Turns the families' registry into two constant tables, listed and unlisted types, and answers
 * queries from them. The first query of any kind builds both tables; later ones only read them.
 * Lookups by name search both, while the plug-in list is made from the listed rows alone, each
 * turned into a description on request.
 */
#include "catalogue/BlockCatalogue.h"

#include "catalogue/BlockFamilies.h"
#include "engine/block/InternalPlugin.h"

namespace deduvave
{

namespace
{
    struct CatalogueTables
    {
        std::vector<BlockCatalogueRow> listed, unlisted;
    };

    // Built on first use (thread-safe), constant afterwards.
    const CatalogueTables& catalogueTables()
    {
        static const CatalogueTables built = []
        {
            CatalogueTables t;
            // One pass in list order splits the types, so both tables keep that order. push_back
            // copies each row, so the tables own their entries.
            for (auto& type : BlockFamilies::makeRegistry().getTypesInListOrder())
                (type.listOrder == BlockTypeInfo::unlisted ? t.unlisted : t.listed).push_back (type);
            return t;
        }();
        return built;
    }
}

const std::vector<BlockCatalogueRow>& BlockCatalogue::getRows()
{
    return catalogueTables().listed;
}

const std::vector<BlockCatalogueRow>& BlockCatalogue::getUnlistedRows()
{
    return catalogueTables().unlisted;
}

const BlockCatalogueRow* BlockCatalogue::findRow (const juce::String& typeName)
{
    // A linear search, listed rows first. The returned pointer stays valid because the tables are
    // static and do not change once built.
    for (auto* rows : { &catalogueTables().listed, &catalogueTables().unlisted })
        for (auto& row : *rows)
            if (typeName == row.typeName)
                return &row;

    return nullptr;
}

juce::PluginDescription BlockCatalogue::describe (const juce::String& typeName, bool producesMidi,
                                                  bool acceptsMidi, const juce::String& categoryArgument)
{
    // The two flags change places here: this function takes producesMidi first, the callee
    // acceptsMidi first. Both are bool, so a mix-up would compile silently.
    return InternalPlugin::getPluginDescription (typeName, acceptsMidi, producesMidi, categoryArgument);
}

juce::PluginDescription BlockCatalogue::describe (const BlockCatalogueRow& row)
{
    return describe (row.typeName, row.producesMidi, row.acceptsMidi, row.categoryArgument);
}

void BlockCatalogue::appendAllTypes (juce::Array<juce::PluginDescription>& results)
{
    const auto& rows = getRows();
    results.ensureStorageAllocated (results.size() + (int) rows.size());

    for (auto& row : rows)
        results.add (describe (row));
}

} // namespace deduvave
