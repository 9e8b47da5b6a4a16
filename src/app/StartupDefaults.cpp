/*
 * Fills in settings that a property set lacks. Each key is tested on its own, so a set holding one
 * of the two entries gains just the other, and a default is built only when it is needed.
 */
#include "app/StartupDefaults.h"
#include "look/ColourTheme.h"

namespace deduvave::StartupDefaults
{

std::unique_ptr<juce::XmlElement> createDefaultExprSyntax()
{
    auto element = std::make_unique<juce::XmlElement> ("tokenColours");
    // Written exactly so, upper- and lower-case digits as they are.
    const std::pair<const char*, const char*> colours[] {
        { "Error", "0xFFE60000" }, { "Comment", "0xFF72D20C" }, { "Keyword", "0xFFEE6F6F" },
        { "Operator", "0xFFC4EB19" }, { "Identifier", "0xFFCFCFCF" }, { "Integer", "0xFF42C8C4" },
        { "Float", "0xff885500" }, { "String", "0xFFBC45DD" }, { "Bracket", "0xFF058202" },
        { "Punctuation", "0xFFCFBEFF" }, { "Preprocessor_Text", "0xFFF8F631" }, { "Function", "0xFF7733CC" },
        { "Spec_Var", "0xFF1155CC" },
    };
    for (auto& [name, value] : colours)
        element->setAttribute (name, value);
    return element;
}

bool storeAbsentDefaults (juce::PropertySet& user)
{
    bool wrote = false;

    // The key counts, not its content: an entry with an empty value is kept.
    if (! user.containsKey (ColourTheme::customThemeSettingKey))
    {
        // setValue stores the element as text, so the temporary may end with this statement.
        user.setValue (ColourTheme::customThemeSettingKey, ColourTheme::createDefaultCustomTheme().get());
        wrote = true;
    }

    if (! user.containsKey (exprSyntaxKey))
    {
        user.setValue (exprSyntaxKey, createDefaultExprSyntax().get());
        wrote = true;
    }

    return wrote;
}

} // namespace deduvave::StartupDefaults
