#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** Settings the first start writes: the custom colour theme under "customTheme"
    (ColourTheme's default) and the code editors' syntax colours under "exprSyntax". An
    existing entry is never changed. */
namespace StartupDefaults
{
    inline constexpr const char* exprSyntaxKey = "exprSyntax";

    /** The default "tokenColours" element. */
    std::unique_ptr<juce::XmlElement> createDefaultExprSyntax();

    /** Stores each default whose key is absent, without saving (the start-up saves the file
        once, after the audio device runs); true when it wrote any. */
    bool storeAbsentDefaults (juce::PropertySet& userSettings);
}

} // namespace deduvave
