/*
 * Splits script text into the tokens that the JUCE code editor colours. readNextToken skips white
 * space, looks at one character and passes control to the scanner for numbers, quotes, comments or
 * words; each of them moves the same iterator past what it used. The number it returns is a
 * position in the colour scheme, so TokenType, typeNames and defaultColours have to stay in the
 * same order. Nothing is remembered between calls: the result depends on the text from the
 * iterator's place onwards.
 */
#include "blocks/expression/ExprCodeTokeniser.h"

#include <set>

namespace deduvave
{

namespace
{
    using Iterator = juce::CodeDocument::Iterator;

    const std::set<juce::String>& keywords()
    {
        // Built once, on the first call, and only read afterwards. The "@" words can match because
        // isWordChar accepts "@" as part of a word. A word of more than 16 characters added here
        // would never be found, see the length test in readNextToken.
        static const std::set<juce::String> words {
            "do", "if", "or", "in", "and", "asm", "for", "int", "new", "not", "try", "xor", "var", "nor", "mor", "shl", "shr",
            "auto", "bool", "case", "char", "else", "enum", "goto", "long", "this", "true", "void", "mand", "nand", "xnor",
            "bitor", "break", "catch", "class", "compl", "const", "false", "final", "float", "or_eq", "short", "throw", "union",
            "using", "while", "and_eq", "bitand", "delete", "double", "export", "extern", "friend", "import", "inline", "module",
            "not_eq", "public", "return", "signed", "sizeof", "static", "struct", "switch", "typeid", "xor_eq", "__cdecl",
            "_Pragma", "alignas", "alignof", "concept", "default", "mutable", "nullptr", "private", "typedef", "uint8_t",
            "virtual", "wchar_t", "@class", "@dynamic", "@end", "@implementation", "@interface", "@public", "@private",
            "@protected", "@property", "@synthesize", "__fastcall", "__stdcall", "atomic_cancel", "atomic_commit",
            "atomic_noexcept", "char16_t", "char32_t", "co_await", "co_return", "co_yield", "const_cast", "constexpr",
            "continue", "decltype", "dynamic_cast", "explicit", "namespace", "noexcept", "operator", "override", "protected",
            "register", "reinterpret_cast", "requires", "static_assert", "static_cast", "synchronized", "template",
            "thread_local", "typename", "unsigned", "volatile" };
        return words;
    }

    const std::set<juce::String>& functions()
    {
        static const std::set<juce::String> words {
            "ch", "abs", "avg", "cos", "cot", "csc", "erf", "exp", "log", "max", "min", "mod", "mul", "pow", "sec", "sgn", "sin",
            "sum", "tan", "hex", "bin", "rnd", "acos", "asin", "atan", "ceil", "cosh", "erfc", "frac", "like", "null", "ncdf",
            "root", "sinc", "sinh", "sqrt", "swap", "tanh", "log2", "logn", "send", "type", "acosh", "asinh", "atan2", "atanh",
            "clamp", "equal", "expm1", "floor", "hypot", "log10", "log1p", "round", "trunc", "until", "ilike", "rnd01", "toStr",
            "iclamp", "roundn", "repeat", "inrange", "rad2deg", "deg2rad", "fromStr", "deg2grad", "grad2deg", "not_equal",
            "bitwise_and", "bitwise_or", "bitwise_not", "bitwise_xor", "bitwise_shiftl", "bitwise_shiftr", "popcount",
            "lzcount32", "lzcount8", "lzcount16", "tzcount" };
        return words;
    }

    const std::set<juce::String>& specVars()
    {
        // Matching is exact and case-sensitive: "in1" is found, "In1" is not and gets the plain
        // identifier colour.
        static const std::set<juce::String> words {
            "a", "b", "c", "i", "j", "k", "x", "y", "z", "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz", "raw",
            "in1", "in2", "in3", "in4", "in5", "in6", "in7", "in8", "bpm", "bar", "vec1", "vec2", "vec3", "vec4", "vec5",
            "vec6", "vec7", "vec8", "vec9", "time", "beat", "data1", "data2", "vec10", "status", "rawSize" };
        return words;
    }

