#include "document/ProjectFile.h"
#include "engine/trust/ContentHash.h"
#include "document/ProjectXmlValues.h"
#include "document/XmlScan.h"
#include "formats/FileLimits.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace deduvave::ProjectFile
{

namespace
{
    constexpr const char* holdsText = "it holds";   // the start of each reason a file beyond a limit is told

    /** Past the next occurrence of the token, or the end. */
    const char* skipPast (const char* p, const char* end, const char* token) noexcept
    {
        const auto* past = XmlScan::pastNext (p, end, token);
        return past != nullptr ? past : end;
    }

    /** White space, comments and processing instructions, as the parser skips them; one not
        closed runs to the end. */
    const char* skipSpace (const char* p, const char* end, bool* passedInstruction = nullptr) noexcept
    {
        const auto* past = XmlScan::skipSpace (p, end, passedInstruction);
        return past != nullptr ? past : end;
    }
}

// In the walks' namespace, not the unnamed one: a walk an ArrivingText keeps holds these.
namespace walks
{
    /** The attribute names a walk has met: on the start tag being read, and the distinct ones
        of the whole text (the parser pools every one for the program's life), counted up to
        one past their caps. A tag's names join the distinct ones only once the tag is read
        whole: one cut short by the end of the bytes at hand is read again when more come. */
    struct AttributeNames
    {
        int onElement = 0;
        std::vector<std::string_view> onTag;               // into the text, until kept
        std::deque<std::string> kept;                      // their own bytes: the text may move
        std::unordered_set<std::string_view> distinct;     // into kept

        void startTag() noexcept
        {
            onElement = 0;
            onTag.clear();
        }

        void add (const char* name, const char* nameEnd)
        {
            if (++onElement <= maxAttributesPerElement)
                onTag.emplace_back (name, (size_t) (nameEnd - name));
        }

        /** False once the text holds more distinct names than the cap. */
        bool keepTag()
        {
            for (const auto name : onTag)
            {
                if ((int) distinct.size() > maxAttributeNames)
                    break;

                if (distinct.count (name) == 0)
                    distinct.insert (kept.emplace_back (name));
            }

            onTag.clear();
            return (int) distinct.size() <= maxAttributeNames;
        }
    };
}

namespace
{
    using walks::AttributeNames;

    /** From just after a start tag's '<' to just past the tag, the way the parser reads it.
        Whether the element opens (the parser will read children into it) goes to opens. */
    const char* readStartTag (const char* p, const char* end, bool& opens, bool& nameMissing, size_t& longestValue,
                              AttributeNames& names) noexcept
    {
        opens = nameMissing = false;
        names.startTag();
        auto nameEnd = XmlScan::nameEnd (p, end);

        if (nameEnd == p)
        {
            p = skipSpace (p, end);
            nameEnd = XmlScan::nameEnd (p, end);

            if (nameEnd == p)
            {
                nameMissing = true;   // the parser gives up on this element and ends its parent
                return p;
            }
        }

        p = nameEnd;

        for (;;)
        {
            p = skipSpace (p, end);

            if (p >= end)
                return end;

            if (XmlScan::startsWith (p, end, "/>"))
                return p + 2;

            if (*p == '>')
            {
                opens = true;
                return p + 1;
            }

            const auto attributeEnd = XmlScan::nameEnd (p, end);

            if (attributeEnd == p)
                return p;   // a character that belongs to no attribute ends the element, childless

            names.add (p, attributeEnd);
            p = skipSpace (attributeEnd, end);

            if (p >= end || *p != '=')
                return p < end ? p + 1 : end;

            p = skipSpace (p + 1, end);

            if (p >= end || (*p != '"' && *p != '\''))
                return p;

            const auto* closing = static_cast<const char*> (std::memchr (p + 1, *p, (size_t) (end - p - 1)));

            if (closing == nullptr)
                return end;

            longestValue = std::max (longestValue, (size_t) (closing - p));
            p = closing + 1;
        }
    }
}

namespace
{
    // Reading the root one element at a time. Only a strict form is taken, in which the end of
    // every construct is certain, so that each element the parser reads alone is the element
    // it would read in the whole file; anything else is left to the whole parser.

    bool isBlank (char c) noexcept  { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    /** Blanks, comments and processing instructions (the parser passes over them between
        tags and elements); null for one that is not closed. */
    const char* skipBlank (const char* p, const char* end) noexcept
    {
        for (;;)
        {
            while (p < end && isBlank (*p))
                ++p;

            if (XmlScan::startsWith (p, end, "<!--"))
                p = XmlScan::pastNext (p + 4, end, "-->");
            else if (XmlScan::startsWith (p, end, "<?"))
                p = XmlScan::pastNext (p + 2, end, "?>");
            else
                return p;

            if (p == nullptr)
                return nullptr;
        }
    }

    /** Past an entity (p at its '&') the parser takes; null for any other. */
    const char* skipEntity (const char* p, const char* end) noexcept
    {
        juce::uint32 character = 0;
        return XmlScan::pastEntity (p, end, character);
    }

    /** Past a quoted attribute value (p at its quote); null when it is not closed. */
    const char* skipQuoted (const char* p, const char* end) noexcept
    {
        const auto quote = *p++;

        for (;;)
        {
            while (p < end && *p != quote && *p != '&')
                ++p;

            if (p >= end)
                return nullptr;

            if (*p == quote)
                return p + 1;

            if ((p = skipEntity (p, end)) == nullptr)
                return nullptr;
        }
    }

    /** Past a start tag (p at its '<'): its name at once, then attributes, each a name, '='
        and a quoted value. Whether it is empty ("/>") goes to isEmpty; null when the tag is
        not in that form. */
    const char* skipStartTag (const char* p, const char* end, const char*& nameEnd, bool& isEmpty) noexcept
    {
        nameEnd = XmlScan::nameEnd (p + 1, end);

        if (nameEnd == p + 1)
            return nullptr;

        p = nameEnd;

        for (;;)
        {
            if ((p = skipBlank (p, end)) == nullptr || p >= end)
                return nullptr;

            if (XmlScan::startsWith (p, end, "/>") || *p == '>')
            {
                isEmpty = *p == '/';
                return p + (isEmpty ? 2 : 1);
            }

            const auto* attributeEnd = XmlScan::nameEnd (p, end);

            if (attributeEnd == p || (p = skipBlank (attributeEnd, end)) == nullptr || p >= end || *p != '=')
                return nullptr;

            if ((p = skipBlank (p + 1, end)) == nullptr || p >= end || (*p != '"' && *p != '\''))
                return nullptr;

            if ((p = skipQuoted (p, end)) == nullptr)
                return nullptr;
        }
    }

    /** Past character data (p at its first character): entities checked, comments inside it
        passed over; stops at the next other '<'. Null when the text runs to the end. */
    const char* skipCharacterData (const char* p, const char* end) noexcept
    {
        for (;;)
        {
            while (p < end && *p != '<' && *p != '&')
                ++p;

            if (p >= end)
                return nullptr;

            if (*p == '&')
            {
                if ((p = skipEntity (p, end)) == nullptr)
                    return nullptr;
            }
            else if (XmlScan::startsWith (p, end, "<!--"))
            {
                if ((p = XmlScan::pastNext (p + 4, end, "-->")) == nullptr)
                    return nullptr;
            }
            else
            {
                return p;
            }
        }
    }

    using TextVisitor = std::function<void (const char*, const char*)>;

    /** Past an element (p at its '<') with everything in it; null when some part of it is
        not in the strict form. Iterative: the nesting is bounded by checkText, not the stack.
        Each run of character data inside goes to onText, when given, as forEachTextRun says. */
    const char* skipElement (const char* p, const char* end, const char*& nameEnd, const TextVisitor* onText = nullptr)
    {
        int depth = 0;

        for (;;)
        {
            // p is at a start tag.
            bool isEmpty = false;
            const char* innerNameEnd = nullptr;

            if ((p = skipStartTag (p, end, innerNameEnd, isEmpty)) == nullptr)
                return nullptr;

            if (depth == 0)
                nameEnd = innerNameEnd;

            if (isEmpty && depth == 0)
                return p;

            if (! isEmpty)
                ++depth;

            // The content of the innermost open element, up to the next start tag.
            for (;;)
            {
                // The parser starts a text where the construct before it ended, blanks and all.
                const auto* const contentStart = p;

                if ((p = skipBlank (p, end)) == nullptr || p >= end)
                    return nullptr;

                if (*p != '<')
                {
                    if ((p = skipCharacterData (p, end)) == nullptr)
                        return nullptr;

                    if (onText != nullptr)
                        (*onText) (contentStart, p);
                }
                else if (XmlScan::startsWith (p, end, "</"))
                {
                    // The parser ends the element at the next '>', whatever the name says.
                    const auto* closing = static_cast<const char*> (std::memchr (p, '>', (size_t) (end - p)));

                    if (closing == nullptr)
                        return nullptr;

                    p = closing + 1;

                    if (--depth == 0)
                        return p;
                }
                else if (XmlScan::startsWith (p, end, "<![CDATA["))
                {
                    if ((p = XmlScan::pastNext (p + 9, end, "]]>")) == nullptr)
                        return nullptr;
                }
                else
                {
                    break;   // a start tag (or what fails as one)
                }
            }
        }
    }
}

// The walks over a text: in a namespace of their own rather than an unnamed one, as the walk
// an ArrivingText keeps is made of them.
namespace walks
{
    /** The bytes a walk over a text has at hand, which may be the first stretch of a text still
        coming (being read from a file). What a construct reads from them is taken only when it
        ends well before their end, or when they are the whole text: each reading looks at most
        `lookahead` bytes past where it ends (the longest token it compares and a character's
        bytes), and bytes yet to come could change what it reads at the end of the stretch. A
        construct that may change is read again once more bytes have come; one spanning many
        stretches, only once twice as many bytes of it have come, so that however the text
        comes each byte is read a bounded number of times. */
    class AtHand
    {
    public:
        static constexpr ptrdiff_t lookahead = 16;

        const char* text = nullptr;   // the text's first byte
        const char* end = nullptr;    // just past the bytes at hand
        bool isWhole = true;          // whether they are the whole text

        /** The bytes at hand now: the text's first numBytes, at `newText`. Each pointer given
            (into the bytes, or null) is moved to where its byte now lies. */
        template <typename... Pointers>
        void reach (const char* newText, size_t numBytes, bool whole, Pointers&... pointers) noexcept
        {
            ((pointers = pointers != nullptr ? newText + (pointers - text) : nullptr), ...);
            text = newText;
            end = newText + numBytes;
            isWhole = whole;
        }

        /** Whether the walk waits for more bytes (the last reading may change with them). */
        bool isWaiting() const noexcept   { return ! isWhole && (size_t) (end - text) < resumeAt; }

        /** Whether a reading from `start` that got to `reached` (null: it failed) could change
            with bytes yet to come; when so, the walk waits for them. */
        bool mayChange (const char* start, const char* reached) noexcept
        {
            if (isWhole || (reached != nullptr && end - reached >= lookahead))
                return false;

            resumeAt = std::max ((size_t) (end - text) + 1, (size_t) (start - text) + 2 * (size_t) (end - start));
            return true;
        }

    private:
        size_t resumeAt = 0;
    };

    /** splitRoot's walk, taken a stretch at a time: each call reads the elements that start
        before a point (each whole, even where it goes on past the point). */
    class RootSplit
    {
    public:
        RootSplit (ElementSpan& rootStartTag, std::vector<ElementSpan>& children)
            : rootStartTag (rootStartTag), children (children)
        {
            children.clear();
        }

        /** The bytes at hand (AtHand::reach). */
        void reach (const char* text, size_t numBytes, bool whole) noexcept
        {
            bytes.reach (text, numBytes, whole, p);

            if ((whole && text == nullptr) || numBytes >= std::numeric_limits<juce::uint32>::max())
                state = State::refused;
        }

        void advanceTo (const char* upTo)
        {
            if (bytes.isWaiting())
                return;

            if (state == State::atRoot)
            {
                readRootStartTag();

                if (bytes.mayChange (bytes.text, state == State::inRoot ? p : nullptr))
                {
                    state = State::atRoot;
                    return;
                }
            }

            // At the end, a walk that has not found the root's end tag takes its last step (and fails).
            while (state == State::inRoot && (p < upTo || (upTo == bytes.end && bytes.isWhole)))
            {
                const auto* const start = p;
                const auto numChildren = children.size();
                readChild();

                if (bytes.mayChange (start, state == State::inRoot ? p : nullptr))
                {
                    state = State::inRoot;
                    p = start;
                    children.resize (numChildren);
                    return;
                }
            }
        }

        /** What splitRoot answers, once the walk has reached the end of the whole text. */
        bool isSplit() const noexcept   { return state == State::split; }

    private:
        enum class State { atRoot, inRoot, split, refused };

        AtHand bytes;
        ElementSpan& rootStartTag;
        std::vector<ElementSpan>& children;
        State state = State::atRoot;
        const char* p = nullptr;

        juce::uint32 offset (const char* q) const noexcept   { return (juce::uint32) (q - bytes.text); }

        void readRootStartTag()
        {
            const auto* const end = bytes.end;
            state = State::refused;
            p = skipBlank (bytes.text, end);

            if (p == nullptr || p >= end || *p != '<')
                return;

            const char* nameEnd = nullptr;
            bool isEmpty = false;
            const auto* const rootStart = p;

            if ((p = skipStartTag (p, end, nameEnd, isEmpty)) == nullptr || isEmpty)
                return;

            rootStartTag = { offset (rootStart), offset (nameEnd), offset (p) };
            state = State::inRoot;
        }

        void readChild()
        {
            const auto* const end = bytes.end;

            if ((p = skipBlank (p, end)) == nullptr || p >= end || *p != '<')
            {
                state = State::refused;   // text of the root's own
                return;
            }

            if (XmlScan::startsWith (p, end, "</"))
            {
                // Nothing after it is read.
                state = std::memchr (p, '>', (size_t) (end - p)) != nullptr ? State::split : State::refused;
                return;
            }

            const char* nameEnd = nullptr;
            const auto* const start = p;

            if (XmlScan::startsWith (p, end, "<!") || (p = skipElement (p, end, nameEnd)) == nullptr)
            {
                state = State::refused;
                return;
            }

            children.push_back ({ offset (start), offset (nameEnd), offset (p), nameKey (start + 1, (size_t) (nameEnd - start - 1)) });
        }
    };
}

bool splitRoot (const char* text, size_t numBytes, ElementSpan& rootStartTag, std::vector<ElementSpan>& children)
{
    walks::RootSplit split (rootStartTag, children);
    split.reach (text, numBytes, true);
    split.advanceTo (text + numBytes);
    return split.isSplit();
}

juce::uint32 nameKey (const char* name, size_t numBytes) noexcept
{
    juce::uint32 key = 2166136261u;   // FNV-1a over the bytes as the tag comparison lowers them

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = (juce::uint8) name[i];

        if (c >= 0x80)
            return 0;

        key = (key ^ (juce::uint32) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c)) * 16777619u;
    }

    return key != 0 ? key : 1;
}

