/*
 * Runs the expression tokeniser on short texts through a juce::CodeDocument iterator, with no code
 * editor, and compares the kinds of token in order. A second part compares the colour schemes
 * built from no settings, from a hand-written XML element and from the element that the first
 * start stores. Token types double as indices into a scheme's types array, so both parts rely on
 * the same numbering.
 */
#include <gtest/gtest.h>

#include "app/StartupDefaults.h"
#include "blocks/expression/ExprCodeTokeniser.h"

namespace deduvave::test
{
namespace
{

using T = ExprCodeTokeniser;

// Blanks are skipped here, between the tokens, so they give no entry. The guard bounds the loop: a
// tokeniser that consumed no text would give 1000 entries and a failed comparison instead of a
// test that hangs.
std::vector<int> tokensOf (const juce::String& text)
{
    juce::CodeDocument document;
    document.replaceAllContent (text);
    juce::CodeDocument::Iterator it (document);
    ExprCodeTokeniser tokeniser;
    std::vector<int> types;
    for (int guard = 0; guard < 1000; ++guard)
    {
        it.skipWhitespace();
        if (it.isEOF())
            break;
        types.push_back (tokeniser.readNextToken (it));
    }
    return types;
}

TEST (ExprCodeTokeniser, TellsTheKindsOfTokenApart)
{
    struct Case { const char* text; std::vector<int> types; };
    const Case cases[] {
        { "x-1", { T::specVar, T::integer } },
        { "x - 1", { T::specVar, T::operatorToken, T::integer } },
        { "in1+in22", { T::specVar, T::operatorToken, T::identifier } },
        { "a ab if sin tzcount @end rnd01", { T::specVar, T::identifier, T::keyword, T::function, T::function, T::keyword, T::function } },
        { "abcdefghijklmnopq sinsinsinsinsinsin", { T::identifier, T::identifier } },   // 17 characters or more
        { "0x1F 0755 08 5u 2f 1.5 .5 1e5", { T::integer, T::integer, T::integer, T::integer, T::floatLiteral, T::floatLiteral, T::floatLiteral, T::floatLiteral } },
        { "0x", { T::error, T::specVar } },
        { "1.5e", { T::integer, T::punctuation, T::error, T::identifier } },
        { "123abc", { T::error, T::error, T::error, T::identifier } },
        { "#define a \\\nb\nx", { T::comment, T::specVar } },
        { "#line // note", { T::comment, T::comment } },
        { "'it\\'s' + \"open", { T::string, T::operatorToken, T::string } },
        { "/* a */ b // c", { T::comment, T::specVar, T::comment } },
        { "/*/ still */", { T::comment } },
        { "a <<= b && c != x ++ y", { T::specVar, T::operatorToken, T::specVar, T::operatorToken, T::specVar, T::operatorToken, T::specVar, T::operatorToken, T::specVar } },
        { "f(v[1]) , ; : ` $", { T::identifier, T::bracket, T::identifier, T::bracket, T::integer, T::bracket, T::bracket, T::punctuation, T::punctuation, T::punctuation, T::error, T::error } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tokensOf (c.text), c.types) << c.text;

    EXPECT_EQ (tokensOf ("#x\n").front(), T::comment);
    for (int type : tokensOf ("every kind: 1 + 'a' /* */ # x"))
        EXPECT_NE (type, T::preprocessorText);
}

TEST (ExprCodeTokeniser, ColoursComeFromTheDefaultsAndTheSettings)
{
    ExprCodeTokeniser plain;
    const auto defaults = plain.getDefaultColourScheme();
    ASSERT_EQ (defaults.types.size(), 13);
    EXPECT_EQ (defaults.types[T::comment].name, "Comment");
    EXPECT_EQ (defaults.types[T::comment].colour, juce::Colour (0xFF72D20C));
    EXPECT_EQ (defaults.types[T::specVar].name, "Spec Var");

    // An XML attribute name cannot hold a blank, so the entry "Spec Var" is addressed as Spec_Var.
    auto overrides = juce::parseXML ("<tokenColours Comment=\"0xFF010203\" Spec_Var=\"0x80AABBCC\" Mine=\"0xFF000000\" Error=\"zz\"/>");
    ExprCodeTokeniser coloured (std::move (overrides));
    const auto scheme = coloured.getDefaultColourScheme();
    ASSERT_EQ (scheme.types.size(), 14) << "an unknown name adds an entry no token uses";
    EXPECT_EQ (scheme.types[T::comment].colour, juce::Colour (0xFF010203));
    EXPECT_EQ (scheme.types[T::specVar].colour, juce::Colour (0x80AABBCC));
    EXPECT_EQ (scheme.types[T::error].colour, juce::Colour (0x00000000)) << "a value without digits is transparent";
    EXPECT_EQ (scheme.types[T::keyword].colour, defaults.types[T::keyword].colour);

    // What the first start writes into the settings gives the same colours as the defaults.
    ExprCodeTokeniser fromStartup (StartupDefaults::createDefaultExprSyntax());
    const auto startup = fromStartup.getDefaultColourScheme();
    ASSERT_EQ (startup.types.size(), 13);
    // Compared index by index, because the token type is what picks the colour.
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ (startup.types[k].colour, defaults.types[k].colour) << defaults.types[k].name;
}

} // namespace
} // namespace deduvave::test
