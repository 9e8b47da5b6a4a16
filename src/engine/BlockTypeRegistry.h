#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <memory>

namespace deduvave
{

class InternalPlugin;
class GVariables;

/** The block types the factory can build, by exact type name.

    Each block family registers its own types from its own folder (see BlockFamilies), so that
    adding a family never touches the factory. Filled on the message thread when the format is
    built; read-only afterwards, so lookups are safe from any thread. */
class BlockTypeRegistry
{
public:
    /** Builds a new block. The script-globals store is for the few constructors that bind to
        it; the factory hands every block its context afterwards. */
    using Creator = std::unique_ptr<InternalPlugin> (*) (GVariables& globals);

    /** Registers a type. The name must be one of the catalogue's type names and registered
        once; anything else is a programming error and is ignored. */
    void add (const char* typeName, Creator creator);

    /** Registers a block class by the type name it states (`Block::typeName`); its
        constructor takes no argument. */
    template <typename Block>
    void add()
    {
        add (Block::typeName, [] (GVariables&) -> std::unique_ptr<InternalPlugin> { return std::make_unique<Block>(); });
    }

    bool contains (const juce::String& typeName) const;

    /** Null when no type of exactly this name is registered. */
    std::unique_ptr<InternalPlugin> create (const juce::String& typeName, GVariables& globals) const;

    juce::StringArray getTypeNames() const;

private:
    std::map<juce::String, Creator> creators;
};

} // namespace deduvave