void forEachTextRun (const char* start, const char* end, const std::function<void (const char*, const char*)>& visit)
{
    const char* nameEnd = nullptr;
    skipElement (start, end, nameEnd, &visit);
}

namespace walks
{
    /** checkText's walk, taken a stretch at a time: each call reads the constructs that start
        before a point (each whole, even where it goes on past the point). */
    class TextCheck
    {
    public:
        /** For a text that is to come (reach gives the bytes). */
        explicit TextCheck (size_t maxRunBytes) noexcept : maxRunBytes (maxRunBytes) {}

        /** For a whole text at hand. */
        TextCheck (const char* text, size_t numBytes, size_t maxRunBytes) noexcept
            : TextCheck (maxRunBytes)
        {
            reach (text, numBytes, true);

            if (text == nullptr && numBytes > 0)
                outcome = juce::Result::fail ("no text");
        }

        /** The bytes at hand (AtHand::reach). */
        void reach (const char* text, size_t numBytes, bool whole) noexcept
        {
            const bool starting = bytes.text == nullptr;
            bytes.reach (text, numBytes, whole, p, textStart);

            if (starting)
                p = textStart = text;
        }

        /** False once the text is refused. */
        bool advanceTo (const char* upTo) noexcept
        {
            while (outcome.wasOk() && p < upTo && ! bytes.isWaiting())
            {
                if (! readText (upTo) || p == upTo)
                    break;

                const Position before { p, textStart, longestValue, depth };
                readConstruct();

                if (bytes.mayChange (before.p, p))
                {
                    p = before.p;
                    textStart = before.textStart;
                    longestValue = before.longestValue;
                    depth = before.depth;
                    outcome = juce::Result::ok();
                    names.startTag();
                }
                else if (outcome.wasOk() && ! names.keepTag())
                {
                    fail (juce::String (holdsText) + " more than " + juce::String (maxAttributeNames) + " different attribute names");
                }
            }

            return outcome.wasOk();
        }