    bool isDigit (juce::juce_wchar c) noexcept        { return c >= '0' && c <= '9'; }
    bool isOctal (juce::juce_wchar c) noexcept        { return c >= '0' && c <= '7'; }
    bool isHex (juce::juce_wchar c) noexcept          { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    bool isLetter (juce::juce_wchar c) noexcept       { return juce::CharacterFunctions::isLetter (c); }
    bool isWordChar (juce::juce_wchar c) noexcept     { return isLetter (c) || isDigit (c) || c == '_' || c == '@'; }

    void skipMinus (Iterator& it)   { if (it.peekNextChar() == '-') it.skip(); }

    // Moves over the characters that accept takes and returns how many there were, so a caller can
    // tell "no digits" from a valid run. The end of the text reads as 0, which no accept function
    // here takes, so the loop ends there.
    int skipDigits (Iterator& it, bool (*accept) (juce::juce_wchar) noexcept)
    {
        int n = 0;
        while (accept (it.peekNextChar()))
        {
            it.skip();
            ++n;
        }
        return n;
    }

    // Takes at most one suffix letter, then demands that the number ends there. "12u" passes;
    // "12ul" and "12ab" fail because a letter still follows.
    bool suffixRule (Iterator& it)
    {
        const auto c = it.peekNextChar();
        if (c == 'l' || c == 'L' || c == 'u' || c == 'U')
            it.skip();
        const auto next = it.peekNextChar();
        return ! (isLetter (next) || isDigit (next));
    }

    // Accepts a number only if a point, an exponent or an "f" marks it as a float: "1.5", ".5",
    // "1.", "2e-3" and "3f" pass, while a plain "12" is refused and left to the integer parsers.
    bool parseFloatLiteral (Iterator& it)
    {
        skipMinus (it);
        auto digits = skipDigits (it, isDigit);
        bool point = false, exponent = false;
        if (it.peekNextChar() == '.')
        {
            it.skip();
            point = true;
            digits += skipDigits (it, isDigit);
        }
        // Digits on both sides of the point are counted together, so ".5" and "1." are fine but a
        // lone "." is not a number.
        if (digits == 0)
            return false;

        if (const auto e = it.peekNextChar(); e == 'e' || e == 'E')
        {
            it.skip();
            if (const auto sign = it.peekNextChar(); sign == '+' || sign == '-')
                it.skip();
            // An exponent without digits refuses the whole literal, so "1e" is not read as a float
            // "1" with a rest.
            if (skipDigits (it, isDigit) == 0)
                return false;
            exponent = true;
        }

        if (const auto f = it.peekNextChar(); f == 'f' || f == 'F')
        {
            it.skip();
            return true;
        }
        return point || exponent;
    }

    // Needs at least one hex digit after the prefix: "0x1Fu" passes, a bare "0x" does not.
    bool parseHexLiteral (Iterator& it)
    {
        skipMinus (it);
        if (it.nextChar() != '0')
            return false;
        if (const auto x = it.nextChar(); x != 'x' && x != 'X')
            return false;
        return skipDigits (it, isHex) > 0 && suffixRule (it);
    }

    // A zero must be followed by another octal digit. "017" is taken here; "0" and "08" fail the
    // look ahead, and "018" fails in suffixRule at the 8, so parseDecimalLiteral takes these
    // three.
    bool parseOctalLiteral (Iterator& it)
    {
        skipMinus (it);
        if (it.nextChar() != '0' || ! isOctal (it.peekNextChar()))
            return false;
        skipDigits (it, isOctal);
        return suffixRule (it);
    }

    bool parseDecimalLiteral (Iterator& it)
    {
        skipMinus (it);
        return skipDigits (it, isDigit) > 0 && suffixRule (it);
    }

    /** Tries the literals from the iterator's place; on success the iterator moves past it. */
    int parseNumber (Iterator& source)
    {
        using Parser = bool (*) (Iterator&);
        // The float parser has to come first: parseDecimalLiteral would accept the "1" of "1.5",
        // since a point is neither letter nor digit, and the rest would become a second token.
        const std::pair<Parser, int> literals[] {
            { parseFloatLiteral, ExprCodeTokeniser::floatLiteral }, { parseHexLiteral, ExprCodeTokeniser::integer },
            { parseOctalLiteral, ExprCodeTokeniser::integer }, { parseDecimalLiteral, ExprCodeTokeniser::integer } };
        for (const auto& [parse, type] : literals)
        {
            // Parsers move the iterator even when they fail, so each one works on a copy and
            // source stays put until one succeeds.
            auto attempt = source;
            if (parse (attempt))
            {
                source = attempt;
                return type;
            }
        }
        // Not 0, because 0 is the valid token type error; callers test for >= 0.
        return -1;
    }

    // Starts on the opening quote and ends after the same kind of quote, so a ' inside "..." is
    // plain text. Line breaks do not end it: an unclosed quote runs to the end of the document.
    void skipQuoted (Iterator& it)
    {
        const auto quote = it.nextChar();
        for (;;)
        {
            const auto c = it.nextChar();
            if (c == 0 || c == quote)
                return;
            // The character after a backslash is passed over unseen, which keeps the string "a\"b"
            // in one piece.
            if (c == '\\')
                it.skip();
        }
    }

    void skipPreprocessorLine (Iterator& it)
    {
        it.skip();   // the '#'
        bool lastWasBackslash = false;
        for (;;)
        {
            const auto c = it.peekNextChar();
            if (c == 0)
                return;
            if (c == '"')
            {
                // Quoted text is skipped whole; otherwise the "//" in "a//b" would end the line
                // early.
                skipQuoted (it);
                continue;
            }
            if (c == '/')
            {
                // A second iterator looks one character further, so a single "/" is not consumed
                // before it is known to start a comment.
                auto ahead = it;
                ahead.skip();
                if (const auto n = ahead.peekNextChar(); n == '/' || n == '*')
                    return;
            }
            if (c == '\n' || c == '\r')
            {
                // Goes past the complete line break, so "\r\n" counts as one line end and not two.
                it.skipToEndOfLine();
                if (! lastWasBackslash)
                    return;
                lastWasBackslash = false;
                continue;
            }
            it.skip();
            // Only the character directly before the line break counts: a space after the
            // backslash clears the flag, and the line is not continued.
            lastWasBackslash = c == '\\';
        }
    }

    // Position in this array equals the TokenType value, and defaultColours runs in parallel.
    // "Preprocessor Text" has to keep its place although "#" lines are returned as comment, or
    // "Function" and "Spec Var" would move away from 11 and 12.
    const char* const typeNames[] { "Error", "Comment", "Keyword", "Operator", "Identifier", "Integer", "Float", "String",
                                    "Bracket", "Punctuation", "Preprocessor Text", "Function", "Spec Var" };
    const juce::uint32 defaultColours[] { 0xFFE60000, 0xFF72D20C, 0xFFEE6F6F, 0xFFC4EB19, 0xFFCFCFCF, 0xFF42C8C4,
                                          0xff885500, 0xFFBC45DD, 0xFF058202, 0xFFCFBEFF, 0xFFF8F631, 0xFF7733CC, 0xFF1155CC };
}

ExprCodeTokeniser::ExprCodeTokeniser (std::unique_ptr<juce::XmlElement> colourOverrides)
    : overrides (std::move (colourOverrides))
{
}

ExprCodeTokeniser::~ExprCodeTokeniser() = default;

bool ExprCodeTokeniser::isReservedKeyword (const juce::String& word) noexcept   { return keywords().count (word) > 0; }
bool ExprCodeTokeniser::isFunction (const juce::String& word) noexcept          { return functions().count (word) > 0; }
bool ExprCodeTokeniser::isSpecVar (const juce::String& word) noexcept           { return specVars().count (word) > 0; }

// Every path except the end of the text consumes at least one character, which the editor relies
// on to get through the document. Keep that true for any new branch.
int ExprCodeTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const auto c = source.peekNextChar();

