#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** Settings the first start writes: the code editors' syntax colours under "exprSyntax"
    (the custom colour theme is ColourTheme's). An existing entry is never changed. */
namespace StartupDefaults
{
    inline constexpr const char* exprSyntaxKey = "exprSyntax";

    /** The default "tokenColours" element. */
    std::unique_ptr<juce::XmlElement> createDefaultExprSyntax();

    /** Stores the default when the key is absent and saves at once; true when it wrote. */
    bool writeDefaultExprSyntaxIfAbsent (juce::ApplicationProperties& settings);
}

} // namespace deduvave