        const juce::Result& result() const noexcept   { return outcome; }

    private:
        struct Position
        {
            const char* p;
            const char* textStart;
            size_t longestValue;
            int depth;
        };

        AtHand bytes;
        const char* p = nullptr;
        const char* textStart = nullptr;   // where the character data before the next tag begins
        const size_t maxRunBytes;
        size_t longestValue = 0;
        AttributeNames names;
        int depth = 0;
        juce::Result outcome = juce::Result::ok();

        void fail (const juce::String& why) noexcept   { outcome = juce::Result::fail (why); }

        /** `what` (a text, a comment, ...) is longer than any text a project holds. */
        void failTooLong (const char* what) noexcept
        {
            // The cap (the text of the largest block state) is a little over a whole number of
            // MB: whatever goes beyond it is larger than that number.
            constexpr size_t mb = 1024 * 1024;
            const auto shown = maxRunBytes >= mb ? maxRunBytes / mb * mb : maxRunBytes;
            fail (juce::String (holdsText) + " " + what + " larger than " + FileLimits::sizeText ((juce::int64) shown)
                  + ", the most a text in a project may hold");
        }

        /** What the longest of a run of comments, processing instructions or character data
            sections is, to say which was too long. */
        static const char* longestConstruct (const char* p, const char* runEnd) noexcept
        {
            const char* kind = "a comment";
            size_t longest = 0;

            for (int length = 1; p < runEnd;)
            {
                if (XmlScan::isWhitespaceAt (p, runEnd, length))
                {
                    p += length;
                    continue;
                }

                const bool instruction = XmlScan::startsWith (p, runEnd, "<?");
                const bool section = XmlScan::startsWith (p, runEnd, "<![CDATA[");
                const auto* next = instruction ? XmlScan::pastNext (p + 2, runEnd, "?>")
                                 : section     ? XmlScan::pastNext (p + 9, runEnd, "]]>")
                                               : XmlScan::pastNext (p + 4, runEnd, "-->");
                next = next != nullptr ? next : runEnd;

                if ((size_t) (next - p) > longest)
                {
                    longest = (size_t) (next - p);
                    kind = instruction ? "a processing instruction" : section ? "a character data section" : "a comment";
                }

                p = next;
            }

            return kind;
        }

