#include "engine/BlockTypeRegistry.h"

#include "catalogue/BlockCatalogue.h"
#include "engine/InternalPlugin.h"

namespace deduvave
{

void BlockTypeRegistry::add (const char* typeName, Creator creator)
{
    const juce::String name (typeName);

    if (creator == nullptr || BlockCatalogue::findRow (name) == nullptr || creators.count (name) != 0)
    {
        jassertfalse;   // not a catalogued type name, or registered twice
        return;
    }

    creators.emplace (name, creator);
}

bool BlockTypeRegistry::contains (const juce::String& typeName) const
{
    return creators.count (typeName) != 0;
}

std::unique_ptr<InternalPlugin> BlockTypeRegistry::create (const juce::String& typeName, GVariables& globals) const
{
    const auto found = creators.find (typeName);
    return found != creators.end() ? found->second (globals) : nullptr;
}

juce::StringArray BlockTypeRegistry::getTypeNames() const
{
    juce::StringArray names;
    for (auto& entry : creators)
        names.add (entry.first);
    return names;
}

} // namespace deduvave
