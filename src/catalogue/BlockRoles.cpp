#include "catalogue/BlockRoles.h"

#include "blocks/macro/Macro.h"
#include "blocks/macro/MacroPort.h"
#include "blocks/macro/Teleport.h"

namespace deduvave
{

namespace
{
    struct TypeRole
    {
        const char* typeName;
        GraphRole role;
    };

    template <typename Block>
    constexpr TypeRole entry() noexcept   { return { Block::typeName, Block::typeRole }; }

    // Every type that states a role.
    constexpr TypeRole typeRoles[] {
        entry<Macro>(),
        entry<MacroInput>(), entry<MacroInputAudio>(), entry<MacroInputValue>(),
        entry<MacroOutput>(), entry<MacroOutputAudio>(), entry<MacroOutputValue>(),
        entry<Send>(), entry<Receive>(),
    };
}

GraphRole BlockRoles::ofType (const juce::String& typeName) noexcept
{
    for (const auto& t : typeRoles)
        if (typeName == t.typeName)
            return t.role;
    return GraphRole::none;
}

GraphRole BlockRoles::of (const juce::PluginDescription& description) noexcept
{
    // The format every internal block's description names (InternalPlugin::getPluginDescription).
    return description.pluginFormatName == "Internal" ? ofType (description.name) : GraphRole::none;
}

juce::String BlockRoles::typeNameOf (GraphRole role)
{
    if (isMacroPort (role))
        return {};
    for (const auto& t : typeRoles)
        if (t.role == role)
            return t.typeName;
    return {};
}

} // namespace deduvave