        /** Character data up to the next construct or the point; false when it is too long. */
        bool readText (const char* upTo) noexcept
        {
            // Text is sought no further than the stretch: it goes on in the next.
            const auto* const found = static_cast<const char*> (std::memchr (p, '<', (size_t) (upTo - p)));
            p = found != nullptr ? found : upTo;

            if ((size_t) (p - textStart) > maxRunBytes)
            {
                failTooLong ("a text");
                return false;
            }

            return true;
        }

        /** The construct at p (its '<'). */
        void readConstruct() noexcept
        {
            const auto* const end = bytes.end;
            const auto* const constructStart = p;

            if (XmlScan::startsWith (p, end, "<?") || XmlScan::startsWith (p, end, "<!--"))
            {
                bool passedInstruction = false;
                p = skipSpace (p, end, &passedInstruction);

                // Inside an element the parser starts a text back where the instruction is,
                // stops at its '<' having read nothing, and tries the same place for ever.
                if (passedInstruction && depth > 0 && p < end && *p != '<')
                    return fail ("it has text after a processing instruction");
            }
            else if (XmlScan::startsWith (p, end, "<![CDATA["))
            {
                p = skipPast (p, end, "]]>");
            }
            else if (XmlScan::startsWith (p, end, "<!"))
            {
                return fail ("it has a document type declaration");   // our files never have one
            }
            else if (XmlScan::startsWith (p, end, "</"))
            {
                depth = std::max (0, depth - 1);
                p = skipPast (p, end, ">");
            }
            else
            {
                bool opens = false, nameMissing = false;
                p = readStartTag (p + 1, end, opens, nameMissing, longestValue, names);

                if (nameMissing)
                    depth = std::max (0, depth - 1);
                else if (opens && ++depth > maxNestingDepth)
                    return fail ("its elements nest deeper than " + juce::String (maxNestingDepth) + " levels");

                if (longestValue > maxRunBytes)
                    return failTooLong ("an attribute value");

                // Each attribute of a block is a property looked up among those before it, and the
                // parser pools every distinct name in one sorted list: both take time in the
                // square of the count.
                if (names.onElement > maxAttributesPerElement)
                    return fail (juce::String (holdsText) + " an element with more than " + juce::String (maxAttributesPerElement) + " attributes");

            }

            // Comments, processing instructions and character data sections count as text.
            if (end - constructStart > 1 && (constructStart[1] == '!' || constructStart[1] == '?') && (size_t) (p - constructStart) > maxRunBytes)
                return failTooLong (longestConstruct (constructStart, p));

            textStart = p;
        }
    };

