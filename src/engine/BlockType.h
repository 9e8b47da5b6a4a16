#pragma once

#include "engine/InternalPlugin.h"

#include <type_traits>

namespace deduvave
{

/** The one place where a block type's name becomes its description.

    A block type derives from BlockType<Itself, FamilyBase> and writes its name once:

        class ValueAbs final : public BlockType<ValueAbs, ValueBlock>
        {
        public:
            static constexpr const char* typeName = "Abs";
            ValueAbs() : BlockType (typeName, ...) {}   // the family base's constructor
        };

    The block's name comes from the constructor, its registration from
    BlockTypeRegistry::add<Block>(), and its description from getPluginDescription() below:
    the type name with the category and MIDI flags the type states (`typeCategory`,
    `typeAcceptsMidi`, `typeProducesMidi`); its role in the graph's structure is the `typeRole`
    it states (GraphRole: the macro family's types). A constant nobody states is "" (the MIDI
    flags choose the category), false or GraphRole::none; a family base states what holds for the whole family and a
    type restates only what differs.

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

protected:
    using Base::Base;
};

} // namespace deduvave
