#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <vector>

#include "engine/block/GraphRole.h"

namespace deduvave
{

class InternalPlugin;

/** Everything the program knows of a block type, stated by the type's own class (see
    engine/types/BlockType.h) and gathered when the type registers: the catalogue, the help and the
    block list are made from these, so a type is named in its class and nowhere else. */
struct BlockTypeInfo
{
    /** Builds a new block. The factory hands it its context (settings, script globals, rate)
        afterwards, before anything else uses it. */
    using Creator = std::unique_ptr<InternalPlugin> (*) ();

    /** The list order of a type the factory builds for old projects but never offers. */
    static constexpr int unlisted = 0;

    const char* typeName = "";
    bool producesMidi = false;           // the block has MIDI outputs
    bool acceptsMidi = false;            // the block has MIDI inputs
    const char* categoryArgument = "";   // "" lets the category follow from the two MIDI flags
    const char* help = "";               // the one-line tooltip; may be empty
    const char* iconKey = "";            // the key of its drawing in look/IconFactory; "" for none
    int listOrder = unlisted;            // place in the block browser and the menus, ascending
    GraphRole role = GraphRole::none;    // what its blocks are to the graph's structure
    Creator create = nullptr;
};

/** The block types the factory can build, by exact type name.

    Each block family registers its own types from its own folder, so that adding a family
    never touches the factory. Filled on the message thread when the format is built; read-only
    afterwards, so lookups are safe from any thread. */
class BlockTypeRegistry
{
public:
    using Creator = BlockTypeInfo::Creator;

    /** Registers a type. A type without a name or a creator, a name registered twice, or a
        list order another listed type holds is a programming error: it is refused, and the
        refusal is logged and kept (getRefusals) in every build; a debug build also asserts. */
    void add (const BlockTypeInfo& info);

    /** Registers a block class from what it states of itself (engine/types/BlockType.h); its
        constructor takes no argument. */
    template <typename Block>
    void add()
    {
        add (Block::getTypeInfo());
    }

    bool contains (const juce::String& typeName) const;

    /** Null when no type of exactly this name is registered. */
    const BlockTypeInfo* find (const juce::String& typeName) const;

    /** Null when no type of exactly this name is registered. */
    std::unique_ptr<InternalPlugin> create (const juce::String& typeName) const;

    /** The registered names, sorted. */
    juce::StringArray getTypeNames() const;

    /** The listed types in list order, then the unlisted ones by name. */
    std::vector<BlockTypeInfo> getTypesInListOrder() const;

    /** What add() refused, one line a refusal in the order of the calls; empty when every type
        was taken. */
    const juce::StringArray& getRefusals() const noexcept   { return refusals; }

private:
    std::map<juce::String, BlockTypeInfo> types;
    juce::StringArray refusals;
};

} // namespace deduvave