    bool isContinuationByte (char c) noexcept   { return ((juce::uint8) c & 0xc0) == 0x80; }
}

/** mayParse, and splitRoot when splitting, in one walk over the text a piece at a time, taken as
    far as the bytes at hand reach: each piece shown to `see`, checked as UTF-8, then checked and
    split as far as it reaches, while it is in the cache. Whatever the pieces and however the
    text comes, the answers are those of the checks made one after the other over the whole
    text: a text that is not UTF-8 is refused for that, before any other reason, whatever comes
    first in it. */
struct ArrivingText::Walk
{
    Walk (PieceVisitor seeing, size_t bytesAPiece, bool splitting)
        : see (std::move (seeing)), pieceBytes (std::max (bytesAPiece, (size_t) 4)), check (maxTextBytes())
    {
        if (splitting)
            split.emplace (checked.rootStartTag, checked.children);
    }

    /** Walks the pieces the bytes at hand hold: all of them when they are the whole text, else
        those followed by a byte (where a piece ends depends on the byte after it). */
    void walk (const char* text, size_t numBytes, bool whole)
    {
        check.reach (text, numBytes, whole);
        if (split)
            split->reach (text, numBytes, whole);

        const auto* const end = text + numBytes;

        for (auto* piece = text + walked; piece < end && (isUtf8 || see != nullptr);)
        {
            if (! whole && (size_t) (end - piece) <= pieceBytes)
                break;

            // A character is not cut in two. More than three continuation bytes in a row are
            // malformed wherever the cut falls: the piece after it starts with one.
            auto* pieceEnd = piece + std::min (pieceBytes, (size_t) (end - piece));

            for (int back = 0; back < 3 && pieceEnd < end && walks::isContinuationByte (*pieceEnd); ++back)
                --pieceEnd;

            if (see != nullptr)
                see (piece, (size_t) (pieceEnd - piece));

            // Well-formed UTF-8 only (as the files we write are): the checks read characters
            // as the parser will, and the parser would read other bytes differently.
            if (isUtf8 && (isUtf8 = ProjectXmlValues::isWellFormedUtf8 (piece, (size_t) (pieceEnd - piece))) && checking)
                if ((checking = check.advanceTo (pieceEnd)) && split)
                    split->advanceTo (pieceEnd);

            piece = pieceEnd;
            walked = (size_t) (piece - text);
        }
    }

