#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <memory>

namespace deduvave
{

class InternalPlugin;

/** The block types the factory can build, by exact type name.

    Each block family registers its own types from its own folder, so that adding a family
    never touches the factory. The registry knows no family and no catalogue: its owner says
    which names it accepts. Filled on the message thread when the format is built; read-only
    afterwards, so lookups are safe from any thread. */
class BlockTypeRegistry
{
public:
    /** Builds a new block. The factory hands it its context (settings, script globals, rate)
        afterwards, before anything else uses it. */
    using Creator = std::unique_ptr<InternalPlugin> (*) ();

    /** Whether a name may be registered at all (the catalogue's type names, for the factory). */
    using NameCheck = bool (*) (const juce::String& typeName);

    /** A null check accepts every name (a family's own tests). */
    explicit BlockTypeRegistry (NameCheck acceptsName = nullptr) noexcept;

    /** Registers a type. A name the check refuses, or one registered twice, is a programming
        error: it asserts and is ignored. */
    void add (const char* typeName, Creator creator);

    /** Registers a block class by the type name it states (`Block::typeName`); its
        constructor takes no argument. */
    template <typename Block>
    void add()
    {
        add (Block::typeName, [] () -> std::unique_ptr<InternalPlugin> { return std::make_unique<Block>(); });
    }

    bool contains (const juce::String& typeName) const;

    /** Null when no type of exactly this name is registered. */
    std::unique_ptr<InternalPlugin> create (const juce::String& typeName) const;

    /** The registered names, sorted. */
    juce::StringArray getTypeNames() const;

private:
    const NameCheck acceptsName;
    std::map<juce::String, Creator> creators;
};

} // namespace deduvave
