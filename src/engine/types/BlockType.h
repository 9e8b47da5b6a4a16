#pragma once

#include "engine/types/BlockTypeRegistry.h"
#include "engine/block/InternalPlugin.h"

#include <type_traits>
#include <typeinfo>

namespace deduvave
{

/** The one place where a block type is described: its class.

    A block type derives from BlockType<Itself, FamilyBase> and states what the program shows
    of it beside its name:

        class ValueAbs final : public BlockType<ValueAbs, ValueBlock>
        {
        public:
            static constexpr const char* typeName = "Abs";
            static constexpr const char* typeHelp = "Absolute value";
            static constexpr int typeListOrder = 620;
            ValueAbs() : BlockType (typeName, ...) {}   // the family base's constructor
        };

    `typeHelp` is the tooltip ("" when there is none), `typeListOrder` the type's place in the
    block browser and the menus (ascending; leave gaps; `BlockTypeInfo::unlisted` for a type
    built only for old projects), `typeIcon` the key of its drawing in look/IconFactory (left
    unstated: no icon). The registry files the type under its name with all of it
    (BlockTypeRegistry::add<Block>()), and the catalogue, the help and the block list are made
    from the registry.

    The description is getPluginDescription() below: the type name with the category and MIDI
    flags the type states (`typeCategory`, `typeAcceptsMidi`, `typeProducesMidi`). A constant
    nobody states is "" (the MIDI flags choose the category), false or GraphRole::none; a
    family base states what holds for the whole family and a type restates only what differs.
    A type's role in the graph's structure is the `typeRole` it states (GraphRole: the macro
    family's types).

    The description is the type's, not the instance's: a block whose pins change kind keeps
    describing itself as its type, as the catalogue and saved projects know it. */
namespace blockTypeDefaults
{
    template <typename Block, typename = void>
    struct Category { static constexpr const char* value = ""; };
    template <typename Block>
    struct Category<Block, std::void_t<decltype (Block::typeCategory)>> { static constexpr const char* value = Block::typeCategory; };

    template <typename Block, typename = void>
    struct Role { static constexpr GraphRole value = GraphRole::none; };
    template <typename Block>
    struct Role<Block, std::void_t<decltype (Block::typeRole)>> { static constexpr GraphRole value = Block::typeRole; };

    template <typename Block, typename = void>
    struct AcceptsMidi : std::false_type {};
    template <typename Block>
    struct AcceptsMidi<Block, std::void_t<decltype (Block::typeAcceptsMidi)>> : std::bool_constant<Block::typeAcceptsMidi> {};

    template <typename Block, typename = void>
    struct Icon { static constexpr const char* value = ""; };
    template <typename Block>
    struct Icon<Block, std::void_t<decltype (Block::typeIcon)>> { static constexpr const char* value = Block::typeIcon; };

    template <typename Block, typename = void>
    struct ProducesMidi : std::false_type {};
    template <typename Block>
    struct ProducesMidi<Block, std::void_t<decltype (Block::typeProducesMidi)>> : std::bool_constant<Block::typeProducesMidi> {};
}

template <typename Block, typename Base>
class BlockType : public Base
{
public:
    /** The type's description, made once. Any thread: pure function of constants. */
    static juce::PluginDescription getPluginDescription()
    {
        static const auto description = InternalPlugin::getPluginDescription (Block::typeName,
                                                                              blockTypeDefaults::AcceptsMidi<Block>::value,
                                                                              blockTypeDefaults::ProducesMidi<Block>::value,
                                                                              blockTypeDefaults::Category<Block>::value);
        return description;
    }

    juce::PluginDescription getPluginDescriptionX() const override { return getPluginDescription(); }

    GraphRole getGraphRole() const noexcept override { return blockTypeDefaults::Role<Block>::value; }

    /** The family's passes for this type (passesFor()), which call its hook by name: only for a
        block made as this type, not as a class derived from it. */
    InternalPlugin::Passes getPasses() const noexcept override
    {
        if (typeid (*this) == typeid (Block))
            return Base::template passesFor<Block>();

        return InternalPlugin::passesFor<Block>();
    }

    /** What the registry keeps of the type. Help and list order must be stated by every type. */
    static BlockTypeInfo getTypeInfo() noexcept
    {
        BlockTypeInfo info;
        info.typeName = Block::typeName;
        info.producesMidi = blockTypeDefaults::ProducesMidi<Block>::value;
        info.acceptsMidi = blockTypeDefaults::AcceptsMidi<Block>::value;
        info.categoryArgument = blockTypeDefaults::Category<Block>::value;
        info.help = Block::typeHelp;
        info.iconKey = blockTypeDefaults::Icon<Block>::value;
        info.listOrder = Block::typeListOrder;
        info.role = blockTypeDefaults::Role<Block>::value;
        info.create = [] () -> std::unique_ptr<InternalPlugin> { return std::make_unique<Block>(); };
        return info;
    }

protected:
    using Base::Base;
};

} // namespace deduvave
