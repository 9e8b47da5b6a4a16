#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace deduvave
{

/** Lua colouring for the script window's code editor: one token per call, typed by an index
    into the colour scheme below (Error, Comment, Keyword, Operator, Identifier, Integer, Float,
    String, Bracket, Punctuation). Comments ("--", "--[[ ]]") and long strings ("[[ ]]") are
    whole tokens. Stateless. */
class ProtoLuaTokeniser final : public juce::CodeTokeniser
{
public:
    enum TokenType { error, comment, keyword, operatorToken, identifier, integer, floatToken, string, bracket, punctuation };

    int readNextToken (juce::CodeDocument::Iterator&) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** Whether the word is one of the reserved words coloured as keywords. */
    static bool isReservedKeyword (const juce::String& word) noexcept;
};

} // namespace deduvave