    if (c == 0)
        return error;

    if (isDigit (c) || c == '.')
    {
        if (const auto type = parseNumber (source); type >= 0)
            return type;
        // No parser took the digit, so one character is given up and scanning resumes behind it:
        // "12abc" yields error "1", error "2" and then the identifier "abc".
        source.skip();
        return c == '.' ? punctuation : error;
    }

    switch (c)
    {
        case '(': case ')': case '[': case ']': case '{': case '}':
            source.skip();
            return bracket;

        case ',': case ':': case ';':
            source.skip();
            return punctuation;

        case '"': case '\'':
            skipQuoted (source);
            return string;

        // These may be doubled, then followed by "=", so "<", "<<", "<=" and "<<=" each come out
        // as one token.
        case '&': case '<': case '>': case '^': case '|':
            source.skip();
            if (source.peekNextChar() == c)  source.skip();
            if (source.peekNextChar() == '=') source.skip();
            return operatorToken;

        case '!': case '%': case '*': case '=':
            source.skip();
            if (source.peekNextChar() == '=') source.skip();
            return operatorToken;

        case '?': case '~':
            source.skip();
            return operatorToken;

        case '+':
            source.skip();
            if (const auto n = source.peekNextChar(); n == '=' || n == '+') source.skip();
            return operatorToken;

        case '-':
        {
            // A minus directly before a number belongs to the number: "a-1" gives the identifier
            // "a" and the integer "-1", while "a-b" gives an operator in between.
            if (const auto type = parseNumber (source); type >= 0)
                return type;
            source.skip();
            if (const auto n = source.peekNextChar(); n == '-' || n == '=') source.skip();
            return operatorToken;
        }

        case '/':
        {
            source.skip();
            const auto n = source.peekNextChar();
            if (n == '*')
            {
                source.skip();
                bool star = false;
                for (juce::juce_wchar d; (d = source.nextChar()) != 0;)
                {
                    if (star && d == '/')
                        break;
                    star = d == '*';
                }
                return comment;
            }
            if (n == '/')
            {
                source.skipToEndOfLine();
                return comment;
            }
            if (n == '=')
                source.skip();
            return operatorToken;
        }

        case '#':
            skipPreprocessorLine (source);
            return comment;

        default:
            break;
    }

