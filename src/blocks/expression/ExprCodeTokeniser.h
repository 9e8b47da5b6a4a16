#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace deduvave
{

/** Colours script text in the code editor: keywords, operators, numbers, strings, comments
    (also lines that start with "#"), and, apart from other names, the names of the script
    functions and of the predefined variables. Scanning is a pure function of the text.

    The thirteen colours have defaults; a "tokenColours" element (the settings key
    "exprSyntax") overrides them by name, "_" standing for a space. Message thread. */
class ExprCodeTokeniser final : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        error = 0, comment, keyword, operatorToken, identifier, integer, floatLiteral, string,
        bracket, punctuation, preprocessorText, function, specVar
    };

    /** Takes the colour overrides (or none). */
    explicit ExprCodeTokeniser (std::unique_ptr<juce::XmlElement> colourOverrides = {});
    ~ExprCodeTokeniser() override;

    int readNextToken (juce::CodeDocument::Iterator&) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    static bool isReservedKeyword (const juce::String& word) noexcept;
    static bool isFunction (const juce::String& word) noexcept;
    static bool isSpecVar (const juce::String& word) noexcept;

private:
    std::unique_ptr<juce::XmlElement> overrides;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExprCodeTokeniser)
};

} // namespace deduvave
