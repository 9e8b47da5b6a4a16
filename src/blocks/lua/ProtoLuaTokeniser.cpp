/*
 * Splits Lua text into coloured tokens for the code editor, picking a branch by the first
 * character that is not white space. A branch consumes its whole token and returns the type, and
 * nothing is remembered between calls. Where a guess can fail, as with numbers and comments, the
 * iterator is copied first and put back afterwards. Text that fits no branch is consumed one
 * character at a time as an error, so colouring moves on.
 */
#include "blocks/lua/ProtoLuaTokeniser.h"

namespace deduvave
{

namespace
{
    using Functions = juce::CppTokeniserFunctions;
    using Iterator = juce::CodeDocument::Iterator;

    /** A number at the iterator: Float or Integer, or -1 with the iterator where it was. */
    int luaNumberAt (Iterator& source)
    {
        // A failed parser may already have consumed characters, so the iterator is restored before
        // each new try. Floats come first: an integer parser would stop at the point of "1.5" and
        // split the number.
        const Iterator original (source);
        if (Functions::parseFloatLiteral (source))   return ProtoLuaTokeniser::floatToken;
        source = original;
        if (Functions::parseHexLiteral (source))     return ProtoLuaTokeniser::integer;
        source = original;
        if (Functions::parseOctalLiteral (source))   return ProtoLuaTokeniser::integer;
        source = original;
        if (Functions::parseDecimalLiteral (source)) return ProtoLuaTokeniser::integer;
        source = original;
        return -1;
    }

    /** Consumes up to and including the next "]]", or to the end. */
    void skipPastDoubleBracket (Iterator& source)
    {
        // nextChar takes the first "]" and skip takes the second. Without a closing pair the rest
        // of the document becomes part of the token.
        while (! source.isEOF())
            if (source.nextChar() == ']' && source.peekNextChar() == ']')
            {
                source.skip();
                return;
            }
    }

    bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '@';
    }
}

bool ProtoLuaTokeniser::isReservedKeyword (const juce::String& word) noexcept
{
    static const char* const words[] = {
        "if", "or", "in", "do", "and", "end", "for", "nil", "not", "then", "true", "else",
        "false", "local", "until", "while", "break", "repeat", "return", "elseif", "require",
        "function", "@interface", "@synthesize", "@dynamic", "@private", "@property", "@protected",
    };
    for (const auto* w : words)
        if (word == w)
            return true;
    return false;
}

int ProtoLuaTokeniser::readNextToken (Iterator& source)
{
    source.skipWhitespace();
    // The end of the text reads as 0; nothing is consumed there.
    const auto c = source.peekNextChar();
    if (c == 0)
        return error;

    switch (c)
    {
        case '!': case '%': case '*': case '=':
            source.skip();
            if (source.peekNextChar() == '=') source.skip();
            return operatorToken;

        // Handles doubled forms with an optional "=": "<", "<=", "<<" and "<<=" are one token
        // each.
        case '&': case '<': case '>': case '^': case '|':
            source.skip();
            if (source.peekNextChar() == c) source.skip();
            if (source.peekNextChar() == '=') source.skip();
            return operatorToken;

        case '+':
            source.skip();
            if (source.peekNextChar() == '=' || source.peekNextChar() == '+') source.skip();
            return operatorToken;

        case '?': case '~':
            source.skip();
            return operatorToken;

        case '(': case ')': case ']': case '{': case '}':
            source.skip();
            return bracket;

        case ',': case ':': case ';':
            source.skip();
            return punctuation;

        case '[':
            source.skip();
            // "a[1]" gives a plain bracket, while "[[" opens a long string that may run over
            // several lines.
            if (source.peekNextChar() != '[')
                return bracket;
            source.skip();
            skipPastDoubleBracket (source);
            return string;

        case '"': case '\'':
        {
            source.skip();
            for (;;)
            {
                const auto next = source.nextChar();
                if (next == c)
                    return string;
                // An unclosed quote ends at its line break, so the next line is coloured afresh.
                if (next == 0 || next == '\n')
                    return error;
                // The character after a backslash is skipped, so \" does not close the string. A
                // line break is left in place to end it.
                if (next == '\\' && source.peekNextChar() != '\n' && source.peekNextChar() != '\r')
                    source.skip();
            }
        }

        case '-':
        {
            source.skip();
            const Iterator afterMinus (source);
            // "-3" and "--3" are numbers; a "-" right after one starts a comment that swallows it.
            if (const int number = luaNumberAt (source); number >= 0 && source.peekNextChar() != '-')
                return number;
            source = afterMinus;
            if (source.peekNextChar() == '-')
            {
                source.skip();
                if (source.peekNextChar() == '[')
                {
                    const Iterator beforeBracket (source);
                    source.skip();
                    if (source.peekNextChar() == '[')
                    {
                        source.skip();
                        skipPastDoubleBracket (source);
                        return comment;
                    }
                    // "--[" with a single bracket is an ordinary comment, so the iterator goes
                    // back and the line is taken to its end.
                    source = beforeBracket;
                }
                source.skipToEndOfLine();
                return comment;
            }
            if (source.peekNextChar() == '=') source.skip();
            return operatorToken;
        }

        default:
            break;
    }

    if (c == '.' || juce::CharacterFunctions::isDigit (c))
    {
        if (const int number = luaNumberAt (source); number >= 0)
            return number;
        // A point that starts no number is punctuation, so ".." yields two tokens. A digit that no
        // number form accepts is an error.
        source.skip();
        return c == '.' ? punctuation : error;
    }

    if (juce::CharacterFunctions::isLetter (c) || c == '_' || c == '@')
    {
        juce::String word;
        int count = 0;
        while (isIdentifierChar (source.peekNextChar()))
        {
            const auto next = source.nextChar();
            // The loop consumes the whole word but stores only its first 20 characters; count
            // still holds the full length.
            if (count++ < 20)
                word += next;
        }
        // The listed words are 2 to 11 characters long, so these bounds spare the list search for
        // other lengths without losing a keyword.
        return count >= 2 && count <= 16 && isReservedKeyword (word) ? keyword : identifier;
    }

    source.skip();
    return error;
}

juce::CodeEditorComponent::ColourScheme ProtoLuaTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    // The editor uses the token type as an index into the scheme, so these entries must keep the
    // order of TokenType.
    const std::pair<const char*, juce::uint32> types[] {
        { "Error", 0xffcc0000 },    { "Comment", 0xff3c3c3c },    { "Keyword", 0xff0000cc },
        { "Operator", 0xff225500 }, { "Identifier", 0xff000000 }, { "Integer", 0xff880000 },
        { "Float", 0xff885500 },    { "String", 0xff990099 },     { "Bracket", 0xff000055 },
        { "Punctuation", 0xff004400 },
    };
    for (const auto& [name, colour] : types)
        scheme.set (name, juce::Colour (colour));
    return scheme;
}

} // namespace deduvave