    CheckedText finish (const char* text, size_t numBytes)
    {
        if (text == nullptr && numBytes > 0)
            return std::move (checked);

        walk (text, numBytes, true);

        if (! isUtf8)
            return std::move (checked);

        // Refused before the parser sees it: what it would nest too deeply, expand, or take long
        // over. A file beyond the limits is told why; a malformed one is simply no project.
        if (check.result().failed())
        {
            if (check.result().getErrorMessage().startsWith (holdsText))
                checked.problem = check.result().getErrorMessage();

            return std::move (checked);
        }

        checked.mayParse = true;

        if (split)
        {
            split->advanceTo (text + numBytes);   // an empty text has no piece
            checked.isSplit = split->isSplit();
        }

        return std::move (checked);
    }

    const PieceVisitor see;
    const size_t pieceBytes;
    CheckedText checked;
    walks::TextCheck check;
    std::optional<walks::RootSplit> split;
    size_t walked = 0;
    bool isUtf8 = true, checking = true;
};

ArrivingText::ArrivingText (PieceVisitor see, size_t pieceBytes)
    : walk (std::make_unique<Walk> (std::move (see), pieceBytes, true))
{
}

ArrivingText::~ArrivingText() = default;

void ArrivingText::arrived (const char* text, size_t numBytes)
{
    walk->walk (text, numBytes, false);
}

