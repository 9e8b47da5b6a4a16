/*
 * Maps type names to creator functions: add guards what enters the map, and the lookups rely on
 * that without checking again.
 */
#include "engine/BlockTypeRegistry.h"

#include "engine/InternalPlugin.h"

namespace deduvave
{

BlockTypeRegistry::BlockTypeRegistry (NameCheck check) noexcept
    : acceptsName (check)
{
}

void BlockTypeRegistry::add (const char* typeName, Creator creator)
{
    const juce::String name (typeName);

    // The name check runs only when one was given. On a duplicate the first creator stays.
    if (creator == nullptr || (acceptsName != nullptr && ! acceptsName (name)) || creators.count (name) != 0)
    {
        jassertfalse;   // a name the owner does not know, or registered twice
        return;
    }

    creators.emplace (name, creator);
}

bool BlockTypeRegistry::contains (const juce::String& typeName) const
{
    return creators.count (typeName) != 0;
}

std::unique_ptr<InternalPlugin> BlockTypeRegistry::create (const juce::String& typeName) const
{
    const auto found = creators.find (typeName);
    // The creator can be called unchecked because add refuses null ones.
    return found != creators.end() ? found->second() : nullptr;
}

juce::StringArray BlockTypeRegistry::getTypeNames() const
{
    juce::StringArray names;
    // The map iterates in key order, which is what sorts the names.
    for (auto& entry : creators)
        names.add (entry.first);
    return names;
}

} // namespace deduvave