    if (isLetter (c) || c == '_' || c == '@')
    {
        juce::String word;
        int length = 0;
        while (isWordChar (source.peekNextChar()))
        {
            const auto w = source.nextChar();
            // Characters past the twentieth are consumed and counted but not stored, which bounds
            // the string for very long names.
            if (length++ < 20)
                word += juce::String::charToString (w);
        }
        // The longest listed word, "reinterpret_cast", has 16 characters, so longer ones need no
        // lookup. This also keeps a cut-off word from ever being compared with the sets.
        if (length > 16)            return identifier;
        if (isReservedKeyword (word)) return keyword;
        if (isFunction (word))        return function;
        if (isSpecVar (word))         return specVar;
        return identifier;
    }

    source.skip();
    return error;
}

juce::CodeEditorComponent::ColourScheme ExprCodeTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    // A new name is appended to the scheme, so the order of these calls produces the positions
    // that readNextToken returns.
    for (size_t k = 0; k < std::size (typeNames); ++k)
        scheme.set (typeNames[k], juce::Colour (defaultColours[k]));

    if (overrides != nullptr)
    {
        for (int k = 0; k < overrides->getNumAttributes(); ++k)
        {
            // XML attribute names cannot contain spaces, so "Spec_Var" stands for "Spec Var". A
            // known name replaces the colour in place and leaves the positions alone.
            const auto name = overrides->getAttributeName (k).replaceCharacter ('_', ' ');
            // Drops everything but hex digits: "#FF1155CC" and "0xFF1155CC" both give 0xFF1155CC.
            // The top two of eight digits are alpha, so a six-digit value such as "1155CC" has
            // alpha 0 and is transparent.
            const auto digits = overrides->getAttributeValue (k).retainCharacters ("0123456789abcdefABCDEF");
            const auto value = (juce::uint32) (digits.getHexValue64() & 0xFFFFFFFF);
            scheme.set (name, juce::Colour (value));   // an unknown name adds an entry no token uses
        }
    }
    return scheme;
}

} // namespace deduvave