CheckedText ArrivingText::finish (const char* text, size_t numBytes)
{
    return walk->finish (text, numBytes);
}

bool mayParse (const char* text, size_t numBytes, juce::String& problem)
{
    const auto checked = ArrivingText::Walk ({}, defaultPieceBytes, false).finish (text, numBytes);

    if (checked.problem.isNotEmpty())
        problem = checked.problem;

    return checked.mayParse;
}

CheckedText checkAndSplit (const char* text, size_t numBytes, const PieceVisitor& see, size_t pieceBytes)
{
    return ArrivingText (see, pieceBytes).finish (text, numBytes);
}

juce::Result checkText (const char* text, size_t numBytes, size_t maxRunBytes) noexcept
{
    walks::TextCheck check (text, numBytes, maxRunBytes);
    check.advanceTo (text + numBytes);
    return check.result();
}

size_t maxTextBytes() noexcept
{
    // A block state's text: its byte count, a dot, 6 bits a character; and some room.
    return (size_t) (FileLimits::maxBytes (FileLimits::Kind::state) / 3 * 4 + 64);
}

std::unique_ptr<juce::XmlElement> parseText (juce::MemoryBlock bytes, juce::String& problem)
{
    if (! mayParse (static_cast<const char*> (bytes.getData()), bytes.getSize(), problem))
        return {};

    return parseCheckedText (std::move (bytes));
}

std::unique_ptr<juce::XmlElement> parseCheckedText (juce::MemoryBlock bytes)
{
    // Parsed from text, not from the file: the parser then has no folder to read other files from.
    juce::XmlDocument document (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    bytes.reset();
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, FileLimits::Kind kind, juce::String& problem,
                                             const PieceVisitor& seeBytes)
{
    problem.clear();
    juce::MemoryBlock bytes;

    // Each piece checked (and shown) as soon as it is read, while it is in the cache.
    ArrivingText::Walk walk (seeBytes, defaultPieceBytes, false);
    const auto read = FileLimits::read (file, kind, bytes, [&walk] (const char* text, size_t numRead) { walk.walk (text, numRead, false); });

    if (read.failed())
    {
        problem = read.getErrorMessage();
        return {};
    }

    const auto checked = walk.finish (static_cast<const char*> (bytes.getData()), bytes.getSize());

    if (! checked.mayParse)
    {
        problem = checked.problem;
        return {};
    }

    auto root = parseCheckedText (std::move (bytes));

    // A project's root is "FILTERGRAPH"; a macro file's may be any (older files name it otherwise).
    if (root != nullptr && kind == FileLimits::Kind::project && ! root->getTagName().equalsIgnoreCase ("FILTERGRAPH"))
        return {};

    return root;
}

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file, juce::String& problem)
{
    return parseFile (file, FileLimits::Kind::project, problem);
}

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file)
{
    juce::String problem;
    return parseProject (file, problem);
}

juce::Result writeXml (const juce::XmlElement& element, const juce::File& target)
{
    return writeText ([&element] (juce::OutputStream& out) { element.writeTo (out, juce::XmlElement::TextFormat()); }, target);
}

namespace
{
    /** Hands every byte on to the file, and to the hash (when given) on the way: the hash is
        taken from the writer's large pieces while they are in the cache, not from the file read
        back. Remembers a write the file refused: a short write (a full disk, a file size limit)
        sets no error status, and a large piece written in part moves the file's position only
        as far as it got, so neither the status nor the file's size shows it. */
    class PassingStream final : public juce::OutputStream
    {
    public:
        PassingStream (juce::OutputStream& out, ContentHash* hash) noexcept : out (out), hash (hash) {}

        void flush() override                       { out.flush(); }
        juce::int64 getPosition() override          { return out.getPosition(); }
        bool setPosition (juce::int64) override     { return false; }   // bytes passed on are never written over

        bool write (const void* data, size_t numBytes) override
        {
            if (hash != nullptr)
                hash->add (data, numBytes);

            const bool written = out.write (data, numBytes);
            refused = refused || ! written;
            return written;
        }

        bool wasRefused() const noexcept   { return refused; }

    private:
        juce::OutputStream& out;
        ContentHash* const hash;
        bool refused = false;
    };
}

juce::Result writeText (const std::function<void (juce::OutputStream&)>& write, const juce::File& target,
                        ContentHash* hashOfWritten)
{
    const auto fail = juce::Result::fail (couldNotWriteText);

    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return fail;

    const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return fail;

        PassingStream passing (out, hashOfWritten);
        write (passing);
        out.flush();
        bytesWritten = out.getPosition();

        if (out.getStatus().failed() || passing.wasRefused())
            return fail;
    }

    // A short write (disk full, file size limit) need not set the stream's status. A file
    // larger than an open accepts never takes the target's place.
    if (temp.getFile().getSize() != bytesWritten || bytesWritten > FileLimits::maxBytes (FileLimits::Kind::project))
        return fail;

    // Only a complete temporary file ever replaces the project.
    return temp.overwriteTargetFileWithTemporary() ? juce::Result::ok() : fail;
}

} // namespace deduvave::ProjectFile
